// AsyncTimeout: real-time firing, re-arming, cancelling, contexts, misuse.
#include <mossbank/io/async/AsyncTimeout.h>
#include <mossbank/io/async/RequestContext.h>

#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using mossbank::AsyncTimeout;
using mossbank::EventBase;
using mossbank::RequestContext;
using namespace std::chrono_literals;
using namespace torvane_test;

namespace {

class TestTimeout : public AsyncTimeout {
public:
    using AsyncTimeout::AsyncTimeout;
    void timeoutExpired() noexcept override
    {
        ++fired;
        firedAt = std::chrono::steady_clock::now();
        if (onExpired)
            onExpired();
    }
    int fired = 0;
    std::chrono::steady_clock::time_point firedAt;
    std::function<void()> onExpired;
};

} // namespace

TEST(AsyncTimeoutTest, FiresOnceAfterItsInterval)
{
    EventBase base;
    Watchdog watchdog(&base);
    TestTimeout timeout(&base);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(timeout.scheduleTimeout(30u));
    EXPECT_TRUE(timeout.isScheduled());
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(timeout.fired, 1);
    EXPECT_FALSE(timeout.isScheduled());
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(timeout.firedAt - start).count(), 30 - kLoopClockStepMs);
}

TEST(AsyncTimeoutTest, ReschedulingCountsFromNow)
{
    // Upper bounds far from the other time, so a busy machine cannot blur them.
    for (auto [first, second] : {std::pair {10ms, 60ms}, std::pair {3000ms, 20ms}}) {
        SCOPED_TRACE(first.count());
        EventBase base;
        Watchdog watchdog(&base);
        TestTimeout timeout(&base);
        auto start = std::chrono::steady_clock::now();
        timeout.scheduleTimeout(first);
        timeout.scheduleTimeout(second);
        EXPECT_TRUE(base.loop());
        EXPECT_EQ(timeout.fired, 1);
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(timeout.firedAt - start);
        EXPECT_GE(elapsed.count(), second.count() - kLoopClockStepMs);
        EXPECT_LT(elapsed.count(), 2000);
    }
}

TEST(AsyncTimeoutTest, CancelledOrDestroyedTimeoutNeverFires)
{
    EventBase base;
    Watchdog watchdog(&base);
    TestTimeout cancelled(&base);
    cancelled.scheduleTimeout(5000u);
    cancelled.cancelTimeout();
    EXPECT_FALSE(cancelled.isScheduled());
    {
        TestTimeout destroyed(&base);
        destroyed.scheduleTimeout(5000u);
    }
    // Neither timer holds the loop.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(base.loop());
    EXPECT_LT(elapsedMs(start), 2500);
    EXPECT_EQ(cancelled.fired, 0);
}

TEST(AsyncTimeoutTest, InternalTimeoutDoesNotKeepLoopRunning)
{
    EventBase base;
    TestTimeout internal(&base, AsyncTimeout::InternalEnum::INTERNAL);
    TestTimeout normal(&base);
    internal.scheduleTimeout(20u);
    normal.scheduleTimeout(60u);
    EXPECT_TRUE(base.loop());
    // The normal one kept the loop alive long enough for both.
    EXPECT_EQ(internal.fired, 1);
    EXPECT_EQ(normal.fired, 1);

    internal.scheduleTimeout(20u);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(internal.fired, 1);
    internal.cancelTimeout();
}

TEST(AsyncTimeoutTest, MayRescheduleOrDestroyItselfWhenExpired)
{
    EventBase base;
    Watchdog watchdog(&base);
    auto* timeout = new TestTimeout(&base);
    int rounds = 0;
    timeout->onExpired = [&] {
        if (++rounds < 3) {
            EXPECT_FALSE(timeout->isScheduled());
            timeout->scheduleTimeout(5u);
            return;
        }
        delete timeout;
    };
    timeout->scheduleTimeout(5u);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(rounds, 3);
}

TEST(AsyncTimeoutTest, ExpiresWithContextSavedWhenScheduled)
{
    EventBase base;
    Watchdog watchdog(&base);
    auto scheduled = std::make_shared<RequestContext>();
    auto loopContext = std::make_shared<RequestContext>();
    auto saved = RequestContext::setContext(scheduled);
    TestTimeout timeout(&base);
    std::shared_ptr<RequestContext> seen;
    timeout.onExpired = [&] { seen = RequestContext::saveContext(); };
    timeout.scheduleTimeout(5u);
    RequestContext::setContext(loopContext);
    RequestContext* scheduledRaw = scheduled.get();
    scheduled.reset(); // the timeout keeps it alive
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(seen.get(), scheduledRaw);
    EXPECT_EQ(RequestContext::saveContext(), loopContext);
    RequestContext::setContext(saved);
}

TEST(AsyncTimeoutTest, DetachAndAttachAgain)
{
    EventBase first, second;
    Watchdog watchdog(&second);
    TestTimeout timeout(&first);
    timeout.detachTimeoutManager();
    EXPECT_EQ(timeout.getTimeoutManager(), nullptr);
    timeout.detachTimeoutManager(); // no manager: nothing
    timeout.attachEventBase(&second);
    timeout.scheduleTimeout(5u);
    EXPECT_TRUE(first.loop());
    EXPECT_EQ(timeout.fired, 0);
    EXPECT_TRUE(second.loop());
    EXPECT_EQ(timeout.fired, 1);
}

TEST(AsyncTimeoutDeathTest, DetachingScheduledTimeoutIsFatal)
{
    EXPECT_DEATH(
        {
            EventBase base;
            TestTimeout timeout(&base);
            timeout.scheduleTimeout(1000u);
            timeout.detachEventBase();
        },
        "detachEventBase\\(\\) called on scheduled timeout; aborting");
}
