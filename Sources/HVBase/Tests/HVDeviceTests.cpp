#include <HVBase/HVDevice.h>

#include <HVBase/HVDirectories.h>

#include "HVKeychainFixture.h"
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainItemController.h>

#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Lock.h>
#include <UIKit/UIApplication.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

// A "Name:   value kB" line of a /proc status file, in bytes.
uint64_t procKilobytes(const char* path, const std::string& name)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
    ADD_FAILURE() << name << " not in " << path;
    return 0;
}

} // namespace

class HVDeviceTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        HVDevice::setDeviceIDLoader(nullptr);
        HVDevice::resetCache();
    }
    void TearDown() override
    {
        HVDevice::setDeviceIDLoader(nullptr);
        HVDevice::resetCache();
        SoftAssertCapture::TearDown();
    }
    ScopedPlatformSettings m_settings;
};

TEST(HVDeviceModel, CodesAndFillRatesOfMachineIdentifiers)
{
    struct Case {
        const char* machine;
        NSInteger code, fillRate;
    } cases[] = {
        { "iPhone2,1", 3, 0 },
        { "iPhone3,3", 4, 0 },
        { "iPhone4,1", 5, 1 },
        { "iPhone5,2", 6, 2 },
        { "iPhone6,1", 7, 3 },
        { "iPod3,1", 103, 0 },
        { "iPod4,1", 104, 0 },
        { "iPod5,1", 105, 1 },
        { "iPad1,1", 201, 0 },
        { "iPad2,4", 202, 1 },
        { "iPad2,5", 206, 1 },
        { "iPad3,3", 203, 0 },
        { "iPad3,4", 204, 2 },
        { "iPad4,3", 205, 3 },
        { "iPad4,4", 207, 3 },
        { "iPad4", 207, 3 }, // no "," counts as minor 999
        { "iPad2", 206, 1 },
        { "iPad3", 204, 2 },
        { "x86_64", 900, 2 },
        { "iPhone7,2", 999, 4 },
        { "aarch64", 999, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        NSInteger code = HVDevice::deviceModelForMachine(NSString::stringWithUTF8String(c.machine).get());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(HVDevice::fillRateForDeviceModel(code), c.fillRate);
    }
    EXPECT_EQ(HVDevice::deviceModelForMachine(nullptr), 999);
}

TEST_F(HVDeviceTest, HardwareFactsOfThisMachine)
{
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(HVDevice::machine()->utf8(), names.machine);
    EXPECT_EQ(HVDevice::machineName()->utf8(), names.machine);
    EXPECT_EQ(HVDevice::machine().get(), HVDevice::machine().get()); // cached
    std::string architecture = names.machine;
    std::erase(architecture, ' ');
    std::erase(architecture, '/');
    EXPECT_EQ(HVDevice::architecture()->utf8(), architecture);
    NSInteger code = HVDevice::deviceModelForMachine(HVDevice::machine().get());
    EXPECT_EQ(HVDevice::deviceModel(), code);
    EXPECT_EQ(HVDevice::adjustedFillRate(), HVDevice::fillRateForDeviceModel(code));
    EXPECT_EQ(HVDevice::coreCount(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_FALSE(HVDevice::needsLowResPhotos());
    EXPECT_FALSE(HVDevice::shouldDisableLiveScrolling());

    std::ifstream product("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    if (product && std::getline(product, model) && !model.empty()) {
        ASSERT_TRUE(HVDevice::model());
        EXPECT_EQ(HVDevice::model()->utf8(), model);
    }
}

TEST_F(HVDeviceTest, MemoryAndDiskOfThisMachine)
{
    EXPECT_EQ(HVDevice::totalMemoryCount(), procKilobytes("/proc/meminfo", "MemTotal"));
    // Other processes allocate meanwhile.
    EXPECT_NEAR(double(HVDevice::freeMemoryCount()), double(procKilobytes("/proc/meminfo", "MemFree")), 256.0 * 1024 * 1024);
    EXPECT_NEAR(double(HVDevice::residentMemoryCount()), double(procKilobytes("/proc/self/status", "VmRSS")), 16.0 * 1024 * 1024);
    EXPECT_NEAR(double(HVDevice::virtualMemoryCount()), double(procKilobytes("/proc/self/status", "VmSize")), 64.0 * 1024 * 1024);

    struct statvfs volume;
    ASSERT_EQ(statvfs(HVDocumentsDirectoryPath()->utf8().c_str(), &volume), 0);
    EXPECT_NEAR(double(HVDevice::freeDiskCount()), double(uint64_t(volume.f_bavail) * volume.f_frsize), 64.0 * 1024 * 1024);
}

TEST_F(HVDeviceTest, LoadAveragesAreCutToThePrecision)
{
    std::ifstream file("/proc/loadavg");
    double proc[3];
    ASSERT_TRUE(file >> proc[0] >> proc[1] >> proc[2]);
    for (double precision : { 0.0, 1.0, 2.0 }) {
        SCOPED_TRACE(precision);
        Ref<NSArray> loads = HVDevice::loadAvgWithPrecision(precision);
        ASSERT_TRUE(loads);
        ASSERT_EQ(loads->count(), 3u);
        double step = std::pow(10.0, -precision);
        for (NSUInteger i = 0; i < 3; ++i) {
            double value = cast<NSNumber>(loads->objectAtIndex(i))->doubleValue();
            double scaled = value / step;
            EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << value;
            // Cut, not rounded; the kernel's figure moves a little meanwhile.
            EXPECT_LE(value, proc[i] + 0.1);
            EXPECT_GE(value, proc[i] - step - 0.1);
        }
    }
}

TEST_F(HVDeviceTest, StartTimeOfThisProcess)
{
    double start = 0;
    ASSERT_TRUE(HVDevice::absoluteStartTime(&start));
    double now = double(std::time(nullptr));
    EXPECT_LE(start, now + 1);
    EXPECT_GT(start, now - 3600);

    EXPECT_FALSE(HVDevice::absoluteStartTime(nullptr));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: timeinterval pointer must not be NULL" });
}

TEST_F(HVDeviceTest, CPUTimeOfEndedThreadsIsKeptApart)
{
    HVThreadCPUTime before {};
    int threadsBefore = 0;
    ASSERT_TRUE(HVDevice::getCPUTimeSeconds([&](double user, double system) {
        EXPECT_GE(user, 0);
        EXPECT_GE(system, 0);
        ++threadsBefore;
    },
        &before));
    EXPECT_GE(threadsBefore, 1);

    // The thread burns until its own clock says 0.2 s of CPU: on a busy
    // machine that takes longer than 0.2 s of wall time.
    auto threadCPUSeconds = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    double spent = 0;
    std::thread burner([&] {
        volatile uint64_t sink = 0;
        while ((spent = threadCPUSeconds()) < 0.2)
            sink = sink + 1;
    });
    burner.join();

    HVThreadCPUTime after {};
    ASSERT_TRUE(HVDevice::getCPUTimeSeconds([](double, double) {}, &after));
    // The process's figures come in clock ticks.
    EXPECT_GE(after.userSeconds + after.systemSeconds - before.userSeconds - before.systemSeconds, spent - 0.03);

    EXPECT_FALSE(HVDevice::getCPUTimeSeconds(nullptr, &after));
    EXPECT_FALSE(HVDevice::getCPUTimeSeconds([](double, double) {}, nullptr));
    EXPECT_EQ(takeAssertions(), (std::vector<std::string> { "*** Assertion failure: Block must not be NULL", "*** Assertion failure: Structure pointer must not be NULL" }));
}

TEST_F(HVDeviceTest, AccessPointOnlyWithAWirelessInterface)
{
    std::ifstream wireless("/proc/net/wireless");
    std::string line;
    int interfaces = -2; // two header lines
    while (std::getline(wireless, line))
        ++interfaces;
    Ref<NSString> bssid = HVDevice::networkSSID();
    if (interfaces <= 0) {
        EXPECT_FALSE(bssid);
    } else if (bssid) {
        EXPECT_EQ(bssid->length(), 17u);
    }
}

TEST_F(HVDeviceTest, BatteryStateNames)
{
    const char* names[] = { "unknown", "unplugged", "charging", "full" };
    for (NSInteger state = 0; state < 4; ++state)
        EXPECT_EQ(HVDevice::batteryStateWithDeviceBatteryState(state)->utf8(), names[state]);
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_EQ(HVDevice::batteryStateWithDeviceBatteryState(4)->utf8(), "invalid");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: not reached assertion" });
}

TEST_F(HVDeviceTest, SystemVersionComparison)
{
    struct Case {
        const char* system;
        const char* wanted;
        bool atLeast;
    } cases[] = {
        { "7.0.4", "7.0", true },
        { "7.0.4", "7.1", false },
        { "7.0", "7", true },
        { "7.0", "7.0.0.0", true },
        { "7.0", "7.0.1", false },
        { "10.0", "9.3", true },
        { "6.1.3", "7", false },
        { "7.1", "007.1", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << " vs " << c.wanted);
        m_settings->systemVersion = c.system;
        EXPECT_EQ(HVDevice::systemVersionIsGreaterThanOrEqualTo(NSString::stringWithUTF8String(c.wanted).get()), c.atLeast);
        EXPECT_EQ(HVDevice::systemVersionIsLessThan(NSString::stringWithUTF8String(c.wanted).get()), !c.atLeast);
    }
    EXPECT_FALSE(HVDevice::systemVersionIsGreaterThanOrEqualTo(nullptr));

    struct Bad {
        const char* version;
        const char* reason;
    } bad[] = {
        { "7..1", "Invalid version number" },
        { "7.", "Invalid version number" },
        { "", "Invalid version number" },
        { "7.0a", "Invalid version number." },
        { "-7", "Invalid version number." },
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.version);
        try {
            HVDevice::systemVersionIsGreaterThanOrEqualTo(NSString::stringWithUTF8String(b.version).get());
            ADD_FAILURE() << "no exception";
        } catch (const ObjCException& error) {
            EXPECT_TRUE(error.exception()->name()->isEqualToString(NSInvalidArgumentException));
            EXPECT_EQ(error.exception()->reason()->utf8(), b.reason);
        }
    }
}

TEST(HVDeviceFamily, DeclarationsOfThePad)
{
    struct Case {
        Ref<NSObject> family;
        bool pad;
    } cases[] = {
        { nullptr, false },
        { NSNumber::numberWithInt(2), true },
        { NSNumber::numberWithInt(1), false },
        { NSSTR("2"), true },
        { NSSTR("1"), false },
        { NSArray::arrayWithObjects({ NSNumber::numberWithInt(1).get(), NSNumber::numberWithInt(2).get() }), true },
        { NSArray::arrayWithObjects({ NSNumber::numberWithInt(1).get(), NSSTR("2") }), true },
        { NSArray::arrayWithObjects({ NSNumber::numberWithInt(1).get() }), false },
        { NSArray::array(), false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HVDevice::deviceFamilyIncludesPad(cases[i].family.get()), cases[i].pad);
    }
}

TEST_F(HVDeviceTest, PhoneOnlyAppOnATablet)
{
    // This test program declares no device family, as a phone-only app.
    m_settings->idiom = UIUserInterfaceIdiomPad;
    m_settings->model = "iPad";
    m_settings->systemVersion = "7.1";
    HVDevice::initializeAndCacheValues();
    EXPECT_FALSE(HVDevice::isPad());
    EXPECT_TRUE(HVDevice::isRunningOnPadInPhoneEmulator());
    EXPECT_FALSE(HVDevice::supportsPhone());
    EXPECT_EQ(HVDevice::supportsBlurredNavigationBar(), !HVDevice::isSlowerDevice());
    EXPECT_TRUE(takeAssertions().empty());

    HVDevice::resetCache();
    m_settings->systemVersion = "6.1";
    EXPECT_FALSE(HVDevice::supportsBlurredNavigationBar());

    HVDevice::resetCache();
    m_settings->idiom = UIUserInterfaceIdiomPhone;
    m_settings->model = "iPhone";
    EXPECT_FALSE(HVDevice::isPad());
    EXPECT_FALSE(HVDevice::isRunningOnPadInPhoneEmulator());
    EXPECT_TRUE(HVDevice::supportsPhone());
}

TEST_F(HVDeviceTest, MainThreadFactsAreAssertedOffTheMainThread)
{
    std::thread([] {
        HVDevice::isPad();
        HVDevice::isPad(); // cached now: no second assertion
    }).join();
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: This method must be called on the main thread" });
}

TEST_F(HVDeviceTest, MemoryWarningSetsTheStateUntilReset)
{
    int changes = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(HVMemoryStateDidChangeNotification, nullptr, nullptr,
        [&](NSNotification*) { ++changes; });
    EXPECT_EQ(HVDevice::memoryState(), 0);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification, UIApplication::sharedApplication());
    EXPECT_EQ(HVDevice::memoryState(), 1);
    EXPECT_EQ(changes, 1);
    HVDevice::resetCache();
    EXPECT_EQ(HVDevice::memoryState(), 0);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(HVDeviceTest, DeviceIDIsLoadedOnceAndCached)
{
    std::atomic<int> loads { 0 };
    HVDevice::setDeviceIDLoader([&] {
        ++loads;
        return Ref<NSString>(NSSTR("stored-id"));
    });
    std::string first, second;
    std::thread([&] {
        first = HVDevice::deviceID()->utf8();
        second = HVDevice::deviceID()->utf8();
    }).join();
    EXPECT_EQ(first, "stored-id");
    EXPECT_EQ(second, "stored-id");
    EXPECT_EQ(loads.load(), 1);
    EXPECT_TRUE(takeAssertions().empty());

    // Asynchronous requests made before the load finishes all get the id.
    HVDevice::resetCache();
    Lock lock;
    Condition done;
    std::vector<std::string> answers;
    dispatch_queue_t queue = dispatch_queue_create("device-id-test", nullptr);
    for (int i = 0; i < 3; ++i) {
        HVDevice::getDeviceIDWithCompletionBlock([&](NSString* deviceID) {
            Locker locker { lock };
            answers.push_back(deviceID->utf8());
            done.notifyAll();
        },
            queue.get());
    }
    Locker locker { lock };
    ASSERT_TRUE(done.waitFor(lock, std::chrono::seconds(5), [&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, std::vector<std::string>(3, "stored-id"));
    EXPECT_EQ(loads.load(), 2);
}

TEST_F(HVDeviceTest, DeviceIDWithoutStoreIsARandomUUIDAndWarnsOnMainThread)
{
    HVDevice::setDeviceIDLoader([] { return Ref<NSString>(NSSTR("")); });
    std::string deviceID = HVDevice::deviceID()->utf8();
    EXPECT_EQ(deviceID.size(), 36u);
    EXPECT_EQ(HVDevice::deviceID()->utf8(), deviceID);
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: Calling [HVDevice deviceID] from the main thread can cause app initialization delays if it is the first call of the app lifecycle.  Please consider using [HVDevice getDeviceIDWithCompletionBlock] instead to obtain deviceID on another thread." });
}

class HVDeviceKeychainTest : public HVKeychainTestBase<SoftAssertCapture> {
protected:
    void SetUp() override
    {
        HVKeychainTestBase<SoftAssertCapture>::SetUp();
        HVDevice::setDeviceIDLoader(nullptr);
        HVDevice::resetCache();
        removeEntry(kSharedKeychainAttrServiceDeviceID);
        removeEntry(kSharedKeychainAttrServiceAnalyticsDeviceID);
    }
    void TearDown() override
    {
        removeEntry(kSharedKeychainAttrServiceDeviceID);
        removeEntry(kSharedKeychainAttrServiceAnalyticsDeviceID);
        HVDevice::resetCache();
        HVKeychainTestBase<SoftAssertCapture>::TearDown();
    }
    static void removeEntry(NSString* service)
    {
        Ref<NSError> error;
        HVKeychainItemController::keychainWithService(service)->removeItem(&error);
    }
    static std::string storedDeviceID()
    {
        Ref<NSError> error;
        Ref<HVKeychainItem> item = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceDeviceID)->loadItem(&error);
        NSString* deviceID = item ? HVKeychainItemGetDeviceID(item.get()) : nullptr;
        return deviceID ? deviceID->utf8() : "";
    }
    // Off the main thread, as callers should.
    static std::string loadInBackground()
    {
        std::string deviceID;
        std::thread([&] { deviceID = HVDevice::deviceID()->utf8(); }).join();
        return deviceID;
    }
};

TEST_F(HVDeviceKeychainTest, FirstLoadStoresANewIDThatLaterLoadsKeep)
{
    std::string first = loadInBackground();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(storedDeviceID(), first);
    HVDevice::resetCache();
    EXPECT_EQ(loadInBackground(), first);

    Ref<NSError> error;
    Ref<HVKeychainItem> item = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceDeviceID)->loadItem(&error);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->accessibleAttr() && item->accessibleAttr()->isEqual(kSecAttrAccessibleAlwaysThisDeviceOnly));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVDeviceKeychainTest, AnalyticsIDIsTakenOver)
{
    Ref<HVKeychainItemController> analytics = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceAnalyticsDeviceID);
    Ref<NSError> error;
    ASSERT_TRUE(analytics->saveItem(make<HVKeychainItem>(kSharedKeychainAttrServiceAnalyticsDeviceID, nullptr, NSSTR("legacy-analytics-id"), nullptr, nullptr).get(), &error)) << (error ? error->description()->utf8() : "");
    EXPECT_EQ(loadInBackground(), "legacy-analytics-id");
    EXPECT_EQ(storedDeviceID(), "legacy-analytics-id");

    // A stored device id wins over the analytics one.
    HVDevice::resetCache();
    ASSERT_TRUE(analytics->saveItem(make<HVKeychainItem>(kSharedKeychainAttrServiceAnalyticsDeviceID, nullptr, NSSTR("other"), nullptr, nullptr).get(), &error));
    EXPECT_EQ(loadInBackground(), "legacy-analytics-id");
}
