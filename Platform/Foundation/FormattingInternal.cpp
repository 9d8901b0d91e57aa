// FormattingInternal.cpp
#include "FormattingInternal.h"

#include <Foundation/NSLocale.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>

namespace formatting {

icu::Locale icuLocale(const NSLocale* locale, const std::string& calendarIdentifier)
{
    icu::Locale result(locale ? locale->icuLocaleIdentifier().c_str() : "");
    if (!calendarIdentifier.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        result.setKeywordValue("calendar", calendarIdentifier.c_str(), status);
    }
    return result;
}

bool isUserLocale(const NSLocale* locale)
{
    return locale && (locale == NSLocale::autoupdatingCurrentLocale().get() || locale == NSLocale::currentLocale().get());
}

static bool userDefaultIsSet(NSString* key)
{
    auto* number = dyn_cast<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(key).get());
    return number && number->boolValue();
}

HourCycle userHourCycle()
{
    if (userDefaultIsSet(NSSTR("AppleICUForce24HourTime")))
        return HourCycle::Force24;
    if (userDefaultIsSet(NSSTR("AppleICUForce12HourTime")))
        return HourCycle::Force12;
    return HourCycle::Locale;
}

static bool isTimeField(UChar c)
{
    return c == 'h' || c == 'H' || c == 'k' || c == 'K' || c == 'm' || c == 's' || c == 'S';
}

static bool isDayPeriodField(UChar c)
{
    return c == 'a' || c == 'b' || c == 'B';
}

icu::UnicodeString applyHourCycle(const icu::UnicodeString& pattern, HourCycle cycle)
{
    if (cycle == HourCycle::Locale)
        return pattern;
    icu::UnicodeString result;
    bool quoted = false;
    bool hasDayPeriod = false;
    int32_t endOfTime = -1;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        UChar c = pattern.charAt(i);
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c == '\'') {
            result.append(c);
            continue;
        }
        if (cycle == HourCycle::Force24 && isDayPeriodField(c)) {
            // Drop the day period with the blank that joined it to the time.
            if (result.length() && (result.charAt(result.length() - 1) == ' ' || result.charAt(result.length() - 1) == 0x00A0))
                result.truncate(result.length() - 1);
            else if (i + 1 < pattern.length() && pattern.charAt(i + 1) == ' ' && !isDayPeriodField(pattern.charAt(i + 1)))
                ++i;
            continue;
        }
        if (isDayPeriodField(c))
            hasDayPeriod = true;
        bool isHour = c == 'h' || c == 'H' || c == 'k' || c == 'K';
        if (isHour) {
            // A run of hour letters becomes the other cycle's hour: two-digit
            // on the 24-hour clock, as the system clock shows it.
            while (i + 1 < pattern.length() && pattern.charAt(i + 1) == c)
                ++i;
            result.append(cycle == HourCycle::Force24 ? icu::UnicodeString(u"HH") : icu::UnicodeString(u"h"));
        } else
            result.append(c);
        if (isTimeField(c))
            endOfTime = result.length();
    }
    if (cycle == HourCycle::Force12 && !hasDayPeriod && endOfTime >= 0)
        result.insert(endOfTime, icu::UnicodeString(u" a"));
    return result;
}

void normalizePatternSpaces(icu::UnicodeString& pattern)
{
    pattern.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(static_cast<UChar>(' ')));
}

}
