// CFRunLoopTests.cpp: run-loop passes, results, sources, timers, observers
// and the clocks.
#include <CoreFoundation/CoreFoundation.h>

#include <dispatch/dispatch.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using Testing::pumpMainRunLoopUntil;

namespace {

// A version 0 source that does nothing keeps a mode from being empty.
Ref<CFRunLoopSource> makeKeepAliveSource()
{
    CFRunLoopSourceContext context {};
    return CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
}

// Runs `body` on a new thread with its own run loop and waits for it.
void onThreadWithRunLoop(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

const char* activityName(CFRunLoopActivity activity)
{
    switch (activity) {
    case kCFRunLoopEntry:
        return "entry";
    case kCFRunLoopBeforeTimers:
        return "timers";
    case kCFRunLoopBeforeSources:
        return "sources";
    case kCFRunLoopBeforeWaiting:
        return "waiting";
    case kCFRunLoopAfterWaiting:
        return "woken";
    case kCFRunLoopExit:
        return "exit";
    case kCFRunLoopAllActivities:
        break;
    }
    return "?";
}

TEST(CFRunLoop, ObserversSeeOnePassInOrderAndByOrderValue)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        CFRunLoopAddSource(loop, makeKeepAliveSource(), kCFRunLoopDefaultMode);
        std::vector<std::string> events;
        auto observe = [&](const char* name, CFIndex order) {
            Ref<CFRunLoopObserver> observer = CFRunLoopObserverCreateWithHandler(kCFAllocatorDefault, kCFRunLoopAllActivities, true, order,
                [&events, name](CFRunLoopObserverRef, CFRunLoopActivity activity) { events.push_back(std::string(activityName(activity)) + ":" + name); });
            CFRunLoopAddObserver(loop, observer, kCFRunLoopDefaultMode);
            return observer;
        };
        auto late = observe("late", 10);
        auto early = observe("early", -5);
        auto lateToo = observe("late2", 10);

        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false), kCFRunLoopRunTimedOut);
        std::vector<std::string> expected;
        for (const char* activity : { "entry", "timers", "sources", "waiting", "woken", "exit" }) {
            for (const char* name : { "early", "late", "late2" })
                expected.push_back(std::string(activity) + ":" + name);
        }
        EXPECT_EQ(events, expected);
    });
}

TEST(CFRunLoop, NonRepeatingObserverIsCalledOnceThenInvalid)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        CFRunLoopAddSource(loop, makeKeepAliveSource(), kCFRunLoopDefaultMode);
        int calls = 0;
        auto observer = CFRunLoopObserverCreateWithHandler(kCFAllocatorDefault, kCFRunLoopBeforeWaiting | kCFRunLoopExit, false, 0,
            [&](CFRunLoopObserverRef, CFRunLoopActivity) { ++calls; });
        CFRunLoopAddObserver(loop, observer, kCFRunLoopDefaultMode);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(CFRunLoopObserverIsValid(observer));
        EXPECT_FALSE(CFRunLoopContainsObserver(loop, observer, kCFRunLoopDefaultMode));
    });
}

TEST(CFRunLoop, RunReturnsWhyItEnded)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false), kCFRunLoopRunFinished) << "an empty mode";

        CFRunLoopSourceContext context {};
        static int performed;
        performed = 0;
        context.perform = [](void*) { ++performed; };
        Ref<CFRunLoopSource> source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
        CFRunLoopAddSource(loop, source, kCFRunLoopDefaultMode);

        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.03, false), kCFRunLoopRunTimedOut);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut) << "a poll";

        // A signal from another thread, with a wake-up, is handled.
        std::thread signaller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            CFRunLoopSourceSignal(source);
            CFRunLoopWakeUp(loop);
        });
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5, true), kCFRunLoopRunHandledSource);
        signaller.join();
        EXPECT_EQ(performed, 1);

        // Stopped from another thread while waiting, and stopped before running.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            CFRunLoopStop(loop);
        });
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5, false), kCFRunLoopRunStopped);
        stopper.join();
        CFRunLoopStop(loop);
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5, false), kCFRunLoopRunStopped);
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false), kCFRunLoopRunTimedOut) << "a stop counts once";

        // Removing the last source finishes the run.
        CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] { CFRunLoopRemoveSource(loop, source, kCFRunLoopDefaultMode); });
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5, false), kCFRunLoopRunFinished);
    });
}

TEST(CFRunLoop, SignalledSourcesArePerformedByOrderAndScheduledPerMode)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        struct Record {
            std::vector<std::string> events;
        } record;
        struct Info {
            Record* record;
            std::string name;
        };
        auto makeSource = [](Info* info, CFIndex order) {
            CFRunLoopSourceContext context {};
            context.info = info;
            context.schedule = [](void* info, CFRunLoopRef, const CFRunLoopMode& mode) {
                auto* self = static_cast<Info*>(info);
                self->record->events.push_back("schedule " + self->name + " " + mode);
            };
            context.cancel = [](void* info, CFRunLoopRef, const CFRunLoopMode& mode) {
                auto* self = static_cast<Info*>(info);
                self->record->events.push_back("cancel " + self->name + " " + mode);
            };
            context.perform = [](void* info) {
                auto* self = static_cast<Info*>(info);
                self->record->events.push_back("perform " + self->name);
            };
            return CFRunLoopSourceCreate(kCFAllocatorDefault, order, &context);
        };
        Info first { &record, "a" }, second { &record, "b" };
        auto a = makeSource(&first, 5);
        auto b = makeSource(&second, 1);
        CFRunLoopAddSource(loop, a, kCFRunLoopDefaultMode);
        CFRunLoopAddSource(loop, b, kCFRunLoopDefaultMode);
        CFRunLoopAddSource(loop, b, "Other");
        CFRunLoopSourceSignal(a);
        CFRunLoopSourceSignal(b);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        // Performed once per signal.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        CFRunLoopSourceInvalidate(b);
        CFRunLoopSourceSignal(b);
        EXPECT_FALSE(CFRunLoopSourceIsValid(b));
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        CFRunLoopRemoveSource(loop, a, kCFRunLoopDefaultMode);
        EXPECT_EQ(record.events, (std::vector<std::string> {
                                     "schedule a kCFRunLoopDefaultMode",
                                     "schedule b kCFRunLoopDefaultMode",
                                     "schedule b Other",
                                     "perform b",
                                     "perform a",
                                     "cancel b kCFRunLoopDefaultMode",
                                     "cancel b Other",
                                     "cancel a kCFRunLoopDefaultMode",
                                 }));
    });
}

TEST(CFRunLoop, CommonModeTimersFireWhileTracking)
{
    CFRunLoopRef main = CFRunLoopGetMain();
    int commonFirings = 0, defaultFirings = 0;
    CFAbsoluteTime soon = CFAbsoluteTimeGetCurrent() + 0.01;
    auto common = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, soon, 0, 0, 0, [&](CFRunLoopTimerRef) { ++commonFirings; });
    auto defaultOnly = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, soon, 0, 0, 0, [&](CFRunLoopTimerRef) { ++defaultFirings; });
    CFRunLoopAddTimer(main, common, kCFRunLoopCommonModes);
    CFRunLoopAddTimer(main, defaultOnly, kCFRunLoopDefaultMode);
    EXPECT_TRUE(CFRunLoopContainsTimer(main, common, UITrackingRunLoopMode));

    std::string modeInTimer;
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return commonFirings == 1; }, 5, UITrackingRunLoopMode));
    Testing::pumpMainRunLoop(0.03, UITrackingRunLoopMode);
    EXPECT_EQ(defaultFirings, 0);
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return defaultFirings == 1; }));
    EXPECT_EQ(commonFirings, 1) << "a non-repeating timer fires once";
    EXPECT_FALSE(CFRunLoopTimerIsValid(common));
    EXPECT_FALSE(CFRunLoopContainsTimer(main, common, kCFRunLoopDefaultMode));
}

TEST(CFRunLoop, AModeMadeCommonLaterGetsTheCommonItems)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        int firings = 0;
        auto timer = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), 0, 0, 0, [&](CFRunLoopTimerRef) { ++firings; });
        CFRunLoopAddTimer(loop, timer, kCFRunLoopCommonModes);
        EXPECT_EQ(CFRunLoopRunInMode("Custom", 0.01, false), kCFRunLoopRunFinished);
        CFRunLoopAddCommonMode(loop, "Custom");
        EXPECT_TRUE(CFRunLoopContainsTimer(loop, timer, "Custom"));
        CFRunLoopRunInMode("Custom", 0.01, false);
        EXPECT_EQ(firings, 1);
    });
}

TEST(CFRunLoop, RepeatingTimerSkipsMissedFiringsAndStopsWhenInvalidated)
{
    Testing::ManualClock clock;
    onThreadWithRunLoop([&] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        CFRunLoopAddSource(loop, makeKeepAliveSource(), kCFRunLoopDefaultMode);
        CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
        std::vector<CFAbsoluteTime> firedAt;
        auto timer = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, start + 1, 1, 0, 0, [&](CFRunLoopTimerRef) { firedAt.push_back(CFAbsoluteTimeGetCurrent() - start); });
        CFRunLoopAddTimer(loop, timer, kCFRunLoopDefaultMode);
        EXPECT_TRUE(CFRunLoopTimerDoesRepeat(timer));

        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        EXPECT_TRUE(firedAt.empty());
        clock.advance(1);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        clock.advance(2.5);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        // Times are differences of large absolute times: equal to rounding.
        ASSERT_EQ(firedAt.size(), 2u);
        EXPECT_NEAR(firedAt[0], 1, 1e-6);
        EXPECT_NEAR(firedAt[1], 3.5, 1e-6);
        EXPECT_NEAR(CFRunLoopTimerGetNextFireDate(timer) - start, 4, 1e-6);

        // A fire date set by hand replaces the schedule.
        CFRunLoopTimerSetNextFireDate(timer, start + 10);
        clock.advance(1);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        EXPECT_EQ(firedAt.size(), 2u);
        clock.advance(5.5);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        EXPECT_EQ(firedAt.size(), 3u);

        CFRunLoopTimerInvalidate(timer);
        clock.advance(5);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        EXPECT_EQ(firedAt.size(), 3u);
        EXPECT_FALSE(CFRunLoopContainsTimer(loop, timer, kCFRunLoopDefaultMode));
    });
}

TEST(CFRunLoop, ManualClockAdvanceWakesASleepingLoop)
{
    Testing::ManualClock clock;
    std::atomic<bool> sleeping { false };
    std::atomic<int> firings { 0 };
    std::atomic<CFRunLoopRunResult> result { CFRunLoopRunResult(0) };
    std::thread thread([&] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        auto timer = CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 60, 0, 0, 0, [&](CFRunLoopTimerRef) { ++firings; });
        CFRunLoopAddTimer(loop, timer, kCFRunLoopDefaultMode);
        auto observer = CFRunLoopObserverCreateWithHandler(kCFAllocatorDefault, kCFRunLoopBeforeWaiting, true, 0, [&](CFRunLoopObserverRef, CFRunLoopActivity) { sleeping = true; });
        CFRunLoopAddObserver(loop, observer, kCFRunLoopDefaultMode);
        // Finished once the fired one-shot timer leaves the mode empty.
        result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false);
    });
    while (!sleeping)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(firings.load(), 0);
    clock.advance(60);
    thread.join();
    EXPECT_EQ(firings.load(), 1);
    EXPECT_EQ(result.load(), kCFRunLoopRunFinished);
}

// Another thread moves the fire dates of two due timers while the loop
// collects and orders them (ThreadSanitizer checks that the loop reads the
// dates under its lock).
TEST(CFRunLoop, FireDatesMovedFromAnotherThreadWhileTimersAreDue)
{
    Testing::ManualClock clock;
    CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    std::atomic<int> firings { 0 };
    std::vector<Ref<CFRunLoopTimer>> timers;
    for (int i = 0; i < 2; ++i) {
        timers.push_back(CFRunLoopTimerCreateWithHandler(kCFAllocatorDefault, start + 1000, 1000, 0, 0, [&](CFRunLoopTimerRef) { ++firings; }));
        CFRunLoopAddTimer(CFRunLoopGetMain(), timers.back(), kCFRunLoopDefaultMode);
    }
    std::atomic<bool> isDone { false };
    std::thread mover([&] {
        for (int round = 0; !isDone; ++round) {
            for (size_t i = 0; i < timers.size(); ++i)
                CFRunLoopTimerSetNextFireDate(timers[i], start - 1 - double((round + i) % 2));
        }
    });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return firings >= 200; }, 10));
    isDone = true;
    mover.join();
    for (auto& timer : timers)
        CFRunLoopTimerInvalidate(timer);
}

TEST(CFRunLoop, TimerContextIsReleasedOnInvalidation)
{
    static int retains, releases;
    retains = releases = 0;
    CFRunLoopTimerContext context {};
    int payload = 0;
    context.info = &payload;
    context.retain = [](const void* info) {
        ++retains;
        return info;
    };
    context.release = [](const void*) { ++releases; };
    auto timer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 100, 0, 0, 0, [](CFRunLoopTimerRef, void*) { }, &context);
    CFRunLoopTimerSetTolerance(timer, -1);
    EXPECT_EQ(CFRunLoopTimerGetTolerance(timer), 0);
    CFRunLoopTimerSetTolerance(timer, 0.5);
    EXPECT_EQ(CFRunLoopTimerGetTolerance(timer), 0.5);
    EXPECT_EQ(retains, 1);
    EXPECT_EQ(releases, 0);
    CFRunLoopTimerInvalidate(timer);
    CFRunLoopTimerInvalidate(timer);
    EXPECT_EQ(releases, 1);
    timer = nullptr;
    EXPECT_EQ(releases, 1);
}

TEST(CFRunLoop, PerformedBlocksRunInTheirModeOnly)
{
    onThreadWithRunLoop([] {
        CFRunLoopRef loop = CFRunLoopGetCurrent();
        CFRunLoopAddSource(loop, makeKeepAliveSource(), kCFRunLoopCommonModes);
        CFRunLoopAddSource(loop, makeKeepAliveSource(), "Other");
        std::vector<std::string> ran;
        CFRunLoopPerformBlock(loop, "Other", [&] { ran.push_back("other"); });
        CFRunLoopPerformBlock(loop, kCFRunLoopCommonModes, [&] { ran.push_back("common"); });
        CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] { ran.push_back("default"); });
        EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true), kCFRunLoopRunHandledSource);
        EXPECT_EQ(ran, (std::vector<std::string> { "common", "default" }));
        CFRunLoopRunInMode("Other", 0, true);
        EXPECT_EQ(ran.back(), "other");
    });
}

TEST(CFRunLoop, CurrentModeAndLoopIdentity)
{
    EXPECT_EQ(CFRunLoopGetCurrent(), CFRunLoopGetMain());
    EXPECT_EQ(CFRunLoopCopyCurrentMode(CFRunLoopGetMain()), "");
    std::string modeInside;
    dispatch_async(dispatch_get_main_queue(), [&] { modeInside = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent()); });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return !modeInside.empty(); }, 5, UITrackingRunLoopMode));
    EXPECT_EQ(modeInside, UITrackingRunLoopMode);

    CFRunLoopRef other = nullptr;
    std::thread([&] { other = CFRunLoopGetCurrent(); EXPECT_NE(CFRunLoopGetMain(), other); }).join();
    EXPECT_NE(other, CFRunLoopGetMain());
}

TEST(CFClock, ManualModeFreezesAndAdvancesTheClocksTogether)
{
    CFTimeInterval mediaBefore;
    {
        Testing::ManualClock clock;
        CFTimeInterval media = CFMediaClockGetCurrent();
        CFAbsoluteTime absolute = CFAbsoluteTimeGetCurrent();
        dispatch_time_t dispatchNow = dispatch_time(DISPATCH_TIME_NOW, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(CFMediaClockGetCurrent(), media);
        EXPECT_EQ(CFAbsoluteTimeGetCurrent(), absolute);
        clock.advance(2.5);
        EXPECT_NEAR(CFMediaClockGetCurrent() - media, 2.5, 1e-6);
        EXPECT_NEAR(CFAbsoluteTimeGetCurrent() - absolute, 2.5, 1e-6);
        EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 0) - dispatchNow, 2500 * NSEC_PER_MSEC);
        mediaBefore = CFMediaClockGetCurrent();
    }
    // Back in real time, the media clock goes on from where it stood.
    CFTimeInterval mediaAfter = CFMediaClockGetCurrent();
    EXPECT_GE(mediaAfter, mediaBefore);
    EXPECT_LT(mediaAfter - mediaBefore, 1.0);
    // The absolute time is the system's again: seconds since 2001.
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent() + kCFAbsoluteTimeIntervalSince1970, double(std::time(nullptr)), 2.0);
}

}
