#include <UIKit/UIPinchGestureRecognizer.h>

#include "UIGestureConstants.h"

#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UIPinchGestureRecognizer)

CGFloat UIPinchGestureRecognizer::distance() const
{
    CGPoint a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UIPinchGestureRecognizer::setScale(CGFloat scale)
{
    if (numberOfTouches() >= 2 && scale > 0)
        m_initialDistance = distance() / scale;
    m_scale = scale;
}

void UIPinchGestureRecognizer::touchesBegan(NSSet* touches, UIEvent* event)
{
    keepTwoFingers(this, touches, event);
    if (numberOfTouches() == 2 && m_initialDistance == 0) {
        m_initialDistance = distance();
        m_lastTime = cast<UITouch>(touches->anyObject())->timestamp();
    }
}

void UIPinchGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    if (numberOfTouches() < 2 || m_initialDistance <= 0)
        return;
    CGFloat now = distance();
    NSTimeInterval time = cast<UITouch>(touches->anyObject())->timestamp();
    if (state() == UIGestureRecognizerStatePossible) {
        if (std::abs(now - m_initialDistance) <= kUIPinchHysteresis)
            return;
        CGFloat scale = now / m_initialDistance;
        m_velocity = time > m_lastTime ? CGFloat((scale - m_scale) / (time - m_lastTime)) : 0;
        m_scale = scale;
        m_lastTime = time;
        return setState(UIGestureRecognizerStateBegan);
    }
    CGFloat scale = now / m_initialDistance;
    m_velocity = time > m_lastTime ? CGFloat((scale - m_scale) / (time - m_lastTime)) : m_velocity;
    m_scale = scale;
    m_lastTime = time;
    setState(UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(NSSet*, UIEvent*)
{
    endTwoFingerGesture(this);
}

void UIPinchGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    cancelGesture(this);
}

void UIPinchGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_initialDistance = 0;
    m_scale = 1;
    m_velocity = 0;
}
