// NSDateFormatter.cpp
#include <Foundation/NSDateFormatter.h>

#include "FormattingInternal.h"

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSTimeZone.h>

#include <map>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

OBJC_REGISTER_CLASS(NSDateFormatter)

struct NSDateFormatter::State {
    Ref<NSString> customFormat; // nil while the styles give the format
    NSDateFormatterStyle dateStyle { NSDateFormatterNoStyle };
    NSDateFormatterStyle timeStyle { NSDateFormatterNoStyle };
    Ref<NSLocale> locale;
    Ref<NSTimeZone> timeZone;
    Ref<NSCalendar> calendar; // nil: the locale's
    bool isLenient { false };
    Ref<NSString> amSymbol;
    Ref<NSString> pmSymbol;

    // Built from the settings above on first use after a change.
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    Ref<NSString> formatterPattern; // the pattern `formatter` has
    Ref<NSString> styleFormat; // the styles' pattern for the locale, once asked
};

namespace {

// 1950-01-01 00:00:00 UTC, where two-digit years start.
constexpr UDate kTwoDigitYearStart = -631152000000.0;

icu::DateFormat::EStyle icuStyle(NSDateFormatterStyle style)
{
    switch (style) {
    case NSDateFormatterNoStyle:
        return icu::DateFormat::kNone;
    case NSDateFormatterShortStyle:
        return icu::DateFormat::kShort;
    case NSDateFormatterMediumStyle:
        return icu::DateFormat::kMedium;
    case NSDateFormatterLongStyle:
        return icu::DateFormat::kLong;
    case NSDateFormatterFullStyle:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

formatting::HourCycle hourCycleForLocale(const NSLocale* locale)
{
    return formatting::isUserLocale(locale) ? formatting::userHourCycle() : formatting::HourCycle::Locale;
}

Ref<NSString> patternForStyles(NSDateFormatterStyle dateStyle, NSDateFormatterStyle timeStyle, NSLocale* locale, const icu::Locale& icuLocale)
{
    if (dateStyle == NSDateFormatterNoStyle && timeStyle == NSDateFormatterNoStyle)
        return NSString::string();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
    // ICU's own class test (its factories make no subclasses of it).
    if (!format || format->getDynamicClassID() != icu::SimpleDateFormat::getStaticClassID())
        return NSString::string();
    auto* simple = static_cast<icu::SimpleDateFormat*>(format.get());
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    formatting::normalizePatternSpaces(pattern);
    return formatting::nsString(formatting::applyHourCycle(pattern, hourCycleForLocale(locale)));
}

icu::UnicodeString symbolOrEmpty(const NSString* string)
{
    return string ? formatting::aliasString(string) : icu::UnicodeString();
}

// Pattern generators are costly to make: one per locale, kept. ICU's
// generator is not thread-safe, so it is used under the cache's lock.
template<class Body>
auto withPatternGenerator(const icu::Locale& locale, Body&& body)
{
    static Lock* const lock = new Lock;
    static auto* const generators = new std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>>;
    Locker locker { *lock };
    std::unique_ptr<icu::DateTimePatternGenerator>& generator = (*generators)[locale.getName()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            generator.reset();
    }
    return body(generator.get());
}

}

NSDateFormatter::NSDateFormatter()
    : m_state(std::make_unique<State>())
{
    m_state->locale = NSLocale::currentLocale();
    m_state->timeZone = NSTimeZone::defaultTimeZone();
}

NSDateFormatter::~NSDateFormatter() = default;

Ref<NSString> NSDateFormatter::dateFormatFromTemplate(NSString* dateTemplate, NSUInteger, NSLocale* locale)
{
    if (!dateTemplate)
        return nullptr;
    icu::UnicodeString fields = formatting::aliasString(dateTemplate);
    // The user's hour cycle turns the locale's hour ("j") into h or H.
    formatting::HourCycle cycle = hourCycleForLocale(locale);
    if (cycle != formatting::HourCycle::Locale)
        fields.findAndReplace(icu::UnicodeString(u"j"), icu::UnicodeString(cycle == formatting::HourCycle::Force24 ? u"H" : u"h"));
    icu::Locale icuLocale = formatting::icuLocale(locale);
    return withPatternGenerator(icuLocale, [&](icu::DateTimePatternGenerator* generator) -> Ref<NSString> {
        if (!generator)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString skeleton = icu::DateTimePatternGenerator::staticGetSkeleton(fields, status);
        icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
        if (U_FAILURE(status))
            return nullptr;
        formatting::normalizePatternSpaces(pattern);
        return formatting::nsString(pattern);
    });
}

void NSDateFormatter::invalidateLocked()
{
    m_state->formatter.reset();
    m_state->styleFormat = nullptr;
}

Ref<NSString> NSDateFormatter::dateFormatLocked() const
{
    State& state = *m_state;
    if (state.customFormat)
        return state.customFormat;
    if (!state.styleFormat) {
        std::string calendar = state.calendar ? state.calendar->calendarIdentifier()->utf8() : std::string();
        state.styleFormat = patternForStyles(state.dateStyle, state.timeStyle, state.locale, formatting::icuLocale(state.locale, calendar));
    }
    return state.styleFormat;
}

Ref<NSString> NSDateFormatter::dateFormat() const
{
    Locker locker { m_lock };
    return dateFormatLocked();
}

void NSDateFormatter::setDateFormat(NSString* format)
{
    Locker locker { m_lock };
    // The formatter stays: callers that set a pattern per conversion get it
    // applied to the one they have.
    m_state->customFormat = format ? Ref<NSString>(format->copy()) : NSString::string();
}

NSDateFormatterStyle NSDateFormatter::dateStyle() const
{
    Locker locker { m_lock };
    return m_state->dateStyle;
}

void NSDateFormatter::setDateStyle(NSDateFormatterStyle style)
{
    Locker locker { m_lock };
    m_state->dateStyle = style;
    m_state->customFormat = nullptr;
    invalidateLocked();
}

NSDateFormatterStyle NSDateFormatter::timeStyle() const
{
    Locker locker { m_lock };
    return m_state->timeStyle;
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style)
{
    Locker locker { m_lock };
    m_state->timeStyle = style;
    m_state->customFormat = nullptr;
    invalidateLocked();
}

Ref<NSLocale> NSDateFormatter::locale() const
{
    Locker locker { m_lock };
    return m_state->locale;
}

void NSDateFormatter::setLocale(NSLocale* locale)
{
    Ref<NSLocale> value = locale ? Ref<NSLocale>(locale) : NSLocale::currentLocale();
    Locker locker { m_lock };
    m_state->locale = value;
    invalidateLocked();
}

Ref<NSTimeZone> NSDateFormatter::timeZone() const
{
    Locker locker { m_lock };
    return m_state->timeZone;
}

void NSDateFormatter::setTimeZone(NSTimeZone* timeZone)
{
    Ref<NSTimeZone> value = timeZone ? Ref<NSTimeZone>(timeZone) : NSTimeZone::defaultTimeZone();
    Locker locker { m_lock };
    m_state->timeZone = value;
    invalidateLocked();
}

Ref<NSCalendar> NSDateFormatter::calendar() const
{
    Locker locker { m_lock };
    if (m_state->calendar)
        return m_state->calendar;
    Ref<NSString> identifier = NSCalendarIdentifierGregorian;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> localeCalendar(icu::Calendar::createInstance(formatting::icuLocale(m_state->locale), status));
    if (U_SUCCESS(status) && localeCalendar)
        identifier = NSString::stringWithUTF8String(localeCalendar->getType());
    Ref<NSCalendar> calendar = NSCalendar::calendarWithIdentifier(identifier);
    if (!calendar)
        calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
    calendar->setLocale(m_state->locale);
    calendar->setTimeZone(m_state->timeZone);
    return calendar;
}

void NSDateFormatter::setCalendar(NSCalendar* calendar)
{
    Ref<NSCalendar> value = calendar ? calendar->copy() : nullptr;
    Locker locker { m_lock };
    m_state->calendar = value;
    invalidateLocked();
}

bool NSDateFormatter::isLenient() const
{
    Locker locker { m_lock };
    return m_state->isLenient;
}

void NSDateFormatter::setLenient(bool lenient)
{
    Locker locker { m_lock };
    m_state->isLenient = lenient;
    invalidateLocked();
}

Ref<NSString> NSDateFormatter::AMSymbol() const
{
    Locker locker { m_lock };
    if (m_state->amSymbol)
        return m_state->amSymbol;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(formatting::icuLocale(m_state->locale), status);
    int32_t count = 0;
    const icu::UnicodeString* strings = symbols.getAmPmStrings(count);
    return count > 0 ? formatting::nsString(strings[0]) : nullptr;
}

void NSDateFormatter::setAMSymbol(NSString* symbol)
{
    Ref<NSString> value = symbol ? Ref<NSString>(symbol->copy()) : nullptr;
    Locker locker { m_lock };
    m_state->amSymbol = value;
    invalidateLocked();
}

Ref<NSString> NSDateFormatter::PMSymbol() const
{
    Locker locker { m_lock };
    if (m_state->pmSymbol)
        return m_state->pmSymbol;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(formatting::icuLocale(m_state->locale), status);
    int32_t count = 0;
    const icu::UnicodeString* strings = symbols.getAmPmStrings(count);
    return count > 1 ? formatting::nsString(strings[1]) : nullptr;
}

void NSDateFormatter::setPMSymbol(NSString* symbol)
{
    Ref<NSString> value = symbol ? Ref<NSString>(symbol->copy()) : nullptr;
    Locker locker { m_lock };
    m_state->pmSymbol = value;
    invalidateLocked();
}

// The ICU formatter for the settings, built once after each change.
static icu::SimpleDateFormat* formatterLocked(NSDateFormatter::State& state, Ref<NSString> pattern)
{
    if (state.formatter) {
        if (!state.formatterPattern->isEqualToString(pattern)) {
            state.formatter->applyPattern(formatting::aliasString(pattern));
            state.formatterPattern = pattern;
        }
        return state.formatter.get();
    }
    std::string calendarIdentifier = state.calendar ? state.calendar->calendarIdentifier()->utf8() : std::string();
    icu::Locale locale = formatting::icuLocale(state.locale, calendarIdentifier);
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(formatting::aliasString(pattern), locale, status);
    if (U_FAILURE(status)) {
        // A pattern ICU rejects (an unknown letter) renders nothing.
        status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), locale, status);
    }
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(state.timeZone->icuTimeZoneIdentifier())));
    if (state.calendar) {
        std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(state.calendar->firstWeekday()));
        calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(state.calendar->minimumDaysInFirstWeek()));
        formatter->adoptCalendar(calendar.release());
    }
    formatter->setLenient(state.isLenient);
    formatter->set2DigitYearStart(kTwoDigitYearStart, status);
    if (state.amSymbol || state.pmSymbol) {
        auto symbols = std::make_unique<icu::DateFormatSymbols>(*formatter->getDateFormatSymbols());
        int32_t count = 0;
        const icu::UnicodeString* names = symbols->getAmPmStrings(count);
        icu::UnicodeString periods[2] = { count > 0 ? names[0] : icu::UnicodeString(), count > 1 ? names[1] : icu::UnicodeString() };
        if (state.amSymbol)
            periods[0] = symbolOrEmpty(state.amSymbol);
        if (state.pmSymbol)
            periods[1] = symbolOrEmpty(state.pmSymbol);
        symbols->setAmPmStrings(periods, 2);
        formatter->adoptDateFormatSymbols(symbols.release());
    }
    state.formatter = std::move(formatter);
    state.formatterPattern = pattern;
    return state.formatter.get();
}

Ref<NSString> NSDateFormatter::stringFromDate(const NSDate* date) const
{
    if (!date)
        return nullptr;
    Locker locker { m_lock };
    icu::SimpleDateFormat* formatter = formatterLocked(*m_state, dateFormatLocked());
    icu::UnicodeString text;
    formatter->format(formatting::udateFromDate(date), text);
    return formatting::nsString(text);
}

Ref<NSDate> NSDateFormatter::dateFromString(NSString* string) const
{
    if (!string || !string->length())
        return nullptr;
    Locker locker { m_lock };
    icu::SimpleDateFormat* formatter = formatterLocked(*m_state, dateFormatLocked());
    std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, 2000);
    icu::UnicodeString text = formatting::aliasString(string);
    icu::ParsePosition position(0);
    formatter->parse(text, *calendar, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UDate time = calendar->getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    return formatting::dateFromUDate(time);
}

Ref<NSString> NSDateFormatter::stringForObjectValue(NSObject* object) const
{
    auto* date = dyn_cast<NSDate>(object);
    return date ? stringFromDate(date) : nullptr;
}

bool NSDateFormatter::getObjectValue(Ref<NSObject>* object, NSString* string, Ref<NSString>* errorDescription) const
{
    Ref<NSDate> date = dateFromString(string);
    if (object)
        *object = date;
    if (!date && errorDescription)
        *errorDescription = NSSTR("Error");
    return date;
}
