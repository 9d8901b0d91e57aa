#include <UIKit/UIRotationGestureRecognizer.h>

#include "UIGestureConstants.h"

#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UIRotationGestureRecognizer)

CGFloat UIRotationGestureRecognizer::angle() const
{
    CGPoint a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    // y grows downwards, so a positive angle turns clockwise on screen.
    return std::atan2(b.y - a.y, b.x - a.x);
}

CGFloat UIRotationGestureRecognizer::turnSinceStart()
{
    CGFloat now = angle();
    CGFloat step = now - m_lastAngle;
    if (step > M_PI)
        step -= CGFloat(2 * M_PI);
    else if (step < -M_PI)
        step += CGFloat(2 * M_PI);
    m_lastAngle = now;
    m_turn += step;
    return m_turn;
}

void UIRotationGestureRecognizer::setRotation(CGFloat rotation)
{
    m_turn = rotation;
    m_rotation = rotation;
}

void UIRotationGestureRecognizer::touchesBegan(NSSet* touches, UIEvent* event)
{
    keepTwoFingers(this, touches, event);
    if (numberOfTouches() == 2 && !m_hasStart) {
        m_hasStart = true;
        m_startAngle = m_lastAngle = angle();
        m_turn = 0;
        m_lastTime = cast<UITouch>(touches->anyObject())->timestamp();
    }
}

void UIRotationGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    if (numberOfTouches() < 2 || !m_hasStart)
        return;
    CGFloat turn = turnSinceStart();
    NSTimeInterval time = cast<UITouch>(touches->anyObject())->timestamp();
    if (state() == UIGestureRecognizerStatePossible && std::abs(turn) <= kUIRotationHysteresis)
        return;
    m_velocity = time > m_lastTime ? CGFloat((turn - m_rotation) / (time - m_lastTime)) : m_velocity;
    m_rotation = turn;
    m_lastTime = time;
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateBegan : UIGestureRecognizerStateChanged);
}

void UIRotationGestureRecognizer::touchesEnded(NSSet*, UIEvent*)
{
    endTwoFingerGesture(this);
}

void UIRotationGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    cancelGesture(this);
}

void UIRotationGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_hasStart = false;
    m_turn = 0;
    m_rotation = 0;
    m_velocity = 0;
}
