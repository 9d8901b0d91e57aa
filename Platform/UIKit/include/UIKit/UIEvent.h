// UIEvent.h: what the application sends to its windows: a set of touches
// (those of the current touch sequence, each with its phase), or a motion
// such as a shake. Main thread only.
#pragma once

#include <Foundation/NSDate.h>
#include <ObjC/NSObject.h>

#include <vector>

class NSSet;
class UIGestureRecognizer;
class UITouch;
class UIView;
class UIWindow;

enum UIEventType : NSInteger {
    UIEventTypeTouches,
    UIEventTypeMotion,
    UIEventTypeRemoteControl,
};

enum UIEventSubtype : NSInteger {
    UIEventSubtypeNone = 0,
    UIEventSubtypeMotionShake = 1,
};

class UIEvent : public NSObject {
    OBJC_CLASS(UIEvent, NSObject)
public:
    // For the event source: a touch event over `touches` or a motion event.
    UIEvent(UIEventType type, UIEventSubtype subtype, NSTimeInterval timestamp, std::vector<Ref<UITouch>> touches);
    UIEvent(UIEventType type, UIEventSubtype subtype, NSTimeInterval timestamp);
    ~UIEvent() override;

    UIEventType type() const { return m_type; }
    UIEventSubtype subtype() const { return m_subtype; }
    NSTimeInterval timestamp() const { return m_timestamp; }
    // Nil for a motion event.
    Ref<NSSet> allTouches() const;
    // The touches whose view is the view, whose window is the window, or
    // which the recognizer receives.
    Ref<NSSet> touchesForView(const UIView* view) const;
    Ref<NSSet> touchesForWindow(const UIWindow* window) const;
    Ref<NSSet> touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const;

    // The touches in the order the source gave them.
    const std::vector<Ref<UITouch>>& touchList() const { return m_touches; }
    // A motion event is sent once as it begins and once as it ends (or is
    // cancelled); the source says which.
    enum class MotionPhase { Began, Ended, Cancelled };
    MotionPhase motionPhase() const { return m_motionPhase; }
    void setMotionPhase(MotionPhase phase) { m_motionPhase = phase; }

private:
    UIEventType m_type;
    UIEventSubtype m_subtype;
    NSTimeInterval m_timestamp;
    std::vector<Ref<UITouch>> m_touches;
    MotionPhase m_motionPhase { MotionPhase::Began };
};
