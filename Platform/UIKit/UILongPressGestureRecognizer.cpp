#include <UIKit/UILongPressGestureRecognizer.h>

#include "UIGestureConstants.h"
#include "UIKitTimer.h"

#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UILongPressGestureRecognizer)

UILongPressGestureRecognizer::UILongPressGestureRecognizer()
    : m_timer(std::make_unique<UIKitTimer>())
{
}

UILongPressGestureRecognizer::UILongPressGestureRecognizer(NSObject* target, SEL action)
    : UIGestureRecognizer(target, action)
    , m_timer(std::make_unique<UIKitTimer>())
{
}

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() = default;

void UILongPressGestureRecognizer::touchesBegan(NSSet* touches, UIEvent*)
{
    m_timer->cancel();
    for (NSObject* object : *touches) {
        auto* touch = cast<UITouch>(object);
        m_starts.push_back({ Weak<UITouch>(touch), touch->locationInWindow() });
    }
    NSUInteger down = numberOfTouches();
    if (state() != UIGestureRecognizerStatePossible)
        return;
    if (down > m_touchesRequired)
        return setState(UIGestureRecognizerStateFailed);
    if (!isPressing()) {
        // One of the quick taps before the press.
        m_timer->schedule(kUITapMaximumDuration, [this] { setState(UIGestureRecognizerStateFailed); });
        return;
    }
    if (down == m_touchesRequired)
        m_timer->schedule(m_minimumPressDuration, [this] {
            if (state() == UIGestureRecognizerStatePossible)
                setState(UIGestureRecognizerStateBegan);
        });
}

void UILongPressGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    if (state() != UIGestureRecognizerStatePossible)
        return setState(UIGestureRecognizerStateChanged);
    for (const auto& [weak, start] : m_starts) {
        Ref<UITouch> touch = weak.lock();
        if (touch && touches->containsObject(touch.get()) && std::hypot(touch->locationInWindow().x - start.x, touch->locationInWindow().y - start.y) > m_allowableMovement)
            return setState(UIGestureRecognizerStateFailed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(NSSet*, UIEvent*)
{
    if (state() != UIGestureRecognizerStatePossible) {
        if (numberOfTouches() < m_touchesRequired)
            setState(UIGestureRecognizerStateEnded);
        return;
    }
    if (isPressing())
        return setState(UIGestureRecognizerStateFailed); // lifted too soon
    if (numberOfTouches())
        return;
    ++m_tapsSoFar;
    m_starts.clear();
    m_timer->schedule(kUITapMaximumInterval, [this] { setState(UIGestureRecognizerStateFailed); });
}

void UILongPressGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    cancelGesture(this);
}

void UILongPressGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_timer->cancel();
    m_tapsSoFar = 0;
    m_starts.clear();
}
