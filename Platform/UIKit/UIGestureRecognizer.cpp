#include <UIKit/UIGestureRecognizer.h>

#include "UIGestureEnvironment.h"

#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cassert>

// The arbitration methods live in the method table, so that a replaced
// implementation is what the environment asks.
OBJC_REGISTER_CLASS(UIGestureRecognizer,
    .methods = {
        objc_method<&UIGestureRecognizer::canPreventGestureRecognizer, "canPreventGestureRecognizer:">(),
        objc_method<&UIGestureRecognizer::canBePreventedByGestureRecognizer, "canBePreventedByGestureRecognizer:">(),
        objc_method<&UIGestureRecognizer::shouldRequireFailureOfGestureRecognizer, "shouldRequireFailureOfGestureRecognizer:">(),
        objc_method<&UIGestureRecognizer::shouldBeRequiredToFailByGestureRecognizer, "shouldBeRequiredToFailByGestureRecognizer:">(),
    })

UIGestureRecognizer::UIGestureRecognizer() = default;

UIGestureRecognizer::UIGestureRecognizer(NSObject* target, SEL action)
{
    addTarget(target, action);
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(NSObject* target, SEL action)
{
    assert(NSThread::isMainThread() && "gesture recognizers live on the main thread");
    if (!target || !action)
        return;
    for (const TargetAction& entry : m_targets) {
        if (entry.target.lock().get() == target && entry.action == action)
            return;
    }
    m_targets.push_back({ Weak<NSObject>(target), action });
}

void UIGestureRecognizer::removeTarget(NSObject* target, SEL action)
{
    std::erase_if(m_targets, [&](const TargetAction& entry) {
        Ref<NSObject> current = entry.target.lock();
        return !current || ((!target || current.get() == target) && (!action || entry.action == action));
    });
}

void UIGestureRecognizer::sendActions()
{
    Ref<UIGestureRecognizer> protectedThis(this);
    std::vector<TargetAction> targets = m_targets;
    for (const TargetAction& entry : targets) {
        if (Ref<NSObject> target = entry.target.lock())
            objc_msgSend(target.get(), entry.action, this);
    }
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled && UIGestureEnvironment::shared().isActive(this))
        UIGestureEnvironment::shared().abandon(this);
}

Ref<UIView> UIGestureRecognizer::view() const
{
    return m_view.lock();
}

void UIGestureRecognizer::setView(UIView* view)
{
    if (!view && UIGestureEnvironment::shared().isActive(this))
        UIGestureEnvironment::shared().abandon(this);
    m_view = view;
}

void UIGestureRecognizer::requireGestureRecognizerToFail(UIGestureRecognizer* other)
{
    if (!other || other == this)
        return;
    for (const auto& weak : m_failureRequirements) {
        if (weak.lock().get() == other)
            return;
    }
    m_failureRequirements.emplace_back(other);
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    assert(NSThread::isMainThread() && "gesture recognizers live on the main thread");
    UIGestureEnvironment::shared().requestState(this, state);
}

void UIGestureRecognizer::reset()
{
    m_state = UIGestureRecognizerStatePossible;
    m_pendingState = UIGestureRecognizerStatePossible;
    m_pendingEnd = false;
    m_touches.clear();
    m_ignoredTouches.clear();
}

void UIGestureRecognizer::ignoreTouch(UITouch* touch, UIEvent*)
{
    if (!touch || isIgnoring(touch))
        return;
    m_ignoredTouches.emplace_back(touch);
}

bool UIGestureRecognizer::isIgnoring(const UITouch* touch) const
{
    return std::any_of(m_ignoredTouches.begin(), m_ignoredTouches.end(), [touch](const Weak<UITouch>& weak) { return weak.lock().get() == touch; });
}

void UIGestureRecognizer::addTrackedTouch(UITouch* touch)
{
    if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
        m_touches.emplace_back(touch);
}

void UIGestureRecognizer::removeTrackedTouch(UITouch* touch)
{
    std::erase_if(m_touches, [touch](const Ref<UITouch>& tracked) { return tracked.get() == touch; });
}

// The touches a recognizer counts: tracked, not ignored, not ended.
static std::vector<UITouch*> countedTouches(const UIGestureRecognizer* recognizer)
{
    std::vector<UITouch*> touches;
    for (const auto& touch : recognizer->trackedTouches()) {
        if (!recognizer->isIgnoring(touch.get()) && touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled)
            touches.push_back(touch.get());
    }
    return touches;
}

void UIGestureRecognizer::rememberLocation()
{
    std::vector<UITouch*> touches = countedTouches(this);
    if (touches.empty()) {
        // Where the last touches lifted.
        for (const auto& touch : m_touches)
            touches.push_back(touch.get());
    }
    if (touches.empty())
        return;
    CGPoint sum {};
    for (UITouch* touch : touches) {
        sum.x += touch->locationInWindow().x;
        sum.y += touch->locationInWindow().y;
    }
    m_lastLocation = CGPointMake(sum.x / touches.size(), sum.y / touches.size());
}

static CGPoint fromWindow(CGPoint point, const UIView* recognizerView, const UIView* view)
{
    Ref<UIWindow> window = recognizerView ? Ref<UIWindow>(recognizerView->window()) : nullptr;
    if (!view || !window)
        return point;
    return view->convertPointFromView(point, window.get());
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    std::vector<UITouch*> touches = countedTouches(this);
    if (touches.empty())
        return fromWindow(m_lastLocation, m_view.lock().get(), view);
    CGPoint sum {};
    for (UITouch* touch : touches) {
        CGPoint point = touch->locationInView(view);
        sum.x += point.x;
        sum.y += point.y;
    }
    return CGPointMake(sum.x / touches.size(), sum.y / touches.size());
}

NSUInteger UIGestureRecognizer::numberOfTouches() const
{
    return static_cast<NSUInteger>(countedTouches(this).size());
}

CGPoint UIGestureRecognizer::locationOfTouch(NSUInteger index, const UIView* view) const
{
    std::vector<UITouch*> touches = countedTouches(this);
    if (index >= touches.size()) {
        NSException::raise(NSRangeException, "-[%s locationOfTouch:inView:]: index (%u) beyond bounds (%u).", getClass()->name(), unsigned(index), unsigned(touches.size()));
    }
    return touches[index]->locationInView(view);
}

Ref<NSString> UIGestureRecognizer::description() const
{
    static const char* const names[] = { "Possible", "Began", "Changed", "Ended", "Cancelled", "Failed" };
    return NSString::stringWithFormat("<%s: %p; state = %s>", getClass()->name(), this, names[m_state]);
}
