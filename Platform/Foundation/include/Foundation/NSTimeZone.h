// NSTimeZone.h: time zones (geopolitical regions from the tz database, or
// fixed offsets from GMT), backed by ICU.
//
// The system time zone comes from TZ (":Europe/Berlin" or "Europe/Berlin"),
// else the target of /etc/localtime, else /etc/timezone, else GMT; it is
// read once and kept until resetSystemTimeZone. The default time zone is the
// system time zone unless setDefaultTimeZone chose another.
//
// Immutable (the local time zone follows the default one); may be shared
// between threads.
#pragma once

#include <Foundation/NSString.h>

#include <memory>
#include <string>

class NSDate;
class NSLocale;

// Posted (object nil) by resetSystemTimeZone when the system time zone it
// reads differs from the one it had.
extern NSString* const NSSystemTimeZoneDidChangeNotification;

class NSTimeZone : public NSObject {
    OBJC_CLASS(NSTimeZone, NSObject)
public:
    ~NSTimeZone() override;

    // A zone of the tz database ("America/Los_Angeles", "US/Pacific",
    // "GMT", "UTC") or an offset written "GMT+0530" / "GMT-08:00"; nil for
    // other names. The name is kept as given.
    static Ref<NSTimeZone> timeZoneWithName(NSString* name);
    // A fixed offset named "GMT+0530" ("GMT" for 0); nil beyond 18 hours.
    static Ref<NSTimeZone> timeZoneForSecondsFromGMT(NSInteger seconds);

    static Ref<NSTimeZone> systemTimeZone();
    // Forgets the system time zone; the next systemTimeZone reads it again.
    static void resetSystemTimeZone();
    static Ref<NSTimeZone> defaultTimeZone();
    // nil returns to the system time zone.
    static void setDefaultTimeZone(NSTimeZone* timeZone);
    // A zone that always answers as the default time zone does at the time.
    static Ref<NSTimeZone> localTimeZone();

    Ref<NSString> name() const;
    // The short name at the date ("PST", "PDT", "GMT+5:30"), in English.
    Ref<NSString> abbreviation() const;
    Ref<NSString> abbreviationForDate(const NSDate* date) const;
    NSInteger secondsFromGMT() const;
    NSInteger secondsFromGMTForDate(const NSDate* date) const;
    bool isDaylightSavingTime() const;
    bool isDaylightSavingTimeForDate(const NSDate* date) const;

    bool isEqualToTimeZone(const NSTimeZone* other) const;

    // For ICU users inside the platform: the zone's ICU identifier.
    std::string icuTimeZoneIdentifier() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "America/Los_Angeles (PDT) offset -25200 (Daylight)"; the local time
    // zone wraps it in "Local Time Zone (...)".
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSTimeZone*>(this)); }

    struct ICUZone;
    NSTimeZone(Ref<NSString> name, std::unique_ptr<ICUZone> zone);

private:
    struct LocalTag { };
    explicit NSTimeZone(LocalTag);
    Ref<NSTimeZone> resolved() const;

    Ref<NSString> m_name;
    std::unique_ptr<ICUZone> m_zone;
    bool m_isLocal { false };
};
