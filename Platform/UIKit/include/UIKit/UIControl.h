// UIControl.h: views that turn touches into control events and send
// target-action messages for them.
//
// A control keeps its state (enabled, selected, highlighted) and its
// content alignments, tracks the touch that lands on it (docs/UI.md,
// "Controls") and, for each event, sends every action registered for it:
// the action goes to its target, or up the responder chain when the target
// is nil (UIApplication::sendAction). Targets are not retained. Main
// thread only.
#pragma once

#include <UIKit/UIView.h>

#include <vector>

class NSSet;
class UITouch;

typedef NSUInteger UIControlState;
enum : UIControlState {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
    UIControlStateApplication = 0x00FF0000,
    UIControlStateReserved = 0xFF000000,
};

typedef NSUInteger UIControlEvents;
enum : UIControlEvents {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventApplicationReserved = 0x0F000000,
    UIControlEventSystemReserved = 0xF0000000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlContentVerticalAlignment : NSInteger {
    UIControlContentVerticalAlignmentCenter,
    UIControlContentVerticalAlignmentTop,
    UIControlContentVerticalAlignmentBottom,
    UIControlContentVerticalAlignmentFill,
};

enum UIControlContentHorizontalAlignment : NSInteger {
    UIControlContentHorizontalAlignmentCenter,
    UIControlContentHorizontalAlignmentLeft,
    UIControlContentHorizontalAlignmentRight,
    UIControlContentHorizontalAlignmentFill,
};

class UIControl : public UIView {
    OBJC_CLASS(UIControl, UIView)
public:
    UIControl();
    explicit UIControl(CGRect frame);
    ~UIControl() override;

    // MARK: State

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // The flags above as one state: normal when none is set.
    UIControlState state() const;
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return m_contentVerticalAlignment; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_contentHorizontalAlignment; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);

    // MARK: Tracking

    bool isTracking() const { return m_tracking; }
    // Whether the tracked touch is inside (the bounds grown by
    // kTouchSlop on every side once it moved).
    bool isTouchInside() const { return m_touchInside; }
    // Hooks: YES from begin and continue keeps the tracking going.
    virtual bool beginTrackingWithTouch(UITouch* touch, UIEvent* event) { return true; }
    virtual bool continueTrackingWithTouch(UITouch* touch, UIEvent* event) { return true; }
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event) { }
    virtual void cancelTrackingWithEvent(UIEvent* event) { }

    // How far outside its bounds a touch that moves still counts as inside.
    static constexpr CGFloat kTouchSlop = 70;

    // MARK: Target-action

    // Adds the events to the target's entry for the action (a nil target
    // means the responder chain). A null action is ignored.
    void addTarget(NSObject* target, SEL action, UIControlEvents events);
    // Takes the events from the matching entries: a nil target matches every
    // target, a null action every action of the target.
    void removeTarget(NSObject* target, SEL action, UIControlEvents events);
    // The targets (NSNull for the responder chain's entries); empty when none.
    Ref<NSSet> allTargets() const;
    UIControlEvents allControlEvents() const;
    // The names of the target's actions for the event; nil when none.
    Ref<NSArray> actionsForTarget(NSObject* target, UIControlEvents event) const;
    // Sends the actions of every entry whose events meet `events`, in the
    // order they were added, without an event.
    void sendActionsForControlEvents(UIControlEvents events);
    // sendAction:to:forEvent:: through the application.
    virtual void sendAction(SEL action, NSObject* target, UIEvent* event);

    // MARK: Touches

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;

protected:
    // Called when one of the state flags changes (subclasses redraw).
    virtual void stateDidChange() { }

private:
    struct TargetAction {
        Weak<NSObject> target;
        bool hasTarget { false };
        SEL action;
        UIControlEvents events;
    };
    void sendActionsForControlEvents(UIControlEvents events, UIEvent* event);
    bool isInsideWithSlop(UITouch* touch);
    void endTracking();

    std::vector<TargetAction> m_targetActions;
    Ref<UITouch> m_trackedTouch;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
    UIControlContentVerticalAlignment m_contentVerticalAlignment { UIControlContentVerticalAlignmentCenter };
    UIControlContentHorizontalAlignment m_contentHorizontalAlignment { UIControlContentHorizontalAlignmentCenter };
};
