// NSTimeZone.cpp
#include <Foundation/NSTimeZone.h>

#include "FormattingInternal.h"

#include <Foundation/NSDate.h>
#include <Foundation/NSNotificationCenter.h>
#include <ObjC/Lock.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <unicode/simpletz.h>
#include <unicode/timezone.h>

NSString* const NSSystemTimeZoneDidChangeNotification = NSString::constantString("NSSystemTimeZoneDidChangeNotification");

OBJC_REGISTER_CLASS(NSTimeZone)

struct NSTimeZone::ICUZone {
    std::unique_ptr<icu::TimeZone> zone;
    std::string identifier;
    bool isFixedOffset { false };
};

namespace {

constexpr NSInteger kMaximumOffset = 18 * 3600;

Lock zoneLock;
Ref<NSTimeZone> cachedSystemZone GUARDED_BY(zoneLock);
Ref<NSTimeZone> defaultZoneOverride GUARDED_BY(zoneLock);

Ref<NSString> fixedOffsetName(NSInteger seconds)
{
    if (!seconds)
        return NSSTR("GMT");
    NSInteger magnitude = seconds < 0 ? -seconds : seconds;
    return NSString::stringWithFormat("GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

Ref<NSTimeZone> makeZone(NSString* name)
{
    if (!name || !name->length())
        return nullptr;
    icu::UnicodeString canonical;
    UBool isSystemIdentifier = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(formatting::aliasString(name), canonical, isSystemIdentifier, status);
    if (U_FAILURE(status) || canonical.isEmpty())
        return nullptr;
    auto zone = std::make_unique<NSTimeZone::ICUZone>();
    zone->zone.reset(icu::TimeZone::createTimeZone(canonical));
    if (!zone->zone || *zone->zone == icu::TimeZone::getUnknown())
        return nullptr;
    if (!isSystemIdentifier) {
        // A custom "GMT+hh:mm" offset.
        int32_t offset = zone->zone->getRawOffset() / 1000;
        if (offset > kMaximumOffset || offset < -kMaximumOffset)
            return nullptr;
        zone->isFixedOffset = true;
    }
    canonical.toUTF8String(zone->identifier);
    return make<NSTimeZone>(Ref<NSString>(name->copy()), std::move(zone));
}

// The tz name at the end of a path into a zoneinfo directory.
std::string zoneNameFromPath(const std::string& path)
{
    static const std::string marker = "zoneinfo/";
    size_t at = path.rfind(marker);
    return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

std::string readSystemZoneName()
{
    if (const char* tz = std::getenv("TZ")) {
        std::string value = tz;
        if (!value.empty() && value[0] == ':')
            value.erase(0, 1);
        if (!value.empty() && value[0] == '/')
            value = zoneNameFromPath(value);
        // An empty TZ means UTC, as for the C library.
        return value.empty() ? std::string("UTC") : value;
    }
    char target[4096];
    ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        std::string name = zoneNameFromPath(std::string(target, static_cast<size_t>(length)));
        if (!name.empty())
            return name;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name)) {
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
            name.pop_back();
        return name;
    }
    return std::string();
}

Ref<NSTimeZone> readSystemZone()
{
    Ref<NSTimeZone> zone = makeZone(NSString::stringWithUTF8String(readSystemZoneName()));
    return zone ? zone : NSTimeZone::timeZoneForSecondsFromGMT(0);
}

}

NSTimeZone::NSTimeZone(Ref<NSString> name, std::unique_ptr<ICUZone> zone)
    : m_name(std::move(name))
    , m_zone(std::move(zone))
{
}

NSTimeZone::NSTimeZone(LocalTag)
    : m_isLocal(true)
{
}

NSTimeZone::~NSTimeZone() = default;

Ref<NSTimeZone> NSTimeZone::timeZoneWithName(NSString* name)
{
    return makeZone(name);
}

Ref<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds)
{
    if (seconds > kMaximumOffset || seconds < -kMaximumOffset)
        return nullptr;
    Ref<NSString> name = fixedOffsetName(seconds);
    auto zone = std::make_unique<ICUZone>();
    zone->identifier = name->utf8();
    zone->zone = std::make_unique<icu::SimpleTimeZone>(seconds * 1000, formatting::aliasString(name));
    zone->isFixedOffset = true;
    return make<NSTimeZone>(name, std::move(zone));
}

Ref<NSTimeZone> NSTimeZone::systemTimeZone()
{
    {
        Locker locker { zoneLock };
        if (cachedSystemZone)
            return cachedSystemZone;
    }
    Ref<NSTimeZone> zone = readSystemZone();
    Locker locker { zoneLock };
    if (!cachedSystemZone)
        cachedSystemZone = zone;
    return cachedSystemZone;
}

void NSTimeZone::resetSystemTimeZone()
{
    Ref<NSTimeZone> previous;
    {
        Locker locker { zoneLock };
        previous = std::exchange(cachedSystemZone, nullptr);
    }
    if (previous && !previous->isEqualToTimeZone(systemTimeZone()))
        NSNotificationCenter::defaultCenter()->postNotificationName(NSSystemTimeZoneDidChangeNotification, nullptr);
}

Ref<NSTimeZone> NSTimeZone::defaultTimeZone()
{
    {
        Locker locker { zoneLock };
        if (defaultZoneOverride)
            return defaultZoneOverride;
    }
    return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(NSTimeZone* timeZone)
{
    // The local time zone would answer for itself.
    Ref<NSTimeZone> zone = timeZone ? timeZone->resolved() : nullptr;
    Locker locker { zoneLock };
    defaultZoneOverride = zone;
}

Ref<NSTimeZone> NSTimeZone::localTimeZone()
{
    static NSTimeZone* const zone = new NSTimeZone(LocalTag {});
    return zone;
}

Ref<NSTimeZone> NSTimeZone::resolved() const
{
    if (m_isLocal)
        return defaultTimeZone();
    return Ref<NSTimeZone>(const_cast<NSTimeZone*>(this));
}

Ref<NSString> NSTimeZone::name() const
{
    if (m_isLocal)
        return resolved()->name();
    return m_name;
}

Ref<NSString> NSTimeZone::abbreviation() const
{
    return abbreviationForDate(NSDate::date());
}

Ref<NSString> NSTimeZone::abbreviationForDate(const NSDate* date) const
{
    if (m_isLocal)
        return resolved()->abbreviationForDate(date);
    if (m_zone->isFixedOffset)
        return m_name;
    icu::UnicodeString text;
    m_zone->zone->getDisplayName(isDaylightSavingTimeForDate(date), icu::TimeZone::SHORT, icu::Locale("en_US"), text);
    return formatting::nsString(text);
}

NSInteger NSTimeZone::secondsFromGMT() const
{
    return secondsFromGMTForDate(NSDate::date());
}

NSInteger NSTimeZone::secondsFromGMTForDate(const NSDate* date) const
{
    if (m_isLocal)
        return resolved()->secondsFromGMTForDate(date);
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_zone->zone->getOffset(date ? formatting::udateFromDate(date) : 0, false, raw, daylight, status);
    return U_SUCCESS(status) ? (raw + daylight) / 1000 : 0;
}

bool NSTimeZone::isDaylightSavingTime() const
{
    return isDaylightSavingTimeForDate(NSDate::date());
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate* date) const
{
    if (m_isLocal)
        return resolved()->isDaylightSavingTimeForDate(date);
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_zone->zone->getOffset(date ? formatting::udateFromDate(date) : 0, false, raw, daylight, status);
    return U_SUCCESS(status) && daylight;
}

bool NSTimeZone::isEqualToTimeZone(const NSTimeZone* other) const
{
    if (!other)
        return false;
    Ref<NSTimeZone> self = resolved();
    Ref<NSTimeZone> that = other->resolved();
    return self == that || (self->m_name->isEqualToString(that->m_name) && self->m_zone->zone->hasSameRules(*that->m_zone->zone));
}

std::string NSTimeZone::icuTimeZoneIdentifier() const
{
    if (m_isLocal)
        return resolved()->icuTimeZoneIdentifier();
    return m_zone->identifier;
}

bool NSTimeZone::isEqual(const NSObject* other) const
{
    auto* zone = dyn_cast<NSTimeZone>(other);
    return zone && isEqualToTimeZone(zone);
}

NSUInteger NSTimeZone::hash() const
{
    return name()->hash();
}

Ref<NSString> NSTimeZone::description() const
{
    Ref<NSTimeZone> zone = resolved();
    Ref<NSDate> now = NSDate::date();
    Ref<NSString> text = NSString::stringWithFormat("%@ (%@) offset %d%s", zone->name(), zone->abbreviationForDate(now),
        zone->secondsFromGMTForDate(now), zone->isDaylightSavingTimeForDate(now) ? " (Daylight)" : "");
    if (m_isLocal)
        return NSString::stringWithFormat("Local Time Zone (%@)", text);
    return text;
}
