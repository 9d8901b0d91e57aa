#include <HVBase/HVLanguageProperties.h>

#include <HVBase/HVUserDefaultsCache.h>

#include <CoreLocation/CLLocation.h>
#include <Foundation/NSLocale.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>

namespace {

Ref<NSLocale> L(const char* identifier)
{
    return NSLocale::localeWithLocaleIdentifier(NSString::stringWithUTF8String(identifier));
}

class HVShortNumberTest : public testing::Test {
protected:
    void TearDown() override { HVUserDefaultsCache::sharedUserDefaultsCache()->updateShouldShortenThousands(); }
};

} // namespace

TEST_F(HVShortNumberTest, ShortensCutsAndUsesTheLocale)
{
    HVUserDefaultsCache* defaults = HVUserDefaultsCache::sharedUserDefaultsCache();
    defaults->updateShouldShortenThousandsForLocale(L("en_US"));
    bool thousands = defaults->shouldShortenThousands();
    struct Case {
        int32_t number;
        const char* locale;
        const char* text;
    } cases[] = {
        { 0, "en_US", "0" },
        { 999, "en_US", "999" },
        { 12399, "en_US", thousands ? "12.3K" : "12399" },
        { 999999, "en_US", thousands ? "999.9K" : "999999" },
        { 1250000, "en_US", "1.2M" },
        { 2000000, "en_US", "2M" },
        { 1250000, "de_DE", "1,2M" },
        { 2147483647, "en_US", "2.1B" },
        { 12345, "ja_JP", "1.2 ten-thousand" },
        { 123456789, "ja_JP", "1.2 hundred-million" },
        { 100000, "ko_KR", "10 ten-thousand" },
        { 5000, "zh_CN", "5000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + c.locale);
        EXPECT_EQ(str(HVLocalizedShortNumberStringForLocale(c.number, L(c.locale))), c.text);
        // Answered again from the cache.
        EXPECT_EQ(str(HVLocalizedShortNumberStringForLocale(c.number, L(c.locale))), c.text);
    }

    defaults->updateShouldShortenThousandsForLocale(L("fr_FR"));
    EXPECT_EQ(str(HVLocalizedShortNumberStringForLocale(1000, L("fr_FR"))), "1000");
}

TEST(HVDistance, UnitsRoundingAndStyles)
{
    struct Case {
        const char* locale;
        double meters;
        NSInteger style;
        const char* text;
    } cases[] = {
        { "fr_FR", 999, 0, "1000 m" },
        { "fr_FR", 44, 0, "40 m" },
        { "fr_FR", 45, 0, "50 m" },
        { "fr_FR", 1000, 0, "1.0 km" },
        { "fr_FR", 99949, 0, "99.9 km" },
        { "fr_FR", 150000, 0, "150 km" },
        { "fr_FR", 150000, 1, "150 kilometers away" },
        { "fr_FR", 20, 1, "20 meters away" },
        { "en_US", 304, 0, "1000 ft" },
        { "en_US", 304.8, 0, "0.2 mi" },
        { "en_US", 100, 1, "330 feet away" },
        { "en_US", 200000, 2, "124 mi" },
        { "en_US", 16093.4, 1, "10.0 miles away" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.meters));
        EXPECT_EQ(str(HVLocalizedDistanceStringForLocale(L(c.locale), c.meters, c.style)), c.text);
    }
}

TEST(HVDistance, BetweenLocations)
{
    Ref<CLLocation> origin = make<CLLocation>(0, 0);
    struct Case {
        const char* locale;
        double longitude;
        NSInteger style;
        const char* text;
    } cases[] = {
        // One degree of the equator is 111,319.5 m on the ellipsoid.
        { "fr_FR", 1, 0, "111 km" },
        { "en_US", 1, 0, "69.2 mi" },
        { "fr_FR", 0.005, 1, "560 meters away" },
        { "en_US", 0.002, 0, "730 ft" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.longitude));
        Ref<CLLocation> other = make<CLLocation>(0, c.longitude);
        EXPECT_EQ(str(HVLocalizedDistanceBetweenLocationsForLocale(L(c.locale), origin.get(), other.get(), c.style)), c.text);
    }
    EXPECT_FALSE(HVLocalizedDistanceBetweenLocationsForLocale(L("fr_FR"), origin.get(), nullptr, 0));
    EXPECT_FALSE(HVLocalizedDistanceBetweenLocations(nullptr, origin.get(), 0));
    EXPECT_EQ(str(HVLocalizedDistanceBetweenLocations(origin.get(), origin.get(), 0)), str(HVLocalizedDistanceString(0, 0)));
}

TEST(HVRatingCount, StylesAndShortening)
{
    EXPECT_EQ(str(HVLocalizedRatingCountString(1, 0)), "1");
    EXPECT_EQ(str(HVLocalizedRatingCountString(1, 1)), "1 rating");
    EXPECT_EQ(str(HVLocalizedRatingCountString(0, 1)), "0 ratings");
    EXPECT_EQ(str(HVLocalizedRatingCountString(123456, 2)), "123456 ratings");
    EXPECT_EQ(str(HVLocalizedRatingCountString(100000, 1)), str(HVLocalizedShortNumberString(100000)) + " ratings");
    EXPECT_EQ(str(HVLocalizedRatingCountString(100000, 0)), str(HVLocalizedShortNumberString(100000)));

    // Below the shortening limit the count is grouped, never shortened.
    std::string grouped = str(HVLocalizedRatingCountString(99999, 0));
    EXPECT_EQ(grouped.substr(0, 2), "99");
    EXPECT_EQ(grouped.substr(grouped.size() - 3), "999");
    EXPECT_EQ(str(HVLocalizedRatingCountString(99999, 1)), grouped + " ratings");
}
