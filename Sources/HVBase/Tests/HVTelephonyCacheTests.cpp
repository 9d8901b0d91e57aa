#include <HVBase/HVCarrierFetcher.h>
#include <HVBase/HVCurrentCountryManager.h>
#include <HVBase/HVDevice.h>
#include <HVBase/HVTelephonyCache.h>

#include "SoftAssertCapture.h"

#include <Foundation/NSLocale.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A telephony service whose answers the test sets; the first one can be
// held back to show that readers wait for it.
class FakeTelephony : public NSObject, public HVTelephonyNetworkInfo {
    OBJC_CLASS(FakeTelephony, NSObject)
public:
    Ref<HVTelephonyCarrierRecord> subscriberCellularProvider() override
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !holdFirstRead; });
        return provider;
    }
    bool supportsCurrentRadioAccessTechnology() const override { return reportsRadio; }
    Ref<NSString> currentRadioAccessTechnology() override
    {
        std::lock_guard lock(mutex);
        return radio;
    }
    void setSubscriberCellularProviderDidUpdateNotifier(std::function<void(HVTelephonyCarrierRecord*)> notifier) override
    {
        std::lock_guard lock(mutex);
        updateNotifier = std::move(notifier);
    }

    void releaseFirstRead()
    {
        std::lock_guard lock(mutex);
        holdFirstRead = false;
        changed.notify_all();
    }
    void updateCarrier(HVTelephonyCarrierRecord* record)
    {
        std::function<void(HVTelephonyCarrierRecord*)> notifier;
        {
            std::lock_guard lock(mutex);
            notifier = updateNotifier;
        }
        ASSERT_TRUE(notifier);
        notifier(record);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool holdFirstRead { false };
    bool reportsRadio { true };
    Ref<NSString> radio { NSSTR("CTRadioAccessTechnologyLTE") };
    Ref<HVTelephonyCarrierRecord> provider;
    std::function<void(HVTelephonyCarrierRecord*)> updateNotifier;
};

Ref<HVTelephonyCarrierRecord> record(const char* name, const char* isoCode)
{
    Ref<HVTelephonyCarrierRecord> carrier = make<HVTelephonyCarrierRecord>();
    carrier->carrierName = NSString::stringWithUTF8String(name);
    carrier->isoCountryCode = isoCode ? NSString::stringWithUTF8String(isoCode) : nullptr;
    carrier->mobileCountryCode = NSSTR("234");
    carrier->mobileNetworkCode = NSSTR("15");
    carrier->allowsVOIP = true;
    return carrier;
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

OBJC_REGISTER_CLASS(FakeTelephony, NSObject, .protocols = { HVTelephonyNetworkInfo::protocolObject() })

class HVTelephonyCacheTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        m_telephony = make<FakeTelephony>();
        m_center = make<NSNotificationCenter>();
        m_cache = make<HVTelephonyCache>([telephony = m_telephony] { return Id<HVTelephonyNetworkInfo>(telephony.get()); }, m_center.get());
    }
    void TearDown() override
    {
        m_telephony->releaseFirstRead();
        if (m_cache->radioTechnologyObserver() || m_started)
            m_cache->stop();
        m_cache = nullptr;
        SoftAssertCapture::TearDown();
    }
    void start()
    {
        m_cache->start();
        m_started = true;
    }

    Ref<FakeTelephony> m_telephony;
    Ref<NSNotificationCenter> m_center;
    Ref<HVTelephonyCache> m_cache;
    bool m_started { false };
};

TEST_F(HVTelephonyCacheTest, ReadersWaitForTheFirstValues)
{
    m_telephony->provider = record("Carrier One", "gb");
    m_telephony->holdFirstRead = true;
    start();
    std::atomic<bool> answered { false };
    std::string radio;
    std::thread reader([&] {
        radio = m_cache->cachedRadioTechnology()->utf8();
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered.load());
    m_telephony->releaseFirstRead();
    reader.join();
    EXPECT_EQ(radio, "CTRadioAccessTechnologyLTE");

    Ref<HVCarrier> carrier = m_cache->cachedCarrier_DEPRECATED();
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->carrierName()->utf8(), "Carrier One");
    EXPECT_EQ(carrier->isoCountryCode()->utf8(), "gb");
    EXPECT_EQ(carrier->mobileCountryCode()->utf8(), "234");
    EXPECT_EQ(carrier->mobileNetworkCode()->utf8(), "15");
    EXPECT_TRUE(carrier->allowsVOIP());
    // A copy: later changes of the platform's record do not show.
    m_telephony->provider->carrierName = NSSTR("Changed");
    EXPECT_EQ(m_cache->cachedCarrier_DEPRECATED()->carrierName()->utf8(), "Carrier One");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVTelephonyCacheTest, CarrierUpdatesReplaceTheCachedCarrier)
{
    m_telephony->provider = record("Carrier One", "gb");
    start();
    EXPECT_TRUE(m_cache->cachedCarrier_DEPRECATED());
    m_telephony->updateCarrier(record("Carrier Two", "fr").get());
    EXPECT_TRUE(eventually([&] { auto c = m_cache->cachedCarrier_DEPRECATED(); return c && c->carrierName()->utf8() == "Carrier Two"; }));
    m_telephony->updateCarrier(nullptr);
    EXPECT_TRUE(eventually([&] { return !m_cache->cachedCarrier_DEPRECATED(); }));

    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    Ref<HVCarrier> received = make<HVCarrier>(nullptr);
    dispatch_queue_t queue = dispatch_queue_create("carrier-test", nullptr);
    HVCarrierFetcher(m_cache.get()).fetchCarrierInfo([&](HVCarrier* carrier) {
        std::lock_guard lock(mutex);
        received = carrier;
        called = true;
        done.notify_all();
    },
        queue.get());
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] { return called; }));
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
    {
        std::lock_guard lock(m_telephony->mutex);
        m_telephony->radio = NSSTR("CTRadioAccessTechnologyEdge");
    }
    m_center->postNotificationName(HVRadioAccessTechnologyDidChangeNotification, nullptr);
    EXPECT_TRUE(eventually([&] { return announcements.load() == 1; }));
    EXPECT_EQ(m_cache->cachedRadioTechnology()->utf8(), "CTRadioAccessTechnologyEdge");

    // After stop the change is no longer followed.
    m_cache->stop();
    m_started = false;
    EXPECT_FALSE(m_cache->radioTechnologyObserver());
    m_center->postNotificationName(HVRadioAccessTechnologyDidChangeNotification, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(announcements.load(), 1);
    m_center->removeObserver(token.get());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVTelephonyCacheTest, WithoutRadioTechnologyNothingIsObserved)
{
    m_telephony->reportsRadio = false;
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
    Ref<HVTelephonyCache> unstarted = make<HVTelephonyCache>([] { return Id<HVTelephonyNetworkInfo>(); }, m_center.get());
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
    // This machine has no telephony: the shared cache has no carrier.
    EXPECT_FALSE(HVCarrierFetcher().carrier_DEPRECATED());
    EXPECT_EQ(HVDevice::carrierName()->utf8(), "");
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("pt_BR"));
    Ref<NSString> country = HVCurrentCountryManager::sharedInstance()->country();
    NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
    ASSERT_TRUE(country);
    EXPECT_EQ(country->utf8(), "BR");
}
