// HVTimeClock.cpp: a minute timer aligned to the calendar's minutes.
#include <HVFoundation/HVTimeClock.h>

#include <HVFoundation/HVDateStringFormatter.h>
#include <HVFoundation/HVTimerDispatchSource.h>

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSNotificationCenter.h>

OBJC_REGISTER_CLASS(HVTimeClock)

// Posted by the date string formatter when its formats change.
static NSString* dateStringFormatterChangedNotification()
{
    return NSSTR("HVDateStringFormatterChangedNotification");
}

HVTimeClock::HVTimeClock()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Weak<HVTimeClock> weakThis(this);
    m_dateFormatObservation = center->addObserverForName(dateStringFormatterChangedNotification(), nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVTimeClock> clock = weakThis.lock())
            clock->tick();
    });
    m_systemClockObservation = center->addObserverForName(NSSystemClockDidChangeNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVTimeClock> clock = weakThis.lock())
            clock->start();
    });
    start();
}

HVTimeClock::~HVTimeClock()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->removeObserver(m_dateFormatObservation.get());
    center->removeObserver(m_systemClockObservation.get());
    if (m_timeTimer)
        m_timeTimer->cancel();
}

void HVTimeClock::start()
{
    if (m_timeTimer)
        m_timeTimer->cancel();
    m_timeTimer = nullptr;

    Ref<NSDate> now = NSDate::date();
    Ref<NSDate> minuteStart;
    NSTimeInterval minuteLength = 0;
    if (!NSCalendar::currentCalendar()->rangeOfUnit(NSCalendarUnitMinute, &minuteStart, &minuteLength, now.get()) || !minuteStart || minuteLength <= 0)
        return;
    NSTimeInterval untilMinuteEnd = minuteStart->timeIntervalSinceReferenceDate() + minuteLength - now->timeIntervalSinceReferenceDate();
    auto nanoseconds = [](NSTimeInterval seconds) { return static_cast<int64_t>(seconds * static_cast<double>(NSEC_PER_SEC)); };
    m_timeTimer = HVTimerDispatchSource::timerOnQueue(dispatch_get_main_queue().get(), dispatch_walltime(nullptr, nanoseconds(untilMinuteEnd)),
        static_cast<uint64_t>(nanoseconds(minuteLength)), 1, [weakThis = Weak<HVTimeClock>(this)] {
            if (Ref<HVTimeClock> clock = weakThis.lock())
                clock->tick();
        });
}

Ref<NSString> HVTimeClock::timeString()
{
    return HVDateStringFormatter::sharedFormatter()->stringFromDate(NSDate::date().get(), HVDateStringFormatterBehaviorTime);
}

void HVTimeClock::tick()
{
    Ref<HVTimeClock> protectedThis(this);
    if (Id<HVTimeClockDelegate> delegate = m_delegate.lock())
        delegate->timeClockDidUpdate(this);
}
