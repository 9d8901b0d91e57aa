#include <HVBase/HVLanguageProperties.h>

#include <CoreLocation/CLLocation.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNumberFormatter.h>
#include <HVBase/HVCacheImpl.h>
#include <HVBase/HVCoreLocale.h>
#include <HVBase/HVUserDefaultsCache.h>
#include <ObjC/Lock.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

OBJC_REGISTER_CLASS(HVLanguageProperties)

static Ref<NSDictionary> yesForCodes(std::initializer_list<const char*> codes)
{
    Ref<NSMutableDictionary> table = NSMutableDictionary::dictionary();
    for (const char* code : codes)
        table->setObject(NSNumber::numberWithBool(true), NSString::constantString(code));
    return table;
}

Ref<NSDictionary> HVLanguageProperties::numberSummarizeBlacklistLanguages()
{
    static NSDictionary* const table = yesForCodes({ "es", "fr" }).leakRef();
    return Ref<NSDictionary>(table);
}

Ref<NSDictionary> HVLanguageProperties::cjkLangs()
{
    static NSDictionary* const table = yesForCodes({ "ja", "ko", "zh" }).leakRef();
    return Ref<NSDictionary>(table);
}

namespace {

using ShortNumberCache = HV::CacheImpl<HV::ShortStringCacheKey, Ref<NSString>, HV::ShortStringCacheKeyHasher, HV::EqualFunctor<HV::ShortStringCacheKey>,
    HV::CacheLRUStrategy<HV::ShortStringCacheKey, HV::ShortStringCacheKeyHasher, HV::EqualFunctor<HV::ShortStringCacheKey>>>;

Lock& shortNumberLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

ShortNumberCache& shortNumberCache() REQUIRES(shortNumberLock())
{
    static ShortNumberCache* const cache = [] {
        auto* made = new ShortNumberCache();
        made->maximumCost = 1000;
        made->compactionFactor = 0.2f;
        return made;
    }();
    return *cache;
}

Ref<NSString> localized(NSString* text, NSString* description, NSDictionary* localeComponents)
{
    return HVCoreLocaleLocalizedStringFromBundle(text, description, nullptr, nullptr, localeComponents);
}

Ref<NSString> shortNumberDigits(double x, NSLocale* locale)
{
    auto g = static_cast<long long>(x * 10);
    char buffer[64];
    if (g % 10 != 0)
        snprintf(buffer, sizeof buffer, "%.1f", double(g / 10) + double(g % 10) / 10.0);
    else
        snprintf(buffer, sizeof buffer, "%lld", g / 10);
    Ref<NSString> digits = NSString::stringWithUTF8String(buffer);
    Ref<NSObject> separatorObject = locale ? locale->objectForKey(NSLocaleDecimalSeparator) : nullptr;
    NSString* separator = dyn_cast<NSString>(separatorObject.get());
    if (separator && separator->length())
        digits = digits->stringByReplacingOccurrencesOfString(NSSTR("."), separator);
    return digits;
}

} // namespace

Ref<NSString> HVLocalizedShortNumberString(int32_t number)
{
    return HVLocalizedShortNumberStringForLocale(number, NSLocale::autoupdatingCurrentLocale());
}

Ref<NSString> HVLocalizedShortNumberStringForLocale(int32_t number, NSLocale* locale)
{
    Ref<NSString> identifier = locale ? locale->localeIdentifier() : nullptr;
    HV::ShortStringCacheKey key { number, identifier };
    {
        Locker locker { shortNumberLock() };
        if (auto hit = shortNumberCache().get(key, true))
            return *hit;
    }

    Ref<NSObject> languageObject = locale ? locale->objectForKey(NSLocaleLanguageCode) : nullptr;
    NSString* language = dyn_cast<NSString>(languageObject.get());
    double x = number;
    NSString* unit = nullptr;
    NSString* description = nullptr;
    if (language && HVLanguageProperties::cjkLangs()->objectForKey(language)) {
        if (number >= 100000000) {
            unit = NSSTR("%@ hundred-million");
            description = NSSTR("Shortened number whose value is larger than 100,000,000. Only used in languages that have a word for 'hundred million' but not for 'billion'. {name1}: a whole number or a fraction up to one decimal place (e.g. 17 or 17.1)");
            x /= 100000000.0;
        } else if (number >= 10000) {
            unit = NSSTR("%@ ten-thousand");
            description = NSSTR("Shortened number whose value is between 10,000 and 99,999,999. Only used for languages that have a word for 'ten thousand' but not for 'million'. {name1}: a whole number or a fraction up to one decimal place (e.g. 17 or 17.1)");
            x /= 10000.0;
        }
    } else if (number >= 1000000000) {
        unit = NSSTR("%@B");
        description = NSSTR("Shortened number whose value is larger than 1,000,000,000. B stands for 'billion'. {name1}: a whole number or a fraction up to one decimal place (e.g. 17 or 17.1)");
        x /= 1e9;
    } else if (number >= 1000000) {
        unit = NSSTR("%@M");
        description = NSSTR("Shortened number whose value is between 1,000,000 and 999,999,999. M stands for 'mega' or 'million'. {name1}: a whole number or a fraction up to one decimal place (e.g. 17 or 17.1)");
        x /= 1e6;
    } else if (number >= 1000 && HVUserDefaultsCache::sharedUserDefaultsCache()->shouldShortenThousands()) {
        unit = NSSTR("%@K");
        description = NSSTR("Shortened number whose value is between 1,000 and 999,999. K stands for 'thousand''. {name1}: a whole number or a fraction up to one decimal place (e.g. 17 or 17.1)");
        x /= 1000.0;
    }

    Ref<NSString> digits = shortNumberDigits(x, locale);
    Ref<NSString> text = digits;
    if (unit) {
        Ref<NSDictionary> components = language ? NSDictionary::dictionaryWithObject(language, NSLocaleLanguageCode) : nullptr;
        text = NSString::stringWithFormat(localized(unit, description, components), digits.get());
    }

    Locker locker { shortNumberLock() };
    shortNumberCache().set(key, text, 1);
    return text;
}

Ref<NSString> HVLocalizedDistanceString(double meters, NSInteger style)
{
    return HVLocalizedDistanceStringForLocale(NSLocale::currentLocale(), meters, style);
}

Ref<NSString> HVLocalizedDistanceStringForLocale(NSLocale* locale, double meters, NSInteger style)
{
    Ref<NSObject> metricObject = locale ? locale->objectForKey(NSLocaleUsesMetricSystem) : nullptr;
    NSNumber* metricNumber = dyn_cast<NSNumber>(metricObject.get());
    bool metric = metricNumber && metricNumber->boolValue();
    bool phrase = style == 1;
    double value;
    bool oneDecimal = false;
    NSString* label;
    NSString* description;
    if (metric && meters < 1000) {
        value = std::round(meters * 0.1) * 10;
        label = phrase ? NSSTR("%@ meters away") : NSSTR("%@ m");
        description = phrase ? NSSTR("Text for accessibility label where {name1} is the distance in meters from a place") : NSSTR("Distance label, {name1}: number of meters, for example 1 or 50");
    } else if (metric) {
        double km = meters * 0.001;
        oneDecimal = km < 100;
        value = oneDecimal ? km : std::round(km);
        label = phrase ? NSSTR("%@ kilometers away") : NSSTR("%@ km");
        description = phrase ? NSSTR("Text for accessibility label where {name1} is the distance in kilometers from a place") : NSSTR("Distance label, {name1}: number of kilometers, for example 1.0 or 2.1");
    } else if (meters < 304.8) {
        value = std::round(meters * 0.328084) * 10;
        label = phrase ? NSSTR("%@ feet away") : NSSTR("%@ ft");
        description = phrase ? NSSTR("Text for accessibility label where {name1} is the distance in feet from a place") : NSSTR("Distance label, {name1}: number of feet, for example 1 or 50");
    } else {
        double miles = meters * 0.000621371;
        oneDecimal = miles < 100;
        value = oneDecimal ? miles : std::round(miles);
        label = phrase ? NSSTR("%@ miles away") : NSSTR("%@ mi");
        description = phrase ? NSSTR("Text for accessibility label where {name1} is the distance in miles from a place") : NSSTR("Distance label, {name1}: number of miles, for example 1.0 or 2.1");
    }
    char buffer[64];
    snprintf(buffer, sizeof buffer, oneDecimal ? "%.1f" : "%.f", value);
    return NSString::stringWithFormat(localized(label, description, nullptr), NSString::stringWithUTF8String(buffer).get());
}

Ref<NSString> HVLocalizedDistanceBetweenLocations(CLLocation* location, CLLocation* otherLocation, NSInteger style)
{
    return HVLocalizedDistanceBetweenLocationsForLocale(NSLocale::currentLocale(), location, otherLocation, style);
}

Ref<NSString> HVLocalizedDistanceBetweenLocationsForLocale(NSLocale* locale, CLLocation* location, CLLocation* otherLocation, NSInteger style)
{
    if (!location || !otherLocation)
        return nullptr;
    return HVLocalizedDistanceStringForLocale(locale, otherLocation->distanceFromLocation(location), style);
}

Ref<NSString> HVLocalizedRatingCountString(NSUInteger count, NSInteger style)
{
    auto formatted = [count](NSNumberFormatterStyle numberStyle) {
        Ref<NSNumberFormatter> formatter = make<NSNumberFormatter>();
        formatter->setLocale(NSLocale::currentLocale());
        formatter->setNumberStyle(numberStyle);
        return formatter->stringFromNumber(NSNumber::numberWithUnsignedInt(count));
    };
    Ref<NSString> number;
    if (style > 1)
        number = formatted(NSNumberFormatterNoStyle);
    else if (count > 99999)
        number = HVLocalizedShortNumberString(int32_t(std::min<NSUInteger>(count, INT32_MAX)));
    else
        number = formatted(NSNumberFormatterDecimalStyle);
    if (style == 0)
        return number;
    if (count == 1)
        return localized(NSSTR("1 rating"), NSSTR("Label indicating an entity received one rating."), nullptr);
    return NSString::stringWithFormat(localized(NSSTR("%@ ratings"), NSSTR("Total number of ratings an entity received in a semi-abbreviated format."), nullptr), number.get());
}
