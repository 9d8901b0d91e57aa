#include <CoreTelephony/CTCarrier.h>
#include <CoreTelephony/CTTelephonyNetworkInfo.h>

#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

PlatformCarrier carrier(const char* name, const char* isoCode)
{
    return { name, "234", "15", isoCode, false };
}

// Puts the machine's telephony back (no SIM, no radio) through the setters,
// which other threads may be reading under.
class CTTelephonyTest : public testing::Test {
protected:
    void TearDown() override
    {
        CTTelephonySetSubscriberCellularProvider(std::nullopt);
        CTTelephonySetCurrentRadioAccessTechnology("");
        PlatformSettings::current().systemVersion = PlatformSettings {}.systemVersion;
    }
};

} // namespace

TEST_F(CTTelephonyTest, AnswersFromTheSettings)
{
    Ref<CTTelephonyNetworkInfo> info = make<CTTelephonyNetworkInfo>();
    // This machine has no modem.
    EXPECT_FALSE(info->subscriberCellularProvider());
    EXPECT_FALSE(info->currentRadioAccessTechnology());

    CTTelephonySetSubscriberCellularProvider(carrier("Carrier One", ""));
    CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyLTE");
    Ref<CTCarrier> provider = info->subscriberCellularProvider();
    ASSERT_TRUE(provider);
    EXPECT_EQ(str(provider->carrierName()), "Carrier One");
    EXPECT_EQ(str(provider->mobileCountryCode()), "234");
    EXPECT_EQ(str(provider->mobileNetworkCode()), "15");
    EXPECT_EQ(str(provider->isoCountryCode()), "<nil>");
    EXPECT_FALSE(provider->allowsVOIP());
    EXPECT_NE(info->subscriberCellularProvider(), provider) << "each read is a new record";
    EXPECT_EQ(str(info->currentRadioAccessTechnology().get()), "CTRadioAccessTechnologyLTE");
}

TEST_F(CTTelephonyTest, RadioTechnologyIsOfferedFromSystemSeven)
{
    Ref<CTTelephonyNetworkInfo> info = make<CTTelephonyNetworkInfo>();
    struct Case {
        const char* version;
        bool offered;
    } cases[] = { { "7.1", true }, { "7.0", true }, { "8.0", true }, { "6.1", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        PlatformSettings::current().systemVersion = c.version;
        EXPECT_EQ(info->respondsToSelector(SELECTOR(currentRadioAccessTechnology)), c.offered);
    }
    EXPECT_FALSE(info->respondsToSelector(SELECTOR(currentRadioTechnology)));
}

TEST_F(CTTelephonyTest, CarrierChangesReachEachNotifierOffTheCallingThread)
{
    Ref<CTTelephonyNetworkInfo> info = make<CTTelephonyNetworkInfo>();
    Lock lock;
    Condition changed;
    std::vector<std::string> received;
    bool offMain = true;
    info->setSubscriberCellularProviderDidUpdateNotifier([&](CTCarrier* provider) {
        Locker locker { lock };
        received.push_back(provider ? str(provider->carrierName()) : "<nil>");
        offMain = offMain && !NSThread::isMainThread();
        changed.notifyAll();
    });
    auto waitFor = [&](size_t count) {
        Locker locker { lock };
        return changed.waitFor(lock, std::chrono::seconds(5), [&] { return received.size() >= count; });
    };

    CTTelephonySetSubscriberCellularProvider(carrier("Carrier One", "gb"));
    ASSERT_TRUE(waitFor(1));
    // The same carrier again is no change.
    CTTelephonySetSubscriberCellularProvider(carrier("Carrier One", "gb"));
    CTTelephonySetSubscriberCellularProvider(std::nullopt);
    ASSERT_TRUE(waitFor(2));
    info->setSubscriberCellularProviderDidUpdateNotifier(nullptr);
    CTTelephonySetSubscriberCellularProvider(carrier("Carrier Two", "fr"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Locker locker { lock };
    EXPECT_EQ(received, (std::vector<std::string> { "Carrier One", "<nil>" }));
    EXPECT_TRUE(offMain);
}

TEST_F(CTTelephonyTest, RadioChangesArePostedWhileSomeoneListens)
{
    std::vector<std::string> posted;
    Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(CTRadioAccessTechnologyDidChangeNotification, nullptr, nullptr,
        [&](NSNotification* notification) { posted.push_back(str(dyn_cast<NSString>(notification->object()))); });

    // Without a network info nobody hears of the radio.
    CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyEdge");
    EXPECT_TRUE(posted.empty());

    Ref<CTTelephonyNetworkInfo> info = make<CTTelephonyNetworkInfo>();
    CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyLTE");
    CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyLTE");
    CTTelephonySetCurrentRadioAccessTechnology("");
    EXPECT_EQ(posted, (std::vector<std::string> { "CTRadioAccessTechnologyLTE", "<nil>" }));

    info = nullptr;
    CTTelephonySetCurrentRadioAccessTechnology("CTRadioAccessTechnologyHSDPA");
    EXPECT_EQ(posted.size(), 2u);
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
}
