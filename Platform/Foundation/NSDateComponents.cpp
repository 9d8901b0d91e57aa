// NSDateComponents.cpp
#include <Foundation/NSDateComponents.h>

#include <Foundation/NSMutableString.h>
#include <Foundation/NSTimeZone.h>

OBJC_REGISTER_CLASS(NSDateComponents)

NSDateComponents::~NSDateComponents() = default;

Ref<NSDate> NSDateComponents::date() const
{
    if (!m_calendar)
        return nullptr;
    return m_calendar->dateFromComponents(this);
}

NSInteger* NSDateComponents::fieldForUnit(NSCalendarUnit unit)
{
    switch (unit) {
    case NSCalendarUnitEra:
        return &m_era;
    case NSCalendarUnitYear:
        return &m_year;
    case NSCalendarUnitMonth:
        return &m_month;
    case NSCalendarUnitDay:
        return &m_day;
    case NSCalendarUnitHour:
        return &m_hour;
    case NSCalendarUnitMinute:
        return &m_minute;
    case NSCalendarUnitSecond:
        return &m_second;
    case NSWeekCalendarUnit:
        return &m_week;
    case NSCalendarUnitWeekday:
        return &m_weekday;
    case NSCalendarUnitWeekdayOrdinal:
        return &m_weekdayOrdinal;
    case NSCalendarUnitQuarter:
        return &m_quarter;
    case NSCalendarUnitWeekOfMonth:
        return &m_weekOfMonth;
    case NSCalendarUnitWeekOfYear:
        return &m_weekOfYear;
    case NSCalendarUnitYearForWeekOfYear:
        return &m_yearForWeekOfYear;
    case NSCalendarUnitNanosecond:
        return &m_nanosecond;
    case NSCalendarUnitCalendar:
    case NSCalendarUnitTimeZone:
        return nullptr;
    }
    return nullptr;
}

NSInteger NSDateComponents::valueForComponent(NSCalendarUnit unit) const
{
    NSInteger* field = const_cast<NSDateComponents*>(this)->fieldForUnit(unit);
    return field ? *field : NSDateComponentUndefined;
}

void NSDateComponents::setValueForComponent(NSInteger value, NSCalendarUnit unit)
{
    if (NSInteger* field = fieldForUnit(unit))
        *field = value;
}

bool NSDateComponents::isEqual(const NSObject* other) const
{
    auto* components = dyn_cast<NSDateComponents>(other);
    if (!components)
        return false;
    if (components == this)
        return true;
    auto sameObject = [](const NSObject* a, const NSObject* b) {
        return a == b || (a && b && a->isEqual(b));
    };
    return m_era == components->m_era && m_year == components->m_year && m_month == components->m_month
        && m_day == components->m_day && m_hour == components->m_hour && m_minute == components->m_minute
        && m_second == components->m_second && m_nanosecond == components->m_nanosecond
        && m_week == components->m_week && m_weekday == components->m_weekday
        && m_weekdayOrdinal == components->m_weekdayOrdinal && m_quarter == components->m_quarter
        && m_weekOfMonth == components->m_weekOfMonth && m_weekOfYear == components->m_weekOfYear
        && m_yearForWeekOfYear == components->m_yearForWeekOfYear && m_leapMonth == components->m_leapMonth
        && sameObject(m_calendar, components->m_calendar) && sameObject(m_timeZone, components->m_timeZone);
}

NSUInteger NSDateComponents::hash() const
{
    NSUInteger hash = 0;
    for (NSInteger value : { m_era, m_year, m_month, m_day, m_hour, m_minute, m_second, m_weekday }) {
        if (value != NSDateComponentUndefined)
            hash = hash * 31 + static_cast<NSUInteger>(value);
    }
    return hash;
}

Ref<NSString> NSDateComponents::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(NSString::stringWithFormat("<NSDateComponents: %p>", this));
    if (m_calendar)
        text->appendFormat("\n    Calendar: %@", m_calendar->calendarIdentifier());
    if (m_timeZone)
        text->appendFormat("\n    TimeZone: %@", m_timeZone);
    const std::pair<const char*, NSInteger> fields[] = {
        { "Era", m_era },
        { "Calendar Year", m_year },
        { "Month", m_month },
        { "Day", m_day },
        { "Hour", m_hour },
        { "Minute", m_minute },
        { "Second", m_second },
        { "Nanosecond", m_nanosecond },
        { "Quarter", m_quarter },
        { "Year for Week of Year", m_yearForWeekOfYear },
        { "Week of Year", m_weekOfYear },
        { "Week of Month", m_weekOfMonth },
        { "Week (obsolete)", m_week },
        { "Weekday", m_weekday },
        { "Weekday Ordinal", m_weekdayOrdinal },
    };
    for (const auto& [label, value] : fields) {
        if (value != NSDateComponentUndefined)
            text->appendFormat("\n    %s: %d", label, value);
        if (std::string_view(label) == "Month" && m_isLeapMonthSet)
            text->appendFormat("\n    Leap month: %s", m_leapMonth ? "yes" : "no");
    }
    return text;
}

Ref<NSObject> NSDateComponents::copyWithZone() const
{
    Ref<NSDateComponents> copy = make<NSDateComponents>();
    copy->m_era = m_era;
    copy->m_year = m_year;
    copy->m_month = m_month;
    copy->m_day = m_day;
    copy->m_hour = m_hour;
    copy->m_minute = m_minute;
    copy->m_second = m_second;
    copy->m_nanosecond = m_nanosecond;
    copy->m_week = m_week;
    copy->m_weekday = m_weekday;
    copy->m_weekdayOrdinal = m_weekdayOrdinal;
    copy->m_quarter = m_quarter;
    copy->m_weekOfMonth = m_weekOfMonth;
    copy->m_weekOfYear = m_weekOfYear;
    copy->m_yearForWeekOfYear = m_yearForWeekOfYear;
    copy->m_leapMonth = m_leapMonth;
    copy->m_isLeapMonthSet = m_isLeapMonthSet;
    copy->m_calendar = m_calendar;
    copy->m_timeZone = m_timeZone;
    return copy;
}
