#include <UIKit/UITapGestureRecognizer.h>

#include "UIGestureConstants.h"
#include "UIKitTimer.h"

#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

#include <cmath>

// Taps of a multiple tap land within this distance of the first.
static constexpr CGFloat kMultipleTapMaximumDistance = 45;

OBJC_REGISTER_CLASS(UITapGestureRecognizer)

UITapGestureRecognizer::UITapGestureRecognizer()
    : m_timer(std::make_unique<UIKitTimer>())
{
}

UITapGestureRecognizer::UITapGestureRecognizer(NSObject* target, SEL action)
    : UIGestureRecognizer(target, action)
    , m_timer(std::make_unique<UIKitTimer>())
{
}

UITapGestureRecognizer::~UITapGestureRecognizer() = default;

static CGFloat distanceBetween(CGPoint a, CGPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UITapGestureRecognizer::failLater(NSTimeInterval delay)
{
    m_timer->schedule(delay, [this] {
        if (state() == UIGestureRecognizerStatePossible)
            setState(UIGestureRecognizerStateFailed);
    });
}

void UITapGestureRecognizer::touchesBegan(NSSet* touches, UIEvent*)
{
    NSUInteger down = numberOfTouches();
    if (down > m_touchesRequired)
        return setState(UIGestureRecognizerStateFailed);
    m_touchesInThisTap = std::max(m_touchesInThisTap, down);
    for (NSObject* object : *touches) {
        auto* touch = cast<UITouch>(object);
        if (m_tapsSoFar == 0 && m_starts.empty())
            m_firstTapLocation = touch->locationInWindow();
        else if (m_tapsSoFar > 0 && distanceBetween(touch->locationInWindow(), m_firstTapLocation) > kMultipleTapMaximumDistance)
            return setState(UIGestureRecognizerStateFailed);
        m_starts.push_back({ Weak<UITouch>(touch), touch->locationInWindow() });
    }
    failLater(kUITapMaximumDuration);
}

void UITapGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    for (const auto& [weak, start] : m_starts) {
        Ref<UITouch> touch = weak.lock();
        if (touch && touches->containsObject(touch.get()) && distanceBetween(touch->locationInWindow(), start) > kUITapAllowableMovement)
            return setState(UIGestureRecognizerStateFailed);
    }
}

void UITapGestureRecognizer::touchesEnded(NSSet*, UIEvent*)
{
    if (numberOfTouches())
        return;
    // The last finger of this tap lifted.
    if (m_touchesInThisTap != m_touchesRequired)
        return setState(UIGestureRecognizerStateFailed);
    ++m_tapsSoFar;
    m_touchesInThisTap = 0;
    m_starts.clear();
    if (m_tapsSoFar == m_tapsRequired) {
        m_timer->cancel();
        return setState(UIGestureRecognizerStateRecognized);
    }
    failLater(kUITapMaximumInterval);
}

void UITapGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_timer->cancel();
    m_tapsSoFar = 0;
    m_touchesInThisTap = 0;
    m_starts.clear();
}

bool UITapGestureRecognizer::canPreventGestureRecognizer(UIGestureRecognizer* prevented) const
{
    auto* tap = dyn_cast<UITapGestureRecognizer>(prevented);
    return !(tap && tap->numberOfTapsRequired() > m_tapsRequired) && UIGestureRecognizer::canPreventGestureRecognizer(prevented);
}

bool UITapGestureRecognizer::canBePreventedByGestureRecognizer(UIGestureRecognizer* preventing) const
{
    auto* tap = dyn_cast<UITapGestureRecognizer>(preventing);
    return !(tap && tap->numberOfTapsRequired() < m_tapsRequired) && UIGestureRecognizer::canBePreventedByGestureRecognizer(preventing);
}
