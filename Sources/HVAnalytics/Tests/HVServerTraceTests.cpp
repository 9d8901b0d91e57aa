// Counters, sampled events and network-request records of the analytics
// logger, and the server traces that follow work across threads.
#include <HVAnalytics/HVAnalytics.h>
#include <HVAnalytics/HVServerTrace.h>

#include <HVBase/HVTrace.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>
#include <dispatch/semaphore.h>

#include <gtest/gtest.h>

namespace {

TEST(HVAnalyticsCounters, CountOnTheQueueWhileEnabledAndSampledEventsOnlyWhenSampled)
{
    auto analytics = make<HVAnalytics>();
    analytics->logCounterEvent(NSSTR("networker_retried_requests"));
    analytics->logCounterEvent(NSSTR("networker_retried_requests"));
    analytics->setEnabled(false);
    analytics->logCounterEvent(NSSTR("networker_retried_requests"));
    analytics->setEnabled(true);
    EXPECT_EQ(analytics->counterValue(NSSTR("networker_retried_requests")), 2);

    int blockCalls = 0;
    auto extras = [&] {
        ++blockCalls;
        return NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k"));
    };
    analytics->logSampledEvent_DEPRECATED(NSSTR("spdy_disabled"), NSSTR("app"), extras);
    ASSERT_EQ(analytics->pendingEvents()->count(), 1u);
    analytics->setSampled(false);
    analytics->logSampledEvent_DEPRECATED(NSSTR("spdy_disabled"), NSSTR("app"), extras);
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(analytics->pendingEvents()->count(), 1u);
    EXPECT_EQ(analytics->counterValue(NSSTR("spdy_disabled")), 1);
}

TEST(HVAnalyticsCounters, NetworkRequestsAreRecordedAndTimesOutOfOrderAsserted)
{
    ScopedSoftAssertCapture capture;
    auto analytics = make<HVAnalytics>();
    Ref<NSURL> URL = NSURL::URLWithString(NSSTR("https://graph.example/me"));
    analytics->logNetworkRequestWithURL(URL, 1, 2, 3, 4, 5, 10, 20, true);
    analytics->logNetworkRequestWithURL(nullptr, 1, 2, 3, 4, 5, 10, 20, true);
    EXPECT_TRUE(capture.takeAssertions().empty());
    analytics->logNetworkRequestWithURL(URL, 1, 2, 1.5, 4, 3, -1, 0, false);
    EXPECT_EQ(capture.takeAssertionReasons(),
        (std::vector<std::string> { "(requestEndTime == 0 || requestEndTime >= requestBeginTime)", "(responseEndTime >= responseBeginTime)", "(bytesUp >= 0)" }));
    std::vector<HVAnalytics::NetworkRequestRecord> records = analytics->networkRequests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytesDown, 20);
    EXPECT_TRUE(records[0].success);
    EXPECT_FALSE(records[1].success);
}

TEST(HVServerTrace, TracersMakeTheirNodeCurrentAndAsyncWorkFollowsIt)
{
    EXPECT_FALSE(HVAnalyticsTracerStart(HVAnalyticsTraceSiteNetworkerAddRequest, nullptr)) << "tracing is off";
    HVSetTracingEnabled(true);
    {
        Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStart(HVAnalyticsTraceSiteNetworkerAddRequest, nullptr);
        ASSERT_TRUE(tracer);
        Ref<HVServerThreadNode> node = HVServerThreadNode::threadLocalNode();
        ASSERT_EQ(node.get(), tracer->node());
        EXPECT_EQ(str(node->nodeDescription()), "-[HVNetworker addRequest:]");

        Ref<HVServerRemoteNode> remote = node->newRemoteChildNodeWithDescription(HVServerTraceRemoteRequestDescription, nullptr);
        EXPECT_EQ(remote->parent(), node.get());
        EXPECT_EQ(remote->traceID(), node->traceID());
        EXPECT_EQ(str(remote->remoteMetadata()), str(NSString::stringWithFormat("%llx:%llx", (unsigned long long)node->traceID(), (unsigned long long)remote->nodeID())));
        EXPECT_EQ(remote->sendTime(), 0);

        Ref<dispatch_semaphore_s> done = dispatch_semaphore_create(0);
        Ref<HVServerThreadNode> seen;
        HVAnalyticsTracedDispatchAsync(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
            seen = HVServerThreadNode::threadLocalNode();
            dispatch_semaphore_signal(done);
        });
        ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
        ASSERT_TRUE(seen);
        EXPECT_EQ(str(seen->nodeDescription()), "async work");
        EXPECT_EQ(seen->parent(), node.get());
    }
    EXPECT_FALSE(HVServerThreadNode::threadLocalNode()) << "the tracer's end restores the thread";
    HVSetTracingEnabled(false);

    Ref<NSDictionary> details = HVTraceUtils::dictionaryFromErrorDetails(NSError::errorWithDomain(NSSTR("D"), 7, nullptr));
    EXPECT_TRUE(NSNumber::numberWithInt(7)->isEqual(details->objectForKey(NSSTR("error_code"))));
    EXPECT_EQ(str(cast<NSString>(details->objectForKey(NSSTR("error_domain")))), "D");
}

} // namespace
