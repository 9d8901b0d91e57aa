// The requester callback handler: transfers to the local server reported to
// their networker requests, retries by the rule (forced ones after SPDY
// failures), SPDY switched off, cancellation, header byte counts and timers.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVRequester.h>
#include <HVNetworker/HVRequesterCallbackHandler.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVQueuePerformer.h>
#include <HVBase/HVServerSetting.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>
#include <Testing/HalvoraServer.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

namespace {

class Networker : public NSObject, public HVRequesterCallbackHandlerDelegate {
    OBJC_CLASS(Networker, NSObject, HVRequesterCallbackHandlerDelegate)
public:
    void handlerShouldRetryRequest(HVRequesterCallbackHandler*, HVNetworkerRequest*) override { log.push_back("retry"); }
    void handlerDisableSPDYForUrl(HVRequesterCallbackHandler*, NSURL*) override { log.push_back("no spdy for host"); }
    void handlerDidFinishForRequest(HVRequesterCallbackHandler*, HVNetworkerRequest*, HVRequester*) override { log.push_back("finished"); }
    std::vector<std::string> log;
};

class RetryListener : public NSObject, public HVNetworkerRequestDelegate {
    OBJC_CLASS(RetryListener, NSObject, HVNetworkerRequestDelegate)
public:
    void networkerRequestWillRetryWithPolicy(HVNetworkerRequest*, HVRequestRetryPolicy*) override { ++retries; }
    int retries { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(Networker)
OBJC_REGISTER_CLASS(RetryListener)

namespace {

class HVRequesterCallbackHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        HVServerEndpoint endpoint { "localhost", m_server.httpsPort(), 0, m_server.authorityFile() };
        HVSetConfiguredServerForTesting(&endpoint);
        m_handler->setDelegate(m_networker.get());
    }
    void TearDown() override { HVSetConfiguredServerForTesting(nullptr); }

    // A networker request whose blocks write the outcome, on the main queue.
    Ref<HVNetworkerRequest> networkerRequest()
    {
        auto request = make<HVNetworkerRequest>(HVQueuePerformer::mainQueuePerformer());
        request->setDisableSPDY(true);
        request->setSuccessBlock([this](HVNetworkerRequest*, NSObject* result) {
            auto* body = dyn_cast<NSDictionary>(result);
            m_outcome = body ? "id " + str(body->objectForKey(NSSTR("id"))) : "success";
        });
        request->setFailureBlock([this](HVNetworkerRequest*, NSError* error, bool cancelled) {
            m_outcome = cancelled ? "cancelled" : str(error->domain()) + "/" + std::to_string(error->code());
        });
        return request;
    }

    Ref<HVRequester> requester(const char* token)
    {
        auto graph = make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(ns(token), NSSTR("access_token")).get(), NSSTR("GET"));
        return make<HVRequester>(Id<HVRequest>(graph.get()), m_generator.get(), m_handler.get(), dispatch_get_main_queue().get(), false);
    }

    std::string serve(HVNetworkerRequest* request, const char* token)
    {
        m_outcome.clear();
        m_handler->handleRequest(request, requester(token).get());
        EXPECT_EQ(request->status(), HVNetworkerRequestStatusServing);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !m_outcome.empty() || m_networker->log.size() > 1; }, 20));
        return m_outcome;
    }

    Testing::HalvoraServer m_server;
    Ref<HVURLRequestGenerator> m_generator = make<HVURLRequestGenerator>(NSSTR("trellion-test-app-secret"), NSSTR("412.0"));
    Ref<HVRequesterCallbackHandler> m_handler = make<HVRequesterCallbackHandler>();
    Ref<Networker> m_networker = make<Networker>();
    std::string m_outcome;
};

TEST_F(HVRequesterCallbackHandlerTest, ASuccessReachesTheRequestAndFreesItsSlot)
{
    auto request = networkerRequest();
    request->setRetryCount(1);
    EXPECT_EQ(serve(request.get(), "trellion-admin-token"), "id 100001");
    EXPECT_EQ(request->status(), HVNetworkerRequestStatusDone);
    EXPECT_EQ(request->retryCount(), 0u);
    EXPECT_GT(request->responseEndTime(), 0);
    EXPECT_EQ(m_networker->log, (std::vector<std::string> { "finished" }));
    EXPECT_EQ(m_handler->requesterMap()->count(), 0u);
}

TEST_F(HVRequesterCallbackHandlerTest, AnErrorThatIsNotTransientFailsAtOnce)
{
    auto request = networkerRequest();
    request->setRetryState(make<HVRequestRetryPolicy>(10, 3)->stateWithPolicy().get());
    EXPECT_EQ(serve(request.get(), "trellion-expired-token"), "HVAPIErrorDomain/190");
    EXPECT_EQ(m_networker->log, (std::vector<std::string> { "finished" }));
}

TEST_F(HVRequesterCallbackHandlerTest, ATransientErrorIsRetriedWhileAttemptsRemain)
{
    const char* busy = R"({"rules": [{"match": {"path": "me"}, "status": 503, "body": {"error": {"code": 2, "message": "busy", "is_transient": true}}}]})";
    m_server.setFaults(busy);
    auto listener = make<RetryListener>();
    auto request = networkerRequest();
    request->setDelegate(listener.get());
    request->setRetryPolicy(make<HVRequestRetryPolicy>(10, 1).get());
    request->setRetryState(request->retryPolicy()->stateWithPolicy().get());
    serve(request.get(), "trellion-admin-token");
    EXPECT_EQ(m_networker->log, (std::vector<std::string> { "finished", "retry" }));
    EXPECT_EQ(request->retryCount(), 1u);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return listener->retries == 1; }));

    // The last attempt used, the next failure is final.
    m_networker->log.clear();
    EXPECT_EQ(serve(request.get(), "trellion-admin-token"), "HVAPIErrorDomain/2");
    EXPECT_EQ(m_networker->log, (std::vector<std::string> { "finished" }));
    EXPECT_EQ(request->retryCount(), 0u);

    // Without allowRetry nothing is retried.
    auto noRetry = networkerRequest();
    noRetry->setAllowRetry(false);
    noRetry->setRetryState(make<HVRequestRetryPolicy>(10, 3)->stateWithPolicy().get());
    m_networker->log.clear();
    EXPECT_EQ(serve(noRetry.get(), "trellion-admin-token"), "HVAPIErrorDomain/2");
}

TEST_F(HVRequesterCallbackHandlerTest, SPDYFailuresSwitchSPDYOffAndMayForceARetry)
{
    struct Case {
        NSInteger code;
        std::vector<std::string> log;
        uint32_t retryCount;
    };
    const Case cases[] = {
        // Not SPDY: forced retry, retry state reset, count unchanged.
        { 3, { "retry" }, 0 },
        // SPDY refused by the host: switched off there; no attempts left, so it fails.
        { 1, { "no spdy for host" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_networker->log.clear();
        auto request = networkerRequest();
        request->setDisableSPDY(false);
        request->setAllowRetry(false);
        request->setStatus(HVNetworkerRequestStatusServing);
        Ref<HVRequester> transfer = requester("trellion-admin-token");
        transfer->setAllowSPDY(true);
        m_handler->requesterMap()->setRequestForRequester(request.get(), transfer.get());
        Ref<NSError> error = NSError::errorWithDomain(NSSTR("SpdyErrorDomain"), c.code, nullptr);
        m_handler->requesterDidFailWithError(transfer.get(), error.get(), transfer->state().get());
        std::vector<std::string> expected { "finished" };
        expected.insert(expected.begin() + (c.code == 1 ? 0 : 1), c.log.begin(), c.log.end());
        EXPECT_EQ(m_networker->log, expected);
        EXPECT_TRUE(request->disableSPDY());
        EXPECT_EQ(request->retryCount(), c.retryCount);
        if (c.code == 1) {
            ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !m_outcome.empty(); }));
            EXPECT_EQ(m_outcome, "SpdyErrorDomain/1");
            m_outcome.clear();
        }
    }
}

TEST_F(HVRequesterCallbackHandlerTest, CancellationIsDeliveredWhetherOrNotTheRequestWasServed)
{
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "delay": 1.0}]})");
    auto served = networkerRequest();
    m_handler->handleRequest(served.get(), requester("trellion-admin-token").get());
    m_handler->cancelRequest(served.get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !m_outcome.empty(); }));
    EXPECT_EQ(m_outcome, "cancelled");
    EXPECT_EQ(served->status(), HVNetworkerRequestStatusCancelled);
    EXPECT_EQ(m_networker->log, (std::vector<std::string> { "finished" }));

    m_outcome.clear();
    m_networker->log.clear();
    auto waiting = networkerRequest();
    m_handler->cancelRequest(waiting.get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !m_outcome.empty(); }));
    EXPECT_EQ(m_outcome, "cancelled");
    EXPECT_TRUE(m_networker->log.empty());
}

TEST(HVRequesterCallbackHandler, HeaderBytesAndTimers)
{
    auto headers = NSDictionary::dictionaryWithObject(NSSTR("bc"), NSSTR("A"));
    EXPECT_EQ(HVRequesterCallbackHandler::requestHeaderBytes(headers.get()), 9u);
    EXPECT_EQ(HVRequesterCallbackHandler::responseHeaderBytes(headers.get()), 2u);
    EXPECT_EQ(HVRequesterCallbackHandler::requestHeaderBytes(NSDictionary::dictionary().get()), 0u);
    EXPECT_EQ(HVRequesterCallbackHandler::responseHeaderBytes(nullptr), 0u);

    Testing::ManualClock clock;
    auto handler = make<HVRequesterCallbackHandler>();
    handler->endTCPEstablishTimer();
    EXPECT_EQ(handler->tcpEstablishTime(), 0);
    handler->startTCPEstablishTimer();
    EXPECT_TRUE(handler->tcpTimeIsCalculating());
    clock.advance(0.25);
    handler->endTCPEstablishTimer();
    EXPECT_FALSE(handler->tcpTimeIsCalculating());
    EXPECT_DOUBLE_EQ(handler->tcpEstablishTime(), 0.25);
    handler->startTLSEstablishTimer();
    clock.advance(0.5);
    handler->endTLSEstablishTimer();
    EXPECT_DOUBLE_EQ(handler->tlsEstablishTime(), 0.5);
}

} // namespace
