#include <HVBase/HVUserDefaultsCache.h>

#include <HVBase/HVLanguageProperties.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/RunLoopPump.h>
#include <UIKit/PlatformSettings.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

namespace {

void post(NSString* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr);
}

class HVUserDefaultsCacheTest : public testing::Test {
protected:
    void SetUp() override { m_cache = make<HVUserDefaultsCache>(); }

    Ref<HVUserDefaultsCache> m_cache;
};

} // namespace

TEST_F(HVUserDefaultsCacheTest, RefreshesAtMostOncePerForegroundPeriod)
{
    ASSERT_NE(NSCalendar::currentCalendar(), NSCalendar::currentCalendar()) << "each read must give a new calendar to see refreshes";
    Ref<NSCalendar> created = m_cache->currentCalendar();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(m_cache->currentCalendar(), created);

    // Creation used this period's refresh: the change is absorbed.
    post(NSUserDefaultsDidChangeNotification);
    EXPECT_EQ(m_cache->currentCalendar(), created);

    // A foreground entry alone does not refresh.
    post(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(m_cache->currentCalendar(), created);

    post(NSUserDefaultsDidChangeNotification);
    Ref<NSCalendar> refreshed = m_cache->currentCalendar();
    EXPECT_NE(refreshed, created);

    post(NSUserDefaultsDidChangeNotification);
    EXPECT_EQ(m_cache->currentCalendar(), refreshed);
    post(UIApplicationWillEnterForegroundNotification);
    post(NSUserDefaultsDidChangeNotification);
    EXPECT_NE(m_cache->currentCalendar(), refreshed);
}

TEST_F(HVUserDefaultsCacheTest, FirstNameReadLoadsTheAddressBookAndRefreshes)
{
    ScopedPlatformSettings settings;
    settings->addressBookSortOrdering = kABPersonSortByLastName;
    settings->addressBookCompositeNameFormat = kABPersonCompositeNameFormatLastNameFirst;
    Ref<HVUserDefaultsCache> cache = make<HVUserDefaultsCache>();
    Ref<NSCalendar> created = cache->currentCalendar();

    // No settings change, yet the first read refreshes everything.
    EXPECT_EQ(cache->nameFormat(), kABPersonCompositeNameFormatLastNameFirst);
    EXPECT_EQ(cache->sortOrder(), kABPersonSortByLastName);
    EXPECT_NE(cache->currentCalendar(), created);
}

TEST_F(HVUserDefaultsCacheTest, AddressBookValuesFollowTheRefreshRule)
{
    ScopedPlatformSettings settings;
    settings->addressBookSortOrdering = kABPersonSortByLastName;
    settings->addressBookCompositeNameFormat = kABPersonCompositeNameFormatFirstNameFirst;
    EXPECT_EQ(m_cache->sortOrder(), kABPersonSortByLastName);

    settings->addressBookSortOrdering = kABPersonSortByFirstName;
    settings->addressBookCompositeNameFormat = kABPersonCompositeNameFormatLastNameFirst;
    // Not announced yet, then absorbed: this period has had its refresh.
    EXPECT_EQ(m_cache->sortOrder(), kABPersonSortByLastName);
    post(NSUserDefaultsDidChangeNotification);
    EXPECT_EQ(m_cache->nameFormat(), kABPersonCompositeNameFormatFirstNameFirst);

    post(UIApplicationWillEnterForegroundNotification);
    post(NSUserDefaultsDidChangeNotification);
    EXPECT_EQ(m_cache->sortOrder(), kABPersonSortByFirstName);
    EXPECT_EQ(m_cache->nameFormat(), kABPersonCompositeNameFormatLastNameFirst);
}

TEST_F(HVUserDefaultsCacheTest, EachChangeIsReannouncedOnTheMainQueue)
{
    int announced = 0;
    bool allOnMain = true;
    Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(HVUserDefaultsDidChangeNotification, m_cache, nullptr, [&](NSNotification* notification) {
        ++announced;
        allOnMain = allOnMain && NSThread::isMainThread();
        EXPECT_EQ(notification->object(), m_cache.get());
    });
    post(NSUserDefaultsDidChangeNotification);
    post(NSUserDefaultsDidChangeNotification);
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return announced == 2; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(allOnMain);
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
}

TEST_F(HVUserDefaultsCacheTest, ShorteningFollowsTheLanguage)
{
    Ref<NSArray> localizations = NSBundle::mainBundle()->preferredLocalizations();
    NSObject* preferred = localizations ? localizations->firstObject() : nullptr;
    bool preferredBlocked = preferred && HVLanguageProperties::numberSummarizeBlacklistLanguages()->objectForKey(preferred);
    struct Case {
        const char* locale;
        bool shorten;
    } cases[] = {
        { "en_US", true },
        { "ja_JP", true },
        { "fr_FR", false },
        { "es_MX", false },
        { "de", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        m_cache->updateShouldShortenThousandsForLocale(NSLocale::localeWithLocaleIdentifier(NSString::stringWithUTF8String(c.locale)));
        EXPECT_EQ(m_cache->shouldShortenThousands(), c.shorten && !preferredBlocked);
    }

    // A locale change recomputes the flag from the current locale.
    m_cache->updateShouldShortenThousandsForLocale(NSLocale::localeWithLocaleIdentifier(NSSTR("fr")));
    post(NSCurrentLocaleDidChangeNotification);
    Ref<NSObject> language = NSLocale::autoupdatingCurrentLocale()->objectForKey(NSLocaleLanguageCode);
    bool languageBlocked = language && HVLanguageProperties::numberSummarizeBlacklistLanguages()->objectForKey(language.get());
    EXPECT_EQ(m_cache->shouldShortenThousands(), !preferredBlocked && !languageBlocked);
}
