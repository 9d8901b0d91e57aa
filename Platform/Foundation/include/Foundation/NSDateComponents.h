// NSDateComponents.h: the parts of a date (year, month, day, ...) or of a
// difference between dates, as a calendar gives or takes them. A component
// that was not set is NSDateComponentUndefined. Not thread-safe.
#pragma once

#include <Foundation/NSCalendar.h>

inline constexpr NSInteger NSDateComponentUndefined = NSIntegerMax;

class NSDateComponents : public NSObject {
    OBJC_CLASS(NSDateComponents, NSObject)
public:
    NSDateComponents() = default;
    ~NSDateComponents() override;

    NSInteger era() const { return m_era; }
    void setEra(NSInteger value) { m_era = value; }
    NSInteger year() const { return m_year; }
    void setYear(NSInteger value) { m_year = value; }
    NSInteger month() const { return m_month; }
    void setMonth(NSInteger value) { m_month = value; }
    NSInteger day() const { return m_day; }
    void setDay(NSInteger value) { m_day = value; }
    NSInteger hour() const { return m_hour; }
    void setHour(NSInteger value) { m_hour = value; }
    NSInteger minute() const { return m_minute; }
    void setMinute(NSInteger value) { m_minute = value; }
    NSInteger second() const { return m_second; }
    void setSecond(NSInteger value) { m_second = value; }
    NSInteger nanosecond() const { return m_nanosecond; }
    void setNanosecond(NSInteger value) { m_nanosecond = value; }
    // The older week component (NSWeekCalendarUnit).
    NSInteger week() const { return m_week; }
    void setWeek(NSInteger value) { m_week = value; }
    // 1 is Sunday.
    NSInteger weekday() const { return m_weekday; }
    void setWeekday(NSInteger value) { m_weekday = value; }
    NSInteger weekdayOrdinal() const { return m_weekdayOrdinal; }
    void setWeekdayOrdinal(NSInteger value) { m_weekdayOrdinal = value; }
    NSInteger quarter() const { return m_quarter; }
    void setQuarter(NSInteger value) { m_quarter = value; }
    NSInteger weekOfMonth() const { return m_weekOfMonth; }
    void setWeekOfMonth(NSInteger value) { m_weekOfMonth = value; }
    NSInteger weekOfYear() const { return m_weekOfYear; }
    void setWeekOfYear(NSInteger value) { m_weekOfYear = value; }
    NSInteger yearForWeekOfYear() const { return m_yearForWeekOfYear; }
    void setYearForWeekOfYear(NSInteger value) { m_yearForWeekOfYear = value; }
    bool isLeapMonth() const { return m_leapMonth; }
    void setLeapMonth(bool value)
    {
        m_leapMonth = value;
        m_isLeapMonthSet = true;
    }
    bool isLeapMonthSet() const { return m_isLeapMonthSet; }

    NSCalendar* calendar() const { return m_calendar; }
    void setCalendar(NSCalendar* calendar) { m_calendar = calendar; }
    NSTimeZone* timeZone() const { return m_timeZone; }
    void setTimeZone(NSTimeZone* timeZone) { m_timeZone = timeZone; }
    // The date of the components in their calendar; nil without a calendar.
    Ref<NSDate> date() const;

    // One component by its unit (a single unit bit); NSDateComponentUndefined
    // for other units.
    NSInteger valueForComponent(NSCalendarUnit unit) const;
    void setValueForComponent(NSInteger value, NSCalendarUnit unit);

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSDateComponents: 0x...>" and a line per set component.
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSDateComponents> copy() const { return static_ref_cast<NSDateComponents>(copyWithZone()); }

private:
    NSInteger* fieldForUnit(NSCalendarUnit unit);

    NSInteger m_era { NSDateComponentUndefined };
    NSInteger m_year { NSDateComponentUndefined };
    NSInteger m_month { NSDateComponentUndefined };
    NSInteger m_day { NSDateComponentUndefined };
    NSInteger m_hour { NSDateComponentUndefined };
    NSInteger m_minute { NSDateComponentUndefined };
    NSInteger m_second { NSDateComponentUndefined };
    NSInteger m_nanosecond { NSDateComponentUndefined };
    NSInteger m_week { NSDateComponentUndefined };
    NSInteger m_weekday { NSDateComponentUndefined };
    NSInteger m_weekdayOrdinal { NSDateComponentUndefined };
    NSInteger m_quarter { NSDateComponentUndefined };
    NSInteger m_weekOfMonth { NSDateComponentUndefined };
    NSInteger m_weekOfYear { NSDateComponentUndefined };
    NSInteger m_yearForWeekOfYear { NSDateComponentUndefined };
    bool m_leapMonth { false };
    bool m_isLeapMonthSet { false };
    Ref<NSCalendar> m_calendar;
    Ref<NSTimeZone> m_timeZone;
};
