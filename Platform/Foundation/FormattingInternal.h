// FormattingInternal.h: conversions shared by the classes over ICU (time
// zones, calendars, formatters, regular expressions). Private to Foundation.
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSString.h>

#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

class NSLocale;

namespace formatting {

// ICU counts milliseconds since 1970.
inline UDate udateFromDate(const NSDate* date)
{
    return (date->timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * 1000.0;
}

inline Ref<NSDate> dateFromUDate(UDate milliseconds)
{
    return NSDate::dateWithTimeIntervalSinceReferenceDate(milliseconds / 1000.0 - NSTimeIntervalSince1970);
}

// A read-only alias of the string's characters: valid while the string
// lives and is not changed.
inline icu::UnicodeString aliasString(const NSString* string)
{
    const std::u16string& characters = string->characters();
    return icu::UnicodeString(false, characters.data(), static_cast<int32_t>(characters.size()));
}

inline Ref<NSString> nsString(const icu::UnicodeString& string)
{
    return NSString::stringWithCharacters(reinterpret_cast<const unichar*>(string.getBuffer()), static_cast<NSUInteger>(string.length()));
}

// The ICU locale of an NSLocale (nil: the root locale), with the calendar
// keyword set when `calendarIdentifier` is not empty.
icu::Locale icuLocale(const NSLocale* locale, const std::string& calendarIdentifier = std::string());

// Whether the locale is the user's own (the current or the auto-updating
// current locale), to which the user's 12/24-hour setting applies.
bool isUserLocale(const NSLocale* locale);

// The user's 12/24-hour setting: the user defaults "AppleICUForce24HourTime"
// and "AppleICUForce12HourTime" (24 wins when both are set).
enum class HourCycle { Locale, Force12, Force24 };
HourCycle userHourCycle();

// A pattern from the locale's data with the user's hour cycle applied
// (hours converted, the day period removed or added).
icu::UnicodeString applyHourCycle(const icu::UnicodeString& pattern, HourCycle cycle);

// ICU's data separates times and day periods with U+202F; the platform's
// patterns use a plain space there.
void normalizePatternSpaces(icu::UnicodeString& pattern);

}
