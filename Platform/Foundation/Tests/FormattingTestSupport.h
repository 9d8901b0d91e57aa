// FormattingTestSupport.h: helpers of the formatting tests. Every test names
// its locale and time zone, so results do not depend on the machine.
#pragma once

#include <Testing/ScopedEnvironment.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimeZone.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace FormattingTest {

inline Ref<NSLocale> locale(const char* identifier)
{
    return NSLocale::localeWithLocaleIdentifier(ns(identifier));
}

inline Ref<NSTimeZone> zone(const char* name)
{
    return NSTimeZone::timeZoneWithName(ns(name));
}

// A UTC wall-clock time as a date.
inline Ref<NSDate> utc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&fields)) + second);
}

// The UTC wall-clock time of a date, "2014-03-09 10:00:00".
inline std::string utcText(const NSDate* date)
{
    if (!date)
        return "(nil)";
    std::string description = date->description()->utf8();
    return description.substr(0, description.size() - 6);
}

// The name of the NSException the body raises, or "" when it raises none.
template<class Body>
std::string raisedName(Body&& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return str(e.exception()->name());
    }
    return "";
}

using Testing::ScopedEnvironment;

// Puts the default time zone, the system time zone's cache and the current
// locale back when it goes.
struct ScopedZoneAndLocale {
    ~ScopedZoneAndLocale()
    {
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSTimeZone::resetSystemTimeZone();
        NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
    }
};

}
