#include <HVUIBase/HVWatchdogTimer.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSString.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class HVWatchdogTimerTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        UIApplication::sharedApplication()->resetForTesting();
        m_stallFile = Testing::applicationContainerPath() + "/watchdog_stall";
    }
    void TearDown() override
    {
        if (m_watchdog) {
            m_watchdog->setCheckObserverForTesting(nullptr);
            m_watchdog->setEnabled(false);
        }
        UIApplication::sharedApplication()->resetForTesting();
        SoftAssertCapture::TearDown();
    }

    // A watchdog that monitors, with each check signalled.
    void startMonitoring()
    {
        m_watchdog = make<HVWatchdogTimer>(nullptr, ns(m_stallFile).get());
        m_watchdog->setCheckObserverForTesting([checks = m_checks] {
            Locker locker { checks->lock };
            ++checks->count;
            checks->condition.notifyAll();
        });
        m_watchdog->setForceWatchdogTimerForTesting(true);
        m_watchdog->setEnabled(true);
        ASSERT_TRUE(m_watchdog->isMonitoring());
    }

    // The main thread stays away from its run loop while the clock moves on
    // by whole keep-alive intervals (and a little, so that each advance
    // passes exactly one tick); each tick's check is waited for.
    void advanceTicks(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            Locker locker { m_checks->lock };
            int expected = m_checks->count + 1;
            m_clock.advance(m_watchdog->keepAliveInterval() + 1e-6);
            ASSERT_TRUE(m_checks->condition.waitFor(m_checks->lock, std::chrono::seconds(10), [&]() REQUIRES(m_checks->lock) { return m_checks->count >= expected; })) << "tick " << i;
            // The thread reschedules its timer after the check: the next
            // advance must find it asleep again.
            CFRunLoopRef runLoop = m_watchdog->watchdogThread()->runLoop();
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!CFRunLoopIsWaiting(runLoop) && std::chrono::steady_clock::now() < limit)
                m_checks->condition.waitFor(m_checks->lock, std::chrono::milliseconds(1), [] { return false; });
            ASSERT_TRUE(CFRunLoopIsWaiting(runLoop)) << "tick " << i;
        }
    }

    std::string stallFile() const
    {
        std::ifstream file(m_stallFile);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

    Testing::ManualClock m_clock;
    struct Checks {
        Lock lock;
        Condition condition;
        int count GUARDED_BY(lock) { 0 };
    };
    std::shared_ptr<Checks> m_checks { std::make_shared<Checks>() };
    Ref<HVWatchdogTimer> m_watchdog;
    std::string m_stallFile;
};

}

TEST_F(HVWatchdogTimerTest, TheKeepAliveIntervalFollowsTheTimeout)
{
    auto watchdog = make<HVWatchdogTimer>();
    EXPECT_EQ(watchdog->stall(), 1.0);
    EXPECT_EQ(watchdog->timeout(), 5.0) << "this machine is not one of the slower devices";
    struct Case {
        double timeout;
        double interval;
    } cases[] = { { 18.0, 0.25 }, { 0.5, 0.125 }, { 2.0, 0.25 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        watchdog->setTimeout(c.timeout);
        EXPECT_EQ(watchdog->keepAliveInterval(), c.interval);
    }
    watchdog->setTimeout(0);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Invalid Timeout value" }));
}

TEST_F(HVWatchdogTimerTest, AStuckMainThreadIsWrittenEverySecondAndReportedOncePerHang)
{
    startMonitoring();
    advanceTicks(14); // 3.5 seconds
    std::string stalls = stallFile();
    EXPECT_EQ(occurrences(stalls, "Stall Detected; Threshold: 1.00\n"), 1u);
    EXPECT_EQ(occurrences(stalls, "Main Thread:\n"), 3u);
    EXPECT_NE(stalls.find("0x"), std::string::npos) << "a backtrace of the main thread: " << stalls;
    EXPECT_TRUE(takeAssertions().empty());

    advanceTicks(6); // past the timeout of 5 seconds
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sourcePath, "HVUIBase/HVWatchdogTimer.cpp");
    EXPECT_EQ(records[0].line, -1);
    EXPECT_EQ(records[0].message.find("Watchdog timer expired, ignore crashed thread & observe Thread #0 for diagnosis."), 0u) << records[0].message;
    EXPECT_EQ(str(records[0].extra->objectForKey(NSSTR("softError"))), "watchdogExpired");
    EXPECT_EQ(str(records[0].extra->objectForKey(NSSTR("watchdogTimeout"))), "5.00");
    advanceTicks(8);
    EXPECT_TRUE(recorder().takeRecords().empty()) << "one report per hang";
    EXPECT_EQ(occurrences(stallFile(), "Main Thread:\n"), 4u) << "no stall entries once timed out";

    // The main thread comes back; the next hang starts a new stall file.
    Testing::pumpMainRunLoop(0.01);
    advanceTicks(5);
    EXPECT_EQ(occurrences(stallFile(), "Main Thread:\n"), 1u);
    EXPECT_EQ(m_watchdog->numberOfStalls(), 1);
}

TEST_F(HVWatchdogTimerTest, OnlyTenTimeoutsAreReported)
{
    startMonitoring();
    for (int hang = 0; hang < 12; ++hang) {
        Testing::pumpMainRunLoop(0.01);
        advanceTicks(21);
    }
    EXPECT_EQ(m_watchdog->numberOfStalls(), 12);
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.back().line, -10);
}

TEST_F(HVWatchdogTimerTest, NothingIsReportedWhileTheApplicationIsNotActive)
{
    startMonitoring();
    UIApplication::sharedApplication()->simulateResignActive();
    EXPECT_TRUE(m_watchdog->isMonitoring()) << "inactive is not background";
    advanceTicks(28);
    EXPECT_TRUE(recorder().takeRecords().empty());
    EXPECT_EQ(stallFile(), "");

    UIApplication::sharedApplication()->simulateEnterBackground();
    EXPECT_FALSE(m_watchdog->isMonitoring());
    UIApplication::sharedApplication()->simulateEnterForeground();
    EXPECT_TRUE(m_watchdog->isMonitoring()) << "monitoring again once active";
}

TEST_F(HVWatchdogTimerTest, WithoutTheTestingSwitchNothingIsInstalled)
{
    auto watchdog = make<HVWatchdogTimer>();
    watchdog->setEnabled(true);
    EXPECT_FALSE(watchdog->isMonitoring());
    EXPECT_NE(str(watchdog->description().get()).find("keepaliveObserver"), std::string::npos);
    watchdog->setForceWatchdogTimerForTesting(true);
    EXPECT_TRUE(watchdog->isEnabled());
    EXPECT_TRUE(watchdog->isMonitoring());
    watchdog->setEnabled(false);
    EXPECT_FALSE(watchdog->isMonitoring());
}

TEST_F(HVWatchdogTimerTest, RaisingTheTimeoutLastsUntilTheRunLoopTurnEnds)
{
    auto watchdog = make<HVWatchdogTimer>();
    watchdog->raiseTimeoutForThisRunloop();
    EXPECT_EQ(watchdog->timeout(), 5.0) << "not enabled";
    watchdog->setEnabled(true);
    watchdog->raiseTimeoutForThisRunloop();
    EXPECT_EQ(watchdog->timeout(), 9.0);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return watchdog->timeout() == 5.0; }));
    watchdog->setEnabled(false);
}

TEST_F(HVWatchdogTimerTest, TheProcessHasOneWatchdog)
{
    HVWatchdogTimer* first = HVWatchdogTimer::startMainThreadWatchdogWithExceptionHandler(nullptr);
    EXPECT_EQ(HVWatchdogTimer::mainThreadWatchdog(), first);
    takeAssertions(); // when an earlier test made it
    EXPECT_EQ(HVWatchdogTimer::startMainThreadWatchdogWithExceptionHandler(nullptr), first);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Only init a singleton once" }));
}
