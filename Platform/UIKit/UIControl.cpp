#include <UIKit/UIControl.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UITouch.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>

OBJC_REGISTER_CLASS(UIControl)

UIControl::UIControl() = default;

UIControl::UIControl(CGRect frame)
    : UIView(frame)
{
}

UIControl::~UIControl() = default;

void UIControl::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void UIControl::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

UIControlState UIControl::state() const
{
    UIControlState state = UIControlStateNormal;
    if (m_highlighted)
        state |= UIControlStateHighlighted;
    if (!m_enabled)
        state |= UIControlStateDisabled;
    if (m_selected)
        state |= UIControlStateSelected;
    return state;
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment)
{
    m_contentVerticalAlignment = alignment;
    setNeedsLayout();
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment)
{
    m_contentHorizontalAlignment = alignment;
    setNeedsLayout();
}

// MARK: Target-action

void UIControl::addTarget(NSObject* target, SEL action, UIControlEvents events)
{
    assert(NSThread::isMainThread() && "controls live on the main thread");
    if (!action || !events)
        return;
    for (TargetAction& entry : m_targetActions) {
        if (entry.hasTarget == (target != nullptr) && entry.target.lock().get() == target && entry.action == action) {
            entry.events |= events;
            return;
        }
    }
    m_targetActions.push_back({ Weak<NSObject>(target), target != nullptr, action, events });
}

void UIControl::removeTarget(NSObject* target, SEL action, UIControlEvents events)
{
    for (TargetAction& entry : m_targetActions) {
        if (target && entry.target.lock().get() != target)
            continue;
        if (action && entry.action != action)
            continue;
        entry.events &= ~events;
    }
    std::erase_if(m_targetActions, [](const TargetAction& entry) { return !entry.events || (entry.hasTarget && !entry.target.lock()); });
}

Ref<NSSet> UIControl::allTargets() const
{
    Ref<NSMutableSet> targets = NSMutableSet::set();
    for (const TargetAction& entry : m_targetActions) {
        if (!entry.hasTarget)
            targets->addObject(NSNull::null());
        else if (Ref<NSObject> target = entry.target.lock())
            targets->addObject(target.get());
    }
    return targets;
}

UIControlEvents UIControl::allControlEvents() const
{
    UIControlEvents events = 0;
    for (const TargetAction& entry : m_targetActions)
        events |= entry.events;
    return events;
}

Ref<NSArray> UIControl::actionsForTarget(NSObject* target, UIControlEvents event) const
{
    Ref<NSMutableArray> actions = NSMutableArray::array();
    for (const TargetAction& entry : m_targetActions) {
        if (!(entry.events & event) || entry.hasTarget != (target != nullptr) || entry.target.lock().get() != target)
            continue;
        actions->addObject(NSString::stringWithUTF8String(sel_getName(entry.action)).get());
    }
    if (!actions->count())
        return nullptr;
    return actions;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events)
{
    sendActionsForControlEvents(events, nullptr);
}

void UIControl::sendActionsForControlEvents(UIControlEvents events, UIEvent* event)
{
    Ref<UIControl> protectedThis(this);
    // A target may add or remove actions while it is called.
    std::vector<TargetAction> entries = m_targetActions;
    for (const TargetAction& entry : entries) {
        if (!(entry.events & events))
            continue;
        if (!entry.hasTarget) {
            sendAction(entry.action, nullptr, event);
            continue;
        }
        if (Ref<NSObject> target = entry.target.lock())
            sendAction(entry.action, target.get(), event);
    }
}

void UIControl::sendAction(SEL action, NSObject* target, UIEvent* event)
{
    UIApplication::sharedApplication()->sendAction(action, target, this, event);
}

// MARK: Tracking

bool UIControl::isInsideWithSlop(UITouch* touch)
{
    CGRect area = CGRectInset(bounds(), -kTouchSlop, -kTouchSlop);
    return CGRectContainsPoint(area, touch->locationInView(this));
}

void UIControl::touchesBegan(NSSet* touches, UIEvent* event)
{
    if (!m_enabled || m_trackedTouch) {
        UIView::touchesBegan(touches, event);
        return;
    }
    Ref<UIControl> protectedThis(this);
    m_trackedTouch = cast<UITouch>(touches->anyObject());
    m_touchInside = true;
    setHighlighted(true);
    m_tracking = beginTrackingWithTouch(m_trackedTouch.get(), event);
    UIControlEvents events = UIControlEventTouchDown;
    if (m_trackedTouch->tapCount() > 1)
        events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(NSSet* touches, UIEvent* event)
{
    if (!m_trackedTouch || !touches->containsObject(m_trackedTouch.get())) {
        UIView::touchesMoved(touches, event);
        return;
    }
    Ref<UIControl> protectedThis(this);
    Ref<UITouch> touch = m_trackedTouch;
    bool wasInside = m_touchInside;
    m_touchInside = isInsideWithSlop(touch.get());
    setHighlighted(m_touchInside);
    if (m_tracking)
        m_tracking = continueTrackingWithTouch(touch.get(), event);
    UIControlEvents events = m_touchInside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (m_touchInside != wasInside)
        events |= m_touchInside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesEnded(NSSet* touches, UIEvent* event)
{
    if (!m_trackedTouch || !touches->containsObject(m_trackedTouch.get())) {
        UIView::touchesEnded(touches, event);
        return;
    }
    Ref<UIControl> protectedThis(this);
    Ref<UITouch> touch = m_trackedTouch;
    m_touchInside = isInsideWithSlop(touch.get());
    setHighlighted(false);
    if (m_tracking)
        endTrackingWithTouch(touch.get(), event);
    endTracking();
    sendActionsForControlEvents(m_touchInside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
    m_touchInside = false;
}

void UIControl::touchesCancelled(NSSet* touches, UIEvent* event)
{
    if (!m_trackedTouch || !touches->containsObject(m_trackedTouch.get())) {
        UIView::touchesCancelled(touches, event);
        return;
    }
    Ref<UIControl> protectedThis(this);
    setHighlighted(false);
    if (m_tracking)
        cancelTrackingWithEvent(event);
    endTracking();
    m_touchInside = false;
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

void UIControl::endTracking()
{
    m_tracking = false;
    m_trackedTouch = nullptr;
}
