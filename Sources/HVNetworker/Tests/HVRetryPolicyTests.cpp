// Retry policies and their state: the time-out of each attempt, the count
// of attempts allowed, reset, and the arguments each policy refuses.
#include <HVNetworker/HVExponentialRetryPolicy.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVSemiStaticRetryPolicy.h>
#include <HVNetworker/HVUploadSizeBasedRetryPolicy.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSException.h>
#include <Testing/Strings.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The time-outs of every attempt the state allows, then one more.
std::vector<double> attempts(HVRequestRetryState* state)
{
    std::vector<double> timeouts;
    while (state->hasAttemptRemaining())
        timeouts.push_back(state->calculateNextTimeoutInterval());
    return timeouts;
}


using HVRetryPolicyTest = SoftAssertCapture;

TEST_F(HVRetryPolicyTest, EachPolicyGivesItsTimeoutsForOnePlusMaxRetriesAttempts)
{
    struct Case {
        const char* name;
        Ref<HVRequestRetryPolicy> policy;
        std::vector<double> timeouts;
    };
    const Case cases[] = {
        { "base, no retries", make<HVRequestRetryPolicy>(4, 0), { 4 } },
        { "base defaults", make<HVRequestRetryPolicy>(), { 10, 10, 10, 10, 10, 10 } },
        { "exponential defaults", make<HVExponentialRetryPolicy>(), { 10, 25, 62.5, 156.25, 390.625, 976.5625 } },
        { "exponential 2x", make<HVExponentialRetryPolicy>(1, 3, 2), { 1, 3, 9, 27 } },
        { "semi-static defaults", make<HVSemiStaticRetryPolicy>(), { 30, 60, 60, 60, 60, 60 } },
        { "semi-static given", make<HVSemiStaticRetryPolicy>(5, 7, 2), { 5, 7, 7 } },
        // 1 MiB at 16 KiB/s is 64 s plus 15 s of latency; growth 1.5, kept within 60..300.
        { "upload 1 MiB", make<HVUploadSizeBasedRetryPolicy>(1048576), { 79, 118.5, 177.75, 266.625 } },
        // The stored time-out grows unclamped while the answer stays within the bounds.
        { "upload clamped", make<HVUploadSizeBasedRetryPolicy>(1, 4, 1, 3.0f, 1, 5, 20), { 5, 6, 18, 20, 20 } },
        // Bounds reach the state as whole seconds.
        { "upload whole-second bounds", make<HVUploadSizeBasedRetryPolicy>(1, 3, 1, 4.0f, 1, 10.7, 20.9), { 10, 10, 20, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<HVRequestRetryState> state = c.policy->stateWithPolicy();
        EXPECT_EQ(attempts(state.get()), c.timeouts);
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVRetryPolicyTest, CountingBeyondTheAllowedAttemptsAssertsButStillAnswers)
{
    Ref<HVRequestRetryState> base = make<HVRequestRetryPolicy>(3, 1)->stateWithPolicy();
    attempts(base.get());
    EXPECT_EQ(base->calculateNextTimeoutInterval(), 3);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Request policy exceeded valid number of attempts." }));

    Ref<HVRequestRetryState> semiStatic = make<HVSemiStaticRetryPolicy>(3, 4, 0)->stateWithPolicy();
    attempts(semiStatic.get());
    EXPECT_EQ(semiStatic->calculateNextTimeoutInterval(), 4);
    EXPECT_TRUE(takeAssertions().empty());

    Ref<HVRequestRetryState> blockless = make<HVRequestRetryState>(3, 1, nullptr, nullptr);
    EXPECT_EQ(blockless->calculateNextTimeoutInterval(), 10);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Request retry state needs a calculation block to compute timeout intervals" }));
}

TEST_F(HVRetryPolicyTest, ResetStartsOverWithAFreshContext)
{
    int contexts = 0;
    auto state = make<HVRequestRetryState>(
        2, 2, [&] { ++contexts; return Ref<NSObject>(make<HVExponentialRetryPolicyContext>()); },
        [](HVRequestRetryState* state, NSObject*) {
            if (state->countAttempt())
                state->setCurrentTimeout(state->currentTimeout() * 2);
            return state->currentTimeout();
        });
    EXPECT_EQ(contexts, 1);
    EXPECT_EQ(attempts(state.get()), (std::vector<double> { 2, 4, 8 }));
    state->reset();
    EXPECT_EQ(contexts, 2);
    EXPECT_FALSE(state->firstAttemptMade());
    EXPECT_EQ(state->retryCount(), 0u);
    EXPECT_EQ(attempts(state.get()), (std::vector<double> { 2, 4, 8 }));

    Ref<HVRequestRetryState> exponential = make<HVExponentialRetryPolicy>(10, 1)->stateWithPolicy();
    attempts(exponential.get());
    exponential->reset();
    EXPECT_EQ(exponential->calculateNextTimeoutInterval(), 10);
    EXPECT_EQ(exponential->calculateNextTimeoutInterval(), 25);
}

TEST_F(HVRetryPolicyTest, AConnectAttemptCountsLikeARequestAttempt)
{
    Ref<HVRequestRetryState> state = make<HVSemiStaticRetryPolicy>(3, 9, 1)->stateWithPolicy();
    EXPECT_TRUE(state->hasConnectAttemptRemaining());
    EXPECT_EQ(state->nextConnectTimeout(), 3);
    EXPECT_EQ(state->calculateNextTimeoutInterval(), 9);
    EXPECT_FALSE(state->hasConnectAttemptRemaining());
    state->nextConnectTimeout();
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST(HVRetryPolicyArguments, RefusedArgumentsRaiseTheirReasons)
{
    struct Case {
        std::function<void()> make;
        const char* reason;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        { [] { make<HVRequestRetryPolicy>(0, 1); }, "initialTimeout should be greater than zero." },
        { [&] { make<HVRequestRetryPolicy>(nan, 1); }, "initialTimeout should be greater than zero." },
        { [] { make<HVRequestRetryState>(-1, 1); }, "initialTimeout should be greater than zero." },
        { [] { make<HVExponentialRetryPolicy>(1, 1, 0.5); }, "backOffMultiplier should be greater than or equal to 1." },
        { [&] { make<HVExponentialRetryPolicy>(1, 1, nan); }, "backOffMultiplier should be greater than or equal to 1." },
        { [] { make<HVSemiStaticRetryPolicy>(1, 0, 1); }, "backupTimeout should be greater than zero." },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 1, 0.9f, 1, 1, 2); }, "growthFactor should be equal or greater than 1" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 1, 1.0f, -1, 1, 2); }, "responseLatency should be equal or greater than 0" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 1, 1.0f, 1, -1, 2); }, "minimumTimeout should be equal or greater than 0" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 1, 1.0f, 1, 1, -2); }, "maximumTimeout should be equal or greater than 0" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 1, 1.0f, 1, 2, 2); }, "maximumTimeout should be bigger than minimumTimeout" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(10, 1, 0, 1.0f, 1, 1, 2); }, "uploadSpeed should be greater than 0" },
        { [] { make<HVUploadSizeBasedRetryPolicy>(0, 1, 1, 1.0f, 1, 1, 2); }, "dataSize should be greater than 0" },
        // Less than a second of upload and no latency: no time at all.
        { [] { make<HVUploadSizeBasedRetryPolicy>(1000, 1, 16384, 1.0f, 0, 1, 2); }, "initialTimeout should be greater than zero." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(NetworkerTesting::reasonRaisedBy(c.make), c.reason);
        EXPECT_EQ(NetworkerTesting::nameRaisedBy(c.make), "NSInvalidArgumentException");
    }
}

} // namespace
