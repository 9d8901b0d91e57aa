// RunLoopTimerTests.cpp: NSTimer and NSRunLoop.
#include <Foundation/NSDate.h>

#include <ObjC/Reflection.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSTimer.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Testing::pumpMainRunLoopUntil;

// Counts the timers that reach it.
class RLTimerTarget : public NSObject {
    OBJC_CLASS(RLTimerTarget, NSObject)
public:
    void tick(NSTimer* timer)
    {
        timers.push_back(timer);
        wasValidInTick.push_back(timer->isValid());
    }
    std::vector<NSTimer*> timers;
    std::vector<bool> wasValidInTick;
};
OBJC_REGISTER_CLASS(RLTimerTarget, .methods = { objc_method<&RLTimerTarget::tick, "tick:">() })

namespace {

TEST(NSTimer, RepeatingTimerFiresUntilInvalidated)
{
    Testing::ManualClock clock;
    int firings = 0;
    Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](NSTimer*) { ++firings; });
    EXPECT_EQ(timer->timeInterval(), 1.0);
    for (int i = 1; i <= 3; ++i) {
        clock.advance(1.0);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return firings == i; }));
    }
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock.advance(5.0);
    Testing::pumpMainRunLoop(0.03);
    EXPECT_EQ(firings, 3);
}

TEST(NSTimer, TargetTimerPassesItselfAndReleasesTargetOnInvalidation)
{
    Testing::ManualClock clock;
    Ref<RLTimerTarget> target = make<RLTimerTarget>();
    Weak<RLTimerTarget> weakTarget = target;
    Ref<NSString> userInfo = NSString::stringWithUTF8String("info");
    Ref<NSTimer> oneShot = NSTimer::scheduledTimerWithTimeInterval(0.5, target, SELECTOR(tick:), userInfo, false);
    EXPECT_EQ(oneShot->userInfo(), userInfo.get());
    EXPECT_EQ(oneShot->timeInterval(), 0) << "non-repeating";
    clock.advance(0.5);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return target->timers.size() == 1; }));
    EXPECT_EQ(target->timers, (std::vector<NSTimer*> { oneShot.get() }));
    EXPECT_EQ(target->wasValidInTick, (std::vector<bool> { true })) << "valid while it fires";
    // Fired once: invalid now, and the target and user info are let go.
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(oneShot->userInfo(), nullptr);
    target = nullptr;
    EXPECT_TRUE(weakTarget.expired());

    // A valid timer keeps its target.
    Ref<RLTimerTarget> kept = make<RLTimerTarget>();
    Weak<RLTimerTarget> weakKept = kept;
    Ref<NSTimer> repeating = NSTimer::scheduledTimerWithTimeInterval(0.5, kept, SELECTOR(tick:), nullptr, true);
    kept = nullptr;
    EXPECT_FALSE(weakKept.expired());
    repeating->invalidate();
    EXPECT_TRUE(weakKept.expired());
}

TEST(NSTimer, ScheduledTimerLivesWhileTheRunLoopHoldsIt)
{
    Testing::ManualClock clock;
    int firings = 0;
    Weak<NSTimer> weakTimer;
    {
        Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](NSTimer* fired) {
            if (++firings == 2)
                fired->invalidate();
        });
        weakTimer = timer;
    }
    EXPECT_FALSE(weakTimer.expired());
    clock.advance(1.0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return firings == 1; }));
    clock.advance(1.0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return firings == 2; }));
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return weakTimer.expired(); }));
    // An unscheduled timer is not held.
    Weak<NSTimer> unscheduled = NSTimer::timerWithTimeInterval(1.0, true, [](NSTimer*) { }).get();
    EXPECT_TRUE(unscheduled.expired());
}

TEST(NSTimer, FireKeepsTheScheduleOfARepeatingTimer)
{
    Testing::ManualClock clock;
    int repeatingFirings = 0, oneShotFirings = 0;
    Ref<NSTimer> repeating = NSTimer::scheduledTimerWithTimeInterval(2.0, true, [&](NSTimer*) { ++repeatingFirings; });
    Ref<NSTimer> oneShot = NSTimer::scheduledTimerWithTimeInterval(2.0, false, [&](NSTimer*) { ++oneShotFirings; });
    NSTimeInterval fireDate = repeating->fireDate()->timeIntervalSinceReferenceDate();
    repeating->fire();
    oneShot->fire();
    EXPECT_EQ(repeatingFirings, 1);
    EXPECT_EQ(oneShotFirings, 1);
    EXPECT_EQ(repeating->fireDate()->timeIntervalSinceReferenceDate(), fireDate);
    EXPECT_TRUE(repeating->isValid());
    EXPECT_FALSE(oneShot->isValid());
    oneShot->fire();
    EXPECT_EQ(oneShotFirings, 1) << "an invalid timer does not fire";
    clock.advance(2.0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return repeatingFirings == 2; }));
    EXPECT_EQ(oneShotFirings, 1);
    repeating->invalidate();
}

TEST(NSTimer, FireDateAndToleranceCanChange)
{
    Testing::ManualClock clock;
    int firings = 0;
    Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(10.0, false, [&](NSTimer*) { ++firings; });
    timer->setTolerance(0.25);
    EXPECT_EQ(timer->tolerance(), 0.25);
    Ref<NSDate> sooner = NSDate::dateWithTimeIntervalSinceReferenceDate(timer->fireDate()->timeIntervalSinceReferenceDate() - 9.0);
    timer->setFireDate(sooner);
    EXPECT_EQ(timer->fireDate()->timeIntervalSinceReferenceDate(), sooner->timeIntervalSinceReferenceDate());
    clock.advance(1.0);
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return firings == 1; }));
}

TEST(NSRunLoop, TimersAddedForCommonModesFireWhileTracking)
{
    Testing::ManualClock clock;
    int commonFirings = 0, defaultFirings = 0;
    Ref<NSTimer> common = NSTimer::timerWithTimeInterval(1.0, false, [&](NSTimer*) { ++commonFirings; });
    NSRunLoop::mainRunLoop()->addTimer(common, NSRunLoopCommonModes);
    Ref<NSTimer> defaultOnly = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](NSTimer*) { ++defaultFirings; });
    clock.advance(1.0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return commonFirings == 1; }, 5, UITrackingRunLoopMode));
    EXPECT_EQ(defaultFirings, 0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return defaultFirings == 1; }));
}

TEST(NSRunLoop, RunModeAndRunUntilDate)
{
    std::thread([] {
        NSRunLoop* loop = NSRunLoop::currentRunLoop();
        EXPECT_FALSE(loop->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(1))) << "nothing to run";
        EXPECT_EQ(loop->currentMode(), nullptr);

        std::vector<std::string> modes;
        int firings = 0;
        Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(0.01, true, [&](NSTimer*) {
            ++firings;
            modes.push_back(NSRunLoop::currentRunLoop()->currentMode()->utf8());
        });
        // Long enough for several firings also when the thread waits for a
        // busy machine's processors.
        auto start = std::chrono::steady_clock::now();
        loop->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.3));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
        EXPECT_GE(firings, 3);
        EXPECT_EQ(modes.front(), "kCFRunLoopDefaultMode");
        timer->invalidate();
        // The loop ends once nothing is left to run.
        start = std::chrono::steady_clock::now();
        loop->run();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }).join();
}

}
