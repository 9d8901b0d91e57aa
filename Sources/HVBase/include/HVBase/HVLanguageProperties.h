// HVLanguageProperties.h: tables of language codes with special number
// handling. Any thread.
#pragma once

#include <Foundation/NSObjCRuntime.h>
#include <ObjC/NSObject.h>

#include <cstdint>

class NSDictionary;

class HVLanguageProperties : public NSObject {
    OBJC_CLASS(HVLanguageProperties, NSObject)
public:
    // Languages in which thousands are not shortened: code -> YES.
    static Ref<NSDictionary> numberSummarizeBlacklistLanguages();
    // Languages that group large numbers by ten thousands: code -> YES.
    static Ref<NSDictionary> cjkLangs();
};

class CLLocation;
class NSLocale;
class NSString;

// Counts shortened for display ("12.3K", "1.2M"), cut rather than rounded,
// in ten-thousands for the CJK languages. Thousands are shortened only
// when HVUserDefaultsCache allows it. Cached; any thread.
Ref<NSString> HVLocalizedShortNumberString(int32_t number);
Ref<NSString> HVLocalizedShortNumberStringForLocale(int32_t number, NSLocale* locale);

// A distance in meters as "%@ km"-style text in the locale's units; style
// 1 gives the accessibility phrase ("%@ kilometers away").
Ref<NSString> HVLocalizedDistanceString(double meters, NSInteger style);
Ref<NSString> HVLocalizedDistanceStringForLocale(NSLocale* locale, double meters, NSInteger style);

// The distance from otherLocation to location, as above; nil when either
// is missing.
Ref<NSString> HVLocalizedDistanceBetweenLocations(CLLocation* location, CLLocation* otherLocation, NSInteger style);
Ref<NSString> HVLocalizedDistanceBetweenLocationsForLocale(NSLocale* locale, CLLocation* location, CLLocation* otherLocation, NSInteger style);

// A count of ratings: style 0 the number alone, style 1 and up with the
// "1 rating" / "%@ ratings" label. Style 2 and up give plain digits; lower
// styles shorten counts above 99,999 and group the others.
Ref<NSString> HVLocalizedRatingCountString(NSUInteger count, NSInteger style);
