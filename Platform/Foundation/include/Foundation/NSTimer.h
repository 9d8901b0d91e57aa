// NSTimer.h: timers on run loops.
//
// A timer fires on the run loop it was added to, from that loop's thread.
// The run loop keeps a scheduled timer, and the timer keeps its target and
// user info, until it is invalidated; a non-repeating timer invalidates
// itself after it fired. Invalidate a timer on the thread whose run loop
// runs it.
#pragma once

#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>

#include <functional>

class CFRunLoopTimer;
class NSDate;

class NSTimer : public NSObject {
    OBJC_CLASS(NSTimer, NSObject)
public:
    using Block = std::function<void(NSTimer*)>;

    // scheduledTimerWithTimeInterval:target:selector:userInfo:repeats: — on the
    // current run loop in the default mode. The selector is sent to the target
    // with the timer. Intervals of 0 or less count as 0.1 milliseconds.
    static Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats);
    // scheduledTimerWithTimeInterval:repeats:block:
    static Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    // timerWithTimeInterval:...: the same, not scheduled.
    static Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats);
    static Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);

    // initWithFireDate:interval:target:selector:userInfo:repeats:
    NSTimer(NSDate* fireDate, NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats);
    // initWithFireDate:interval:repeats:block:
    NSTimer(NSDate* fireDate, NSTimeInterval interval, bool repeats, Block block);
    ~NSTimer() override;

    // Fires now, without changing a repeating timer's schedule; a
    // non-repeating timer is invalidated after it. Nothing for an invalid timer.
    void fire();
    void invalidate();
    bool isValid() const;
    Ref<NSDate> fireDate() const;
    void setFireDate(NSDate* date);
    NSTimeInterval timeInterval() const;
    NSTimeInterval tolerance() const;
    void setTolerance(NSTimeInterval tolerance);
    NSObject* userInfo() const;

    CFRunLoopTimer* cfTimer() const { return m_timer.get(); }

private:
    friend class NSRunLoop;
    void callOut();
    void scheduledOnRunLoop();

    Ref<CFRunLoopTimer> m_timer;
    const bool m_repeats;
    mutable Lock m_lock;
    Ref<NSObject> m_target GUARDED_BY(m_lock);
    SEL m_selector GUARDED_BY(m_lock);
    Ref<NSObject> m_userInfo GUARDED_BY(m_lock);
    Block m_block GUARDED_BY(m_lock);
    // Set while a run loop holds the timer: the run loop's reference.
    Ref<NSTimer> m_retainedByRunLoop GUARDED_BY(m_lock);
};
