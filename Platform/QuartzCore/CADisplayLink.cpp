#include <QuartzCore/CADisplayLink.h>

#include <QuartzCore/CABase.h>

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(CADisplayLink)

static constexpr double kFramesPerSecond = 60;
// A paused link's timer waits "for ever".
static constexpr CFTimeInterval kDistantFuture = 1.0e9;
// Run-loop timers count in absolute time, whose doubles are coarser than the
// media clock's nanoseconds: a frame's timer is set this much early, and a
// timer this close to a frame counts as at it.
static constexpr CFTimeInterval kSlack = 1.0e-6;

Ref<CADisplayLink> CADisplayLink::displayLinkWithTarget(NSObject* target, SEL selector)
{
    return make<CADisplayLink>(target, selector);
}

CADisplayLink::CADisplayLink(NSObject* target, SEL selector)
    : m_target(target)
    , m_selector(selector)
{
}

CADisplayLink::~CADisplayLink()
{
    if (m_timer)
        CFRunLoopTimerInvalidate(m_timer.get());
}

// The first frame boundary after `now` that is a whole number of frame
// intervals into the media clock.
static CFTimeInterval nextFrameTime(CFTimeInterval now, NSInteger interval)
{
    double period = double(interval) / kFramesPerSecond;
    return std::floor((now + kSlack) / period) * period + period;
}

void CADisplayLink::scheduleNextFrame()
{
    if (!m_timer)
        return;
    if (m_paused) {
        CFRunLoopTimerSetNextFireDate(m_timer.get(), CFAbsoluteTimeGetCurrent() + kDistantFuture);
        return;
    }
    CFTimeInterval now = CACurrentMediaTime();
    CFRunLoopTimerSetNextFireDate(m_timer.get(), CFAbsoluteTimeGetCurrent() + (nextFrameTime(now, m_frameInterval) - now) - kSlack);
}

void CADisplayLink::addToRunLoop(NSRunLoop* runLoop, NSString* mode)
{
    if (!runLoop || !mode || (m_runLoop && m_runLoop != runLoop))
        return;
    if (!m_timer) {
        Weak<CADisplayLink> weakThis(this);
        double period = double(m_frameInterval) / kFramesPerSecond;
        m_timer = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + kDistantFuture, period, 0, 0, [weakThis](CFRunLoopTimerRef) {
            if (Ref<CADisplayLink> link = weakThis.lock())
                link->fire();
        });
        m_retainedByRunLoop = this;
    }
    if (CFRunLoopContainsTimer(runLoop->getCFRunLoop(), m_timer.get(), mode->UTF8String()))
        return;
    m_runLoop = runLoop;
    CFRunLoopAddTimer(runLoop->getCFRunLoop(), m_timer.get(), mode->UTF8String());
    ++m_modeCount;
    scheduleNextFrame();
}

void CADisplayLink::removeFromRunLoop(NSRunLoop* runLoop, NSString* mode)
{
    if (!m_timer || !runLoop || runLoop != m_runLoop || !mode)
        return;
    if (!CFRunLoopContainsTimer(runLoop->getCFRunLoop(), m_timer.get(), mode->UTF8String()))
        return;
    CFRunLoopRemoveTimer(runLoop->getCFRunLoop(), m_timer.get(), mode->UTF8String());
    if (--m_modeCount == 0) {
        // The run loop lets go of the link; a new timer is made if it is added again.
        CFRunLoopTimerInvalidate(m_timer.get());
        m_timer = nullptr;
        m_runLoop = nullptr;
        m_retainedByRunLoop = nullptr;
    }
}

void CADisplayLink::invalidate()
{
    Ref<CADisplayLink> protectedThis(this);
    if (m_timer)
        CFRunLoopTimerInvalidate(m_timer.get());
    m_timer = nullptr;
    m_runLoop = nullptr;
    m_modeCount = 0;
    m_target = nullptr;
    m_retainedByRunLoop = nullptr;
}

void CADisplayLink::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    scheduleNextFrame();
}

void CADisplayLink::setFrameInterval(NSInteger interval)
{
    m_frameInterval = std::max<NSInteger>(1, interval);
    // Each firing sets the next date, so the timer follows the new interval.
    scheduleNextFrame();
}

void CADisplayLink::fire()
{
    if (m_paused || !m_target)
        return;
    Ref<CADisplayLink> protectedThis(this);
    CFTimeInterval now = CACurrentMediaTime();
    double period = double(m_frameInterval) / kFramesPerSecond;
    m_timestamp = std::floor((now + kSlack) / period) * period;
    Ref<NSObject> target = m_target;
    objc_msgSend(target.get(), m_selector, this);
    // Stay on the frame grid whatever the run loop's delays.
    scheduleNextFrame();
}
