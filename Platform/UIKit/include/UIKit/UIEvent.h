// UIEvent.h: an event the application dispatches (sendEvent:): its kind
// and when it happened. Touches are not modelled yet: an event carries
// none. Main thread.
#pragma once

#include <Foundation/NSDate.h>
#include <ObjC/NSObject.h>

enum UIEventType : NSInteger {
    UIEventTypeTouches,
    UIEventTypeMotion,
    UIEventTypeRemoteControl,
};

class UIEvent : public NSObject {
    OBJC_CLASS(UIEvent, NSObject)
public:
    UIEvent(UIEventType type, NSTimeInterval timestamp)
        : m_type(type)
        , m_timestamp(timestamp)
    {
    }

    UIEventType type() const { return m_type; }
    // Seconds of media time.
    NSTimeInterval timestamp() const { return m_timestamp; }

private:
    UIEventType m_type;
    NSTimeInterval m_timestamp;
};
