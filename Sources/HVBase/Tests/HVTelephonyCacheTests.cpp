#include <HVBase/HVCarrierFetcher.h>
#include <HVBase/HVCurrentCountryManager.h>
#include <HVBase/HVDevice.h>
#include <HVBase/HVTelephonyCache.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreTelephony/CTCarrier.h>
#include <CoreTelephony/CTTelephonyNetworkInfo.h>
#include <Foundation/NSLocale.h>
#include <ObjC/Lock.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

Ref<CTCarrier> record(const char* name, const char* isoCode)
{
    return make<CTCarrier>(PlatformCarrier { name, "234", "15", isoCode ? isoCode : "", true });
}

template <class Predicate>
bool eventually(Predicate predicate)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// A cache over the platform's telephony objects, whose facts the test sets
// through the modem's side of the stand-in. The creation of the telephony
// object can be held back to show that readers wait for the first values.
// The cache listens on a centre of its own, so the shared cache's
// announcements on the default centre do not mix in.
class HVTelephonyCacheTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        CTTelephonySetSubscriberCellularProvider(PlatformCarrier { "Carrier One", "234", "15", "gb", true });
        CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyLTE");
        m_center = make<NSNotificationCenter>();
        m_cache = make<HVTelephonyCache>([this] {
            Locker locker { m_lock };
            m_released.wait(m_lock, [&]() REQUIRES(m_lock) { return !m_holdCreation; });
            return make<CTTelephonyNetworkInfo>();
        },
            m_center.get());
    }
    void TearDown() override
    {
        releaseCreation();
        if (m_cache->radioTechnologyObserver() || m_started)
            m_cache->stop();
        m_cache = nullptr;
        CTTelephonySetSubscriberCellularProvider(std::nullopt);
        CTTelephonySetCurrentRadioAccessTechnology("");
        PlatformSettings::current().systemVersion = PlatformSettings {}.systemVersion;
        SoftAssertCapture::TearDown();
    }
    void start()
    {
        m_cache->start();
        m_started = true;
    }
    void holdCreation() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_holdCreation = true;
    }
    void releaseCreation() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_holdCreation = false;
        m_released.notifyAll();
    }
    // The platform changes the radio and tells the cache's centre.
    void changeRadio(const char* technology)
    {
        CTTelephonySetCurrentRadioAccessTechnology(technology);
        m_center->postNotificationName(CTRadioAccessTechnologyDidChangeNotification, nullptr);
    }

    Lock m_lock;
    Condition m_released;
    bool m_holdCreation GUARDED_BY(m_lock) { false };
    Ref<NSNotificationCenter> m_center;
    Ref<HVTelephonyCache> m_cache;
    bool m_started { false };
};

TEST_F(HVTelephonyCacheTest, ReadersWaitForTheFirstValues)
{
    holdCreation();
    start();
    std::atomic<bool> answered { false };
    std::string radio;
    std::thread reader([&] {
        radio = m_cache->cachedRadioTechnology()->utf8();
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered.load());
    releaseCreation();
    reader.join();
    EXPECT_EQ(radio, "CTRadioAccessTechnologyLTE");

    Ref<HVCarrier> carrier = m_cache->cachedCarrier_DEPRECATED();
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->carrierName()->utf8(), "Carrier One");
    EXPECT_EQ(carrier->isoCountryCode()->utf8(), "gb");
    EXPECT_EQ(carrier->mobileCountryCode()->utf8(), "234");
    EXPECT_EQ(carrier->mobileNetworkCode()->utf8(), "15");
    EXPECT_TRUE(carrier->allowsVOIP());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVTelephonyCacheTest, CarrierUpdatesReplaceTheCachedCarrier)
{
    start();
    EXPECT_TRUE(m_cache->cachedCarrier_DEPRECATED());
    CTTelephonySetSubscriberCellularProvider(PlatformCarrier { "Carrier Two", "208", "01", "fr", false });
    EXPECT_TRUE(eventually([&] { auto c = m_cache->cachedCarrier_DEPRECATED(); return c && c->carrierName()->utf8() == "Carrier Two"; }));
    EXPECT_FALSE(m_cache->cachedCarrier_DEPRECATED()->allowsVOIP());
    // The SIM is taken out.
    CTTelephonySetSubscriberCellularProvider(std::nullopt);
    EXPECT_TRUE(eventually([&] { return !m_cache->cachedCarrier_DEPRECATED(); }));

    Lock lock;
    Condition done;
    bool called = false;
    Ref<HVCarrier> received = make<HVCarrier>(nullptr);
    dispatch_queue_t queue = dispatch_queue_create("carrier-test", nullptr);
    HVCarrierFetcher(m_cache.get()).fetchCarrierInfo([&](HVCarrier* carrier) {
        Locker locker { lock };
        received = carrier;
        called = true;
        done.notifyAll();
    },
        queue.get());
    Locker locker { lock };
    ASSERT_TRUE(done.waitFor(lock, std::chrono::seconds(5), [&] { return called; }));
    EXPECT_FALSE(received);
}

TEST_F(HVTelephonyCacheTest, RadioTechnologyChangesAreFollowedAndAnnounced)
{
    start();
    EXPECT_EQ(m_cache->cachedRadioTechnology()->utf8(), "CTRadioAccessTechnologyLTE");
    std::atomic<int> announcements { 0 };
    Ref<NSObject> token = m_center->addObserverForName(kRadioTechnologyChangedNotification, nullptr, nullptr, [&](NSNotification* notification) {
        EXPECT_FALSE(notification->object());
        ++announcements;
    });
    changeRadio("CTRadioAccessTechnologyEdge");
    EXPECT_TRUE(eventually([&] { return announcements.load() == 1; }));
    EXPECT_EQ(m_cache->cachedRadioTechnology()->utf8(), "CTRadioAccessTechnologyEdge");
    // Out of coverage the platform has no technology.
    changeRadio("");
    EXPECT_TRUE(eventually([&] { return announcements.load() == 2; }));
    EXPECT_FALSE(m_cache->cachedRadioTechnology());

    // After stop the change is no longer followed.
    m_cache->stop();
    m_started = false;
    EXPECT_FALSE(m_cache->radioTechnologyObserver());
    changeRadio("CTRadioAccessTechnologyLTE");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(announcements.load(), 2);
    m_center->removeObserver(token.get());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVTelephonyCacheTest, WithoutRadioTechnologyNothingIsObserved)
{
    // Systems before 7 do not offer the technology.
    PlatformSettings::current().systemVersion = "6.1";
    start();
    EXPECT_EQ(m_cache->cachedRadioTechnology()->utf8(), "");
    EXPECT_FALSE(m_cache->radioTechnologyObserver());
}

TEST_F(HVTelephonyCacheTest, MisuseIsAssertedAndAnswered)
{
    start();
    m_cache->start();
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: Cannot call -start on the same object twice." });

    // On the main thread the fetcher complains and still answers.
    EXPECT_EQ(HVRadioTechnologyFetcher(m_cache.get()).radioTechnology()->utf8(), "CTRadioAccessTechnologyLTE");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: This method must be called off the main thread" });

    // Going away unstopped is reported.
    Ref<HVTelephonyCache> unstarted = make<HVTelephonyCache>([] { return make<CTTelephonyNetworkInfo>(); }, m_center.get());
    unstarted = nullptr;
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: Call -stop before deallocating this object." });
}

TEST(HVCurrentCountryManager, CountryFromTheCarrier)
{
    Ref<HVCurrentCountryManager> manager = make<HVCurrentCountryManager>();
    struct Case {
        const char* isoCode;
        const char* country;
    } cases[] = {
        { "gb", "GB" },
        { "uk", "GB" },
        { "UK", "GB" },
        { "ja", "JP" },
        { "de", "DE" },
        { "xx", nullptr },
        { "", nullptr },
        { nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isoCode ? c.isoCode : "<nil>");
        Ref<HVCarrier> carrier = make<HVCarrier>(record("Carrier", c.isoCode).get());
        Ref<NSString> country = manager->_countryFromCarrier(carrier.get());
        EXPECT_EQ(country ? country->utf8() : "<nil>", c.country ? c.country : "<nil>");
    }
    EXPECT_FALSE(manager->_countryFromCarrier(nullptr));

    manager->setIncorrectCountryMap(NSDictionary::dictionaryWithObject(NSSTR("fr"), NSSTR("XX")));
    EXPECT_EQ(manager->_countryFromCarrier(make<HVCarrier>(record("Carrier", "xx").get()).get())->utf8(), "FR");
    EXPECT_FALSE(manager->_countryFromCarrier(make<HVCarrier>(record("Carrier", "uk").get()).get()));
    EXPECT_EQ(HVCurrentCountryManager::sharedInstance(), HVCurrentCountryManager::sharedInstance());
}

TEST(HVCurrentCountryManager, WithoutCarrierTheLocaleDecides)
{
    // This machine has no modem: the shared cache has no carrier.
    // (The carriers of the tests above reach the shared cache asynchronously.)
    EXPECT_TRUE(eventually([] { return !HVCarrierFetcher().carrier_DEPRECATED(); }));
    EXPECT_EQ(HVDevice::carrierName()->utf8(), "");
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("pt_BR"));
    Ref<NSString> country = HVCurrentCountryManager::sharedInstance()->country();
    NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
    ASSERT_TRUE(country);
    EXPECT_EQ(country->utf8(), "BR");
}
