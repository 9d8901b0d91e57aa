// NSDateFormatter.h: dates to text and back, with a pattern ("yyyy-MM-dd")
// or the locale's date and time styles, backed by ICU.
//
// A new formatter has the current locale, the default time zone and the
// locale's calendar of the moment it was made, no styles and an empty
// format (which renders every date as ""). Setting a style replaces the
// format with the locale's pattern for the styles; a pattern set with
// setDateFormat stays when the locale changes. Parsing must consume the
// whole string; fields the string does not give come from 1 January 2000,
// 00:00:00 in the formatter's time zone. Two-digit years fall in the century
// that starts in 1950. The user's 12/24-hour setting applies to the styles
// and templates of the user's own locale.
//
// A formatter may be used from several threads (its state is under a lock),
// but a change of its settings is seen by every later conversion.
#pragma once

#include <Foundation/NSFormatter.h>
#include <ObjC/Lock.h>

#include <memory>

class NSCalendar;
class NSDate;
class NSLocale;
class NSTimeZone;

enum NSDateFormatterStyle : NSUInteger {
    NSDateFormatterNoStyle = 0,
    NSDateFormatterShortStyle = 1,
    NSDateFormatterMediumStyle = 2,
    NSDateFormatterLongStyle = 3,
    NSDateFormatterFullStyle = 4,
};

class NSDateFormatter : public NSFormatter {
    OBJC_CLASS(NSDateFormatter, NSFormatter)
public:
    NSDateFormatter();
    ~NSDateFormatter() override;

    // The locale's best pattern for a template of fields ("MMMMd" gives
    // "MMMM d" in en_US and "d. MMMM" in de_DE; "jjmm" gives the locale's
    // hour cycle). Literal text in the template is ignored. nil for a nil
    // template; a nil locale is the system (root) locale. `options` is
    // reserved (0).
    static Ref<NSString> dateFormatFromTemplate(NSString* dateTemplate, NSUInteger options, NSLocale* locale);

    Ref<NSString> dateFormat() const;
    void setDateFormat(NSString* format);
    NSDateFormatterStyle dateStyle() const;
    void setDateStyle(NSDateFormatterStyle style);
    NSDateFormatterStyle timeStyle() const;
    void setTimeStyle(NSDateFormatterStyle style);

    Ref<NSLocale> locale() const;
    // nil: the current locale of this moment.
    void setLocale(NSLocale* locale);
    Ref<NSTimeZone> timeZone() const;
    // nil: the default time zone of this moment.
    void setTimeZone(NSTimeZone* timeZone);
    // The locale's calendar unless one was set.
    Ref<NSCalendar> calendar() const;
    // nil: the locale's calendar.
    void setCalendar(NSCalendar* calendar);
    bool isLenient() const;
    void setLenient(bool lenient);

    // The day period names ("AM", "PM" in en_US); nil returns to the
    // locale's.
    Ref<NSString> AMSymbol() const;
    void setAMSymbol(NSString* symbol);
    Ref<NSString> PMSymbol() const;
    void setPMSymbol(NSString* symbol);

    // nil for a nil date.
    Ref<NSString> stringFromDate(const NSDate* date) const;
    // nil for a nil string or one that does not parse as a whole.
    Ref<NSDate> dateFromString(NSString* string) const;

    // Dates only.
    Ref<NSString> stringForObjectValue(NSObject* object) const override;
    bool getObjectValue(Ref<NSObject>* object, NSString* string, Ref<NSString>* errorDescription) const override;

    struct State;

private:
    void invalidateLocked() REQUIRES(m_lock);
    Ref<NSString> dateFormatLocked() const REQUIRES(m_lock);

    mutable Lock m_lock;
    const std::unique_ptr<State> m_state PT_GUARDED_BY(m_lock);
};
