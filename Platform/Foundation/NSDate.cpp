// NSDate.cpp
#include <Foundation/NSDate.h>

#include <Foundation/NSException.h>

#include <CoreFoundation/CFDate.h>

#include <chrono>
#include <cmath>
#include <cstdio>

NSString* const NSSystemClockDidChangeNotification = NSString::constantString("NSSystemClockDidChangeNotification");

OBJC_REGISTER_CLASS(NSDate)

namespace {

// Year, month and day of a day count since 1970-01-01 in the proleptic
// Gregorian calendar (the "days from civil" inverse).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    year = static_cast<int64_t>(yearOfEra) + era * 400;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    if (month <= 2)
        ++year;
}

}

NSDate::NSDate()
    : m_sinceReferenceDate(currentTimeIntervalSinceReferenceDate())
{
}

NSTimeInterval NSDate::currentTimeIntervalSinceReferenceDate()
{
    // The shared wall clock, so that a test's manual clock reaches dates too.
    return CFAbsoluteTimeGetCurrent();
}

Ref<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds)
{
    return make<NSDate>(currentTimeIntervalSinceReferenceDate() + seconds);
}

Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds)
{
    return make<NSDate>(seconds - NSTimeIntervalSince1970);
}

Ref<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds)
{
    return make<NSDate>(seconds);
}

Ref<NSDate> NSDate::dateWithTimeInterval(NSTimeInterval seconds, const NSDate* sinceDate)
{
    if (!sinceDate)
        NSException::raise(NSInvalidArgumentException, "+[NSDate dateWithTimeInterval:sinceDate:]: nil date argument");
    return make<NSDate>(sinceDate->m_sinceReferenceDate + seconds);
}

NSDate* NSDate::distantPast()
{
    static NSDate* const date = make<NSDate>(-63114076800.0).leakRef();
    return date;
}

NSDate* NSDate::distantFuture()
{
    static NSDate* const date = make<NSDate>(63113904000.0).leakRef();
    return date;
}

NSTimeInterval NSDate::timeIntervalSinceNow() const
{
    return m_sinceReferenceDate - currentTimeIntervalSinceReferenceDate();
}

NSTimeInterval NSDate::timeIntervalSinceDate(const NSDate* other) const
{
    if (!other)
        NSException::raise(NSInvalidArgumentException, "-[NSDate timeIntervalSinceDate:]: nil argument");
    return m_sinceReferenceDate - other->m_sinceReferenceDate;
}

Ref<NSDate> NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const
{
    return make<NSDate>(m_sinceReferenceDate + seconds);
}

NSComparisonResult NSDate::compare(const NSDate* other) const
{
    if (!other)
        NSException::raise(NSInvalidArgumentException, "-[NSDate compare:]: nil argument");
    if (m_sinceReferenceDate < other->m_sinceReferenceDate)
        return NSOrderedAscending;
    if (m_sinceReferenceDate > other->m_sinceReferenceDate)
        return NSOrderedDescending;
    return NSOrderedSame;
}

bool NSDate::isEqualToDate(const NSDate* other) const
{
    return other && other->m_sinceReferenceDate == m_sinceReferenceDate;
}

Ref<NSDate> NSDate::earlierDate(const NSDate* other) const
{
    if (!other || m_sinceReferenceDate <= other->m_sinceReferenceDate)
        return Ref<NSDate>(const_cast<NSDate*>(this));
    return Ref<NSDate>(const_cast<NSDate*>(other));
}

Ref<NSDate> NSDate::laterDate(const NSDate* other) const
{
    if (!other || m_sinceReferenceDate >= other->m_sinceReferenceDate)
        return Ref<NSDate>(const_cast<NSDate*>(this));
    return Ref<NSDate>(const_cast<NSDate*>(other));
}

bool NSDate::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* date = dyn_cast<NSDate>(other);
    return date && isEqualToDate(date);
}

NSUInteger NSDate::hash() const
{
    // Whole seconds, so that equal dates hash alike.
    double seconds = std::floor(m_sinceReferenceDate);
    if (!std::isfinite(seconds))
        return 0;
    if (std::fabs(seconds) >= 9.0e18)
        return 0;
    auto bits = static_cast<uint64_t>(static_cast<int64_t>(seconds));
    return static_cast<NSUInteger>(bits ^ (bits >> 32));
}

Ref<NSString> NSDate::description() const
{
    if (!std::isfinite(m_sinceReferenceDate))
        return NSString::stringWithFormat("%f", m_sinceReferenceDate);
    // Whole seconds toward the past, as the platform's calendar does.
    double seconds = std::floor(m_sinceReferenceDate + NSTimeIntervalSince1970);
    if (std::fabs(seconds) > 1.0e15)
        return NSString::stringWithFormat("%f", m_sinceReferenceDate);
    auto total = static_cast<int64_t>(seconds);
    int64_t days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    int64_t secondsOfDay = total - days * 86400;
    int64_t year;
    unsigned month;
    unsigned day;
    civilFromDays(days, year, month, day);
    // Years before 1 are written as era years (1 BC is 0001), as the
    // platform writes distantPast.
    if (year <= 0)
        year = 1 - year;
    return NSString::stringWithFormat("%04lld-%02u-%02u %02lld:%02lld:%02lld +0000", static_cast<long long>(year), month, day,
        static_cast<long long>(secondsOfDay / 3600), static_cast<long long>(secondsOfDay / 60 % 60), static_cast<long long>(secondsOfDay % 60));
}

// MARK: - NSCoding

void NSDate::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeDouble(timeIntervalSinceReferenceDate(), NSSTR("NS.time"));
}

static Ref<NSObject> dateWithCoder(NSCoder* coder)
{
    return make<NSDate>(coder->decodeDoubleForKey(NSSTR("NS.time")));
}
OBJC_REGISTER_CODING_WITH(NSDate, &dateWithCoder)
