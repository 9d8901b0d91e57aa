// The service front end over a networker, against the local server:
// results, classified failures, progress, cancellation by the token (also
// when it is dropped) and the configuration applied to the request.
#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVNetworker.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVNetworkerRequestQueue.h>
#include <HVNetworker/HVNetworkerSlots.h>
#include <HVNetworker/HVService.h>
#include <HVNetworker/HVSpdyCallbackHandler.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVServerSetting.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNotificationCenter.h>
#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

#include "NetworkerTestSupport.h"

namespace {

// Forwards to the networker with its own URL request generator, as a
// session's dispatcher does, and counts the cancellations asked of it.
class CountingDispatch : public NSObject, public HVNetworkDispatch {
    OBJC_CLASS(CountingDispatch, NSObject, HVNetworkDispatch)
public:
    CountingDispatch(HVNetworker* networker, HVURLRequestGenerator* generator) : m_networker(networker), m_generator(generator) { }
    void addRequest(HVNetworkerRequest* request) override
    {
        request->setUrlRequestGenerator(m_generator.get());
        m_networker->addRequest(request);
    }
    void cancelRequests(NSArray* requests) override
    {
        cancels += requests->count();
        m_networker->cancelRequests(requests);
    }
    void cancelAllRequests() override { m_networker->cancelAllRequests(); }
    void waitUntilIdle() override { m_networker->waitUntilIdle(); }
    std::atomic<size_t> cancels { 0 };

private:
    Ref<HVNetworker> m_networker;
    Ref<HVURLRequestGenerator> m_generator;
};

} // namespace

OBJC_REGISTER_CLASS(CountingDispatch)

namespace {

class HVServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        HVServerEndpoint endpoint { "localhost", m_server.httpsPort(), 0, m_server.authorityFile() };
        HVSetConfiguredServerForTesting(&endpoint);
        NetworkerTesting::setNetwork(m_networker.get(), HVReachabilityStateWiFi);
    }
    void TearDown() override
    {
        m_networker->waitUntilIdle();
        HVSetConfiguredServerForTesting(nullptr);
    }

    Id<HVRequest> me(const char* token = "trellion-admin-token")
    {
        auto graph = make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(ns(token), NSSTR("access_token")).get(), NSSTR("GET"));
        return Id<HVRequest>(graph.get());
    }

    // Sends with callbacks that record on the main queue.
    Id<HVServiceTransactionMutating> send(const Id<HVRequest>& request, HVServiceConfigurationCallback configure = nullptr)
    {
        return m_service->sendRequest(
            request, dispatch_get_main_queue().get(),
            [this](NSObject* result) { m_events.push_back(result ? "success" : "success without result"); },
            [this](NSError* error) {
                auto* underlying = dyn_cast<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
                m_events.push_back(str(error->domain()) + "/" + std::to_string(error->code())
                    + (underlying ? " " + str(underlying->domain()) + "/" + std::to_string(underlying->code()) : ""));
            },
            [this](HVNetworkTransportProgress* progress, bool upload) { m_events.push_back(upload ? "upload" : "download"); }, std::move(configure));
    }

    bool waitForEnd()
    {
        return Testing::pumpMainRunLoopUntil([&] {
            return std::any_of(m_events.begin(), m_events.end(), [](const std::string& event) { return event != "upload" && event != "download"; });
        }, 30);
    }

    Testing::HalvoraServer m_server;
    Ref<HVURLRequestGenerator> m_generator = make<HVURLRequestGenerator>(NSSTR("trellion-test-app-secret"), NSSTR("412.0"));
    Ref<HVNetworker> m_networker = NetworkerTesting::makeNetworker(make<NSNotificationCenter>().get());
    Ref<CountingDispatch> m_dispatch = make<CountingDispatch>(m_networker.get(), m_generator.get());
    Ref<HVService> m_service = make<HVService>(Id<HVNetworkDispatch>(m_dispatch.get()));
    std::vector<std::string> m_events;
};

TEST_F(HVServiceTest, AResultReachesTheCallerAfterItsProgressAndEndsTheTransaction)
{
    Id<HVServiceTransactionMutating> token = send(me(), [](const Id<HVNetworkConfigurationProtocol>& configuration) {
        configuration->setShouldUseSPDY(false);
        configuration->setRequestPriority(0);
    });
    auto* request = cast<HVServiceTransactionToken>(token.object())->request();
    EXPECT_TRUE(request->disableSPDY());
    EXPECT_EQ(request->priority(), 0u);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_events.back(), "success");
    EXPECT_NE(std::find(m_events.begin(), m_events.end(), "download"), m_events.end());
    EXPECT_TRUE(request->headers());

    // Reports after the end are dropped; so is a cancellation.
    m_events.clear();
    dispatch_sync(m_service->queue(), [&] {
        m_service->networkerRequestDidUpdateUploadProgress(request, 1, true);
        m_service->networkerRequestDidFail(request, nullptr);
    });
    token->cancel();
    dispatch_sync(m_service->queue(), [] { });
    Testing::pumpMainRunLoopUntilDueWorkRan();
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_dispatch->cancels.load(), 0u);
}

TEST_F(HVServiceTest, FailuresArriveAsServiceErrorsWithTheReportedOne)
{
    // A connection reset on every attempt; one attempt only.
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "drop": true}]})");
    Id<HVServiceTransactionMutating> token = send(me(), [](const Id<HVNetworkConfigurationProtocol>& configuration) {
        configuration->setRetryPolicy(make<HVRequestRetryPolicy>(10, 0).get());
    });
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_events.back(), "com.halvora.service/1 NSURLErrorDomain/-1005");

    struct Case {
        const char* domain;
        NSInteger code;
        HVServiceErrorType type;
    };
    const Case cases[] = {
        { "NSURLErrorDomain", -1009, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", -1003, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", -1004, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", -1020, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", 302, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", 1, HVServiceErrorTypeNoConnection },
        { "NSURLErrorDomain", -999, HVServiceErrorTypeCancelled },
        { "NSURLErrorDomain", -72005, HVServiceErrorTypeCancelled },
        { "NSURLErrorDomain", -1001, HVServiceErrorTypeFailed },
        { "HVAPIErrorDomain", -1009, HVServiceErrorTypeFailed },
        { "SpdyErrorDomain", -999, HVServiceErrorTypeFailed },
    };
    for (const Case& c : cases) {
        Ref<NSError> error = NSError::errorWithDomain(ns(c.domain), c.code, nullptr);
        EXPECT_EQ(HVService::errorTypeForError(error.get()), c.type) << c.domain << " " << c.code;
    }
    EXPECT_EQ(HVService::errorTypeForError(nullptr), HVServiceErrorTypeFailed);
    EXPECT_EQ(HVService::errorWithType(HVServiceErrorTypeCancelled, nullptr)->userInfo()->count(), 0u);
}

TEST_F(HVServiceTest, ADroppedTokenCancelsItsTransactionOnce)
{
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "times": 2, "delay": 2}]})");
    Id<HVServiceTransactionMutating> token = send(me());
    token->cancel();
    token->cancel();
    token = nullptr;
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_events, (std::vector<std::string> { "com.halvora.service/3" }));
    EXPECT_EQ(m_dispatch->cancels.load(), 1u);

    // The compound token passes priority and cancellation on, once.
    m_events.clear();
    Id<HVServiceTransactionMutating> member = send(me());
    HVServiceNetworkerRequest* request = cast<HVServiceTransactionToken>(member.object())->request();
    auto compound = make<HVServiceTransactionCompoundToken>(NSArray::arrayWithObject(member.object()).get());
    member = nullptr;
    compound->changePriorityToNewPriority(7);
    EXPECT_EQ(request->priority(), 7u);
    compound->cancel();
    compound->cancel();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(m_events, (std::vector<std::string> { "com.halvora.service/3" }));
    EXPECT_EQ(m_dispatch->cancels.load(), 2u);
}

} // namespace
