// NSTimer.cpp: timers over run-loop timers.
#include <Foundation/NSTimer.h>

#include <Foundation/NSDate.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>

#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(NSTimer)

// The platform's floor for intervals of 0 or less.
static constexpr NSTimeInterval kMinimumInterval = 0.0001;

static NSTimeInterval repeatInterval(NSTimeInterval interval, bool repeats)
{
    if (!repeats)
        return 0;
    return interval > 0 ? interval : kMinimumInterval;
}

static CFAbsoluteTime fireDateAfter(NSTimeInterval interval)
{
    return CFAbsoluteTimeGetCurrent() + (interval > 0 ? interval : kMinimumInterval);
}

NSTimer::NSTimer(NSDate* fireDate, NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats)
    : m_repeats(repeats)
    , m_target(target)
    , m_selector(selector)
    , m_userInfo(userInfo)
{
    CFAbsoluteTime date = fireDate ? fireDate->timeIntervalSinceReferenceDate() : CFAbsoluteTimeGetCurrent();
    // The run-loop timer calls back through a plain pointer: the NSTimer
    // invalidates it before it goes.
    m_timer = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, date, repeatInterval(interval, repeats), 0, 0, [this](CFRunLoopTimerRef) { callOut(); });
}

NSTimer::NSTimer(NSDate* fireDate, NSTimeInterval interval, bool repeats, Block block)
    : NSTimer(fireDate, interval, nullptr, SEL(), nullptr, repeats)
{
    m_block = std::move(block);
}

NSTimer::~NSTimer()
{
    CFRunLoopTimerInvalidate(m_timer);
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats)
{
    Ref<NSDate> date = NSDate::dateWithTimeIntervalSinceReferenceDate(fireDateAfter(interval));
    return make<NSTimer>(date.get(), interval, target, selector, userInfo, repeats);
}

Ref<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    Ref<NSDate> date = NSDate::dateWithTimeIntervalSinceReferenceDate(fireDateAfter(interval));
    return make<NSTimer>(date.get(), interval, repeats, std::move(block));
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, NSObject* target, SEL selector, NSObject* userInfo, bool repeats)
{
    Ref<NSTimer> timer = timerWithTimeInterval(interval, target, selector, userInfo, repeats);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    Ref<NSTimer> timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

void NSTimer::callOut()
{
    // The target or the block may drop the last other reference.
    Ref<NSTimer> protectedThis = this;
    Ref<NSObject> target;
    SEL selector;
    Block block;
    {
        Locker locker { m_lock };
        target = m_target;
        selector = m_selector;
        block = m_block;
    }
    if (block)
        block(this);
    else if (target)
        objc_msgSend(target, selector, this);
    if (!m_repeats)
        invalidate();
}

void NSTimer::fire()
{
    if (!isValid())
        return;
    callOut();
}

void NSTimer::invalidate()
{
    CFRunLoopTimerInvalidate(m_timer);
    Ref<NSObject> target, userInfo;
    Block block;
    Ref<NSTimer> retainedByRunLoop;
    {
        Locker locker { m_lock };
        target = std::move(m_target);
        userInfo = std::move(m_userInfo);
        block = std::move(m_block);
        retainedByRunLoop = std::move(m_retainedByRunLoop);
    }
    // The locals go last, and with them maybe this timer.
}

bool NSTimer::isValid() const
{
    return CFRunLoopTimerIsValid(m_timer);
}

Ref<NSDate> NSTimer::fireDate() const
{
    return NSDate::dateWithTimeIntervalSinceReferenceDate(CFRunLoopTimerGetNextFireDate(m_timer));
}

void NSTimer::setFireDate(NSDate* date)
{
    if (date)
        CFRunLoopTimerSetNextFireDate(m_timer, date->timeIntervalSinceReferenceDate());
}

NSTimeInterval NSTimer::timeInterval() const
{
    return CFRunLoopTimerGetInterval(m_timer);
}

NSTimeInterval NSTimer::tolerance() const
{
    return CFRunLoopTimerGetTolerance(m_timer);
}

void NSTimer::setTolerance(NSTimeInterval tolerance)
{
    CFRunLoopTimerSetTolerance(m_timer, tolerance);
}

NSObject* NSTimer::userInfo() const
{
    Locker locker { m_lock };
    return m_userInfo.get();
}

void NSTimer::scheduledOnRunLoop()
{
    Locker locker { m_lock };
    if (CFRunLoopTimerIsValid(m_timer))
        m_retainedByRunLoop = this;
}
