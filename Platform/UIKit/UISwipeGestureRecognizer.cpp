#include <UIKit/UISwipeGestureRecognizer.h>

#include "UIGestureConstants.h"
#include "UIKitTimer.h"

#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UISwipeGestureRecognizer)

UISwipeGestureRecognizer::UISwipeGestureRecognizer()
    : m_timer(std::make_unique<UIKitTimer>())
{
}

UISwipeGestureRecognizer::UISwipeGestureRecognizer(NSObject* target, SEL action)
    : UIGestureRecognizer(target, action)
    , m_timer(std::make_unique<UIKitTimer>())
{
}

UISwipeGestureRecognizer::~UISwipeGestureRecognizer() = default;

void UISwipeGestureRecognizer::touchesBegan(NSSet* touches, UIEvent*)
{
    if (numberOfTouches() > m_touchesRequired)
        return setState(UIGestureRecognizerStateFailed);
    m_start = locationInView(nullptr);
    if (m_startTime < 0) {
        m_startTime = cast<UITouch>(touches->anyObject())->timestamp();
        // A finger that rests past the time is no swipe.
        m_timer->schedule(kUISwipeMaximumDuration, [this] {
            if (state() == UIGestureRecognizerStatePossible)
                setState(UIGestureRecognizerStateFailed);
        });
    }
}

void UISwipeGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    NSTimeInterval now = cast<UITouch>(touches->anyObject())->timestamp();
    if (now - m_startTime > kUISwipeMaximumDuration)
        return setState(UIGestureRecognizerStateFailed);
    CGPoint location = locationInView(nullptr);
    CGFloat dx = location.x - m_start.x, dy = location.y - m_start.y;
    struct Way {
        NSUInteger direction;
        CGFloat along, sideways;
    };
    const Way ways[] = {
        { UISwipeGestureRecognizerDirectionRight, dx, dy },
        { UISwipeGestureRecognizerDirectionLeft, -dx, dy },
        { UISwipeGestureRecognizerDirectionUp, -dy, dx },
        { UISwipeGestureRecognizerDirectionDown, dy, dx },
    };
    bool anyPossible = false;
    for (const Way& way : ways) {
        if (!(m_direction & way.direction))
            continue;
        CGFloat allowedSideways = std::max(kUIPanHysteresis, kUISwipeMaximumSidewaysShare * std::abs(way.along));
        if (way.along < -kUIPanHysteresis || std::abs(way.sideways) > allowedSideways)
            continue;
        anyPossible = true;
        if (way.along >= kUISwipeMinimumDistance && numberOfTouches() == m_touchesRequired) {
            m_timer->cancel();
            return setState(UIGestureRecognizerStateRecognized);
        }
    }
    if (!anyPossible)
        setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesEnded(NSSet*, UIEvent*)
{
    setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_timer->cancel();
    m_startTime = -1;
}
