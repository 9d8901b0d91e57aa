// TAsyncTimeoutSet: one timer for many callbacks of the same interval.
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <mossbank/io/async/RequestContext.h>

#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using apache::thrift::async::TAsyncTimeoutSet;
using mossbank::EventBase;
using mossbank::RequestContext;
using namespace std::chrono_literals;
using namespace torvane_test;

namespace {

class TestCallback : public TAsyncTimeoutSet::Callback {
public:
    TestCallback(std::vector<std::string>* log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
    }
    void timeoutExpired() noexcept override
    {
        firedAt = std::chrono::steady_clock::now();
        log_->push_back(name_);
        if (onExpired)
            onExpired();
    }
    std::function<void()> onExpired;
    std::chrono::steady_clock::time_point firedAt;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Records how it was deleted.
class TrackedSet : public TAsyncTimeoutSet {
public:
    TrackedSet(EventBase* base, std::chrono::milliseconds interval, std::vector<std::string>* log,
        std::chrono::milliseconds atMostEveryN = 0ms)
        : TAsyncTimeoutSet(base, interval, atMostEveryN)
        , log_(log)
    {
    }

protected:
    void destroyNow(bool delayed) override
    {
        log_->push_back(delayed ? "set deleted later" : "set deleted");
        TAsyncTimeoutSet::destroyNow(delayed);
    }

private:
    std::vector<std::string>* log_;
};

int64_t msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

TEST(TAsyncTimeoutSetTest, DueCallbacksFireInSchedulingOrder)
{
    EventBase base;
    Watchdog watchdog(&base);
    std::vector<std::string> log;
    TAsyncTimeoutSet::UniquePtr set(new TAsyncTimeoutSet(&base, 20ms));
    TestCallback a(&log, "a"), b(&log, "b"), c(&log, "c");
    set->scheduleTimeout(&a);
    set->scheduleTimeout(&b);
    set->scheduleTimeout(&c);
    // Re-scheduling moves a callback to the tail.
    set->scheduleTimeout(&a);
    EXPECT_TRUE(a.isScheduled());
    // All three are due by the time the loop looks.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"b", "c", "a"}));
    EXPECT_FALSE(a.isScheduled());
}

TEST(TAsyncTimeoutSetTest, CancellingHeadRearmsForNextAndLastCancelStopsTimer)
{
    EventBase base;
    Watchdog watchdog(&base);
    std::vector<std::string> log;
    TAsyncTimeoutSet::UniquePtr set(new TAsyncTimeoutSet(&base, 60ms));
    TestCallback first(&log, "first"), second(&log, "second");
    auto start = std::chrono::steady_clock::now();
    set->scheduleTimeout(&first);
    std::this_thread::sleep_for(40ms);
    set->scheduleTimeout(&second);
    first.cancelTimeout();
    EXPECT_FALSE(first.isScheduled());
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"second"}));
    EXPECT_GE(msBetween(start, second.firedAt), 99);

    // Nothing scheduled: the set's timer does not hold the loop.
    TAsyncTimeoutSet::UniquePtr slowSet(new TAsyncTimeoutSet(&base, 10000ms));
    slowSet->scheduleTimeout(&first);
    first.cancelTimeout();
    auto idleStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(base.loop());
    EXPECT_LT(elapsedMs(idleStart), 5000);
}

TEST(TAsyncTimeoutSetTest, CallbackRescheduledFromItselfWaitsFullInterval)
{
    EventBase base;
    Watchdog watchdog(&base);
    std::vector<std::string> log;
    TAsyncTimeoutSet::UniquePtr set(new TAsyncTimeoutSet(&base, 15ms));
    TestCallback again(&log, "again");
    int fired = 0;
    again.onExpired = [&] {
        if (++fired < 3)
            set->scheduleTimeout(&again);
    };
    auto start = std::chrono::steady_clock::now();
    set->scheduleTimeout(&again);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(fired, 3);
    EXPECT_GE(msBetween(start, again.firedAt), 44);
}

TEST(TAsyncTimeoutSetTest, AtMostEveryNBoundsTheRearmDelay)
{
    // The second callback is scheduled while the first one's expiry is being
    // processed, so it is never due yet when the set re-arms, however late
    // the loop gets to run: the re-arm waits its interval, or atMostEveryN
    // when that is longer. Delays count from before the first was scheduled
    // (the loop's timers count from its cached time, which may be earlier
    // than the first callback's run); the upper bound of the first case
    // stays below the second case's lower one.
    struct Case {
        std::chrono::milliseconds atMostEveryN;
        int64_t minSecondDelay;
        int64_t maxSecondDelay;
    } cases[] = {{0ms, 38, 900}, {1000ms, 1015, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atMostEveryN.count());
        EventBase base;
        Watchdog watchdog(&base, 30s);
        std::vector<std::string> log;
        TAsyncTimeoutSet::UniquePtr set(new TAsyncTimeoutSet(&base, 20ms, c.atMostEveryN));
        TestCallback first(&log, "first"), second(&log, "second");
        first.onExpired = [&] { set->scheduleTimeout(&second); };
        auto start = std::chrono::steady_clock::now();
        set->scheduleTimeout(&first);
        EXPECT_TRUE(base.loop());
        EXPECT_EQ(log, (std::vector<std::string> {"first", "second"}));
        int64_t delay = msBetween(start, second.firedAt);
        EXPECT_GE(delay, c.minSecondDelay);
        EXPECT_LT(delay, c.maxSecondDelay);
    }
}

TEST(TAsyncTimeoutSetTest, CallbackMayDestroyTheSet)
{
    EventBase base;
    Watchdog watchdog(&base);
    std::vector<std::string> log;
    auto* set = new TrackedSet(&base, 10ms, &log);
    TestCallback killer(&log, "killer"), victim(&log, "victim");
    killer.onExpired = [&] {
        set->destroy();
        log.push_back("destroy returned");
        EXPECT_FALSE(victim.isScheduled());
    };
    set->scheduleTimeout(&killer);
    set->scheduleTimeout(&victim);
    std::this_thread::sleep_for(15ms);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"killer", "destroy returned", "set deleted later"}));
}

TEST(TAsyncTimeoutSetTest, DestroyCancelsCallbacksAndDeletesAtOnce)
{
    EventBase base;
    std::vector<std::string> log;
    auto* set = new TrackedSet(&base, 10ms, &log);
    TestCallback a(&log, "a");
    {
        TestCallback gone(&log, "gone");
        set->scheduleTimeout(&gone); // unlinks itself when destroyed
    }
    set->scheduleTimeout(&a);
    set->destroy();
    EXPECT_FALSE(a.isScheduled());
    EXPECT_EQ(log, (std::vector<std::string> {"set deleted"}));
    EXPECT_TRUE(base.loop());
}

TEST(TAsyncTimeoutSetTest, CallbackRunsWithContextSavedWhenScheduled)
{
    EventBase base;
    Watchdog watchdog(&base);
    std::vector<std::string> log;
    TAsyncTimeoutSet::UniquePtr set(new TAsyncTimeoutSet(&base, 5ms));
    auto scheduled = std::make_shared<RequestContext>();
    auto saved = RequestContext::setContext(scheduled);
    TestCallback callback(&log, "callback");
    std::shared_ptr<RequestContext> seen;
    callback.onExpired = [&] { seen = RequestContext::saveContext(); };
    set->scheduleTimeout(&callback);
    RequestContext::setContext(nullptr);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(seen, scheduled);
    EXPECT_EQ(RequestContext::saveContext(), nullptr);
    RequestContext::setContext(saved);
}
