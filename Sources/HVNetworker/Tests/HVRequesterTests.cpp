// Requesters against the local server: a transfer's messages, state and
// events; API errors, refused certificates, requests that cannot be built,
// cancellation and upload progress.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVRequester.h>
#include <HVNetworker/HVRequesterEvents.h>
#include <HVNetworker/HVRequesterState.h>
#include <HVNetworker/HVRequesterStateAnnouncer.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVServerSetting.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <ObjC/Lock.h>
#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

namespace {

// Every message, as text, on the main queue.
class Recorder : public NSObject, public HVRequesterDelegate {
    OBJC_CLASS(Recorder, NSObject, HVRequesterDelegate)
public:
    void requesterDidUpdateDownloadProgress(HVRequester*, float, bool complete, HVRequesterState*) override { add(complete ? "down complete" : "down"); }
    void requesterDidUpdateUploadProgress(HVRequester*, float, bool complete, HVRequesterState*) override { add(complete ? "up complete" : "up"); }
    void requesterDidReceiveHeaders(HVRequester*, NSDictionary* headers, HVRequesterState*) override { add("headers"); }
    void requesterDidReceiveData(HVRequester*, NSData*, HVRequesterState*) override { add("data"); }
    void requesterDidReceiveResponse(HVRequester*, NSObject* response, HVRequesterState* state, bool final) override
    {
        result = response;
        finalState = state;
        add(final ? "final response" : "response");
    }
    void requesterDidFailWithError(HVRequester*, NSError* failure, HVRequesterState* state) override
    {
        error = failure;
        finalState = state;
        add("failed");
    }
    void requesterDidCancel(HVRequester*, HVRequesterState* state) override
    {
        finalState = state;
        add("cancelled");
    }
    void add(const std::string& message) { messages.push_back(message); }
    bool ended() const
    {
        for (const std::string& message : messages) {
            if (message == "final response" || message == "failed" || message == "cancelled")
                return true;
        }
        return false;
    }
    // The messages without repeated progress and data.
    std::vector<std::string> distinct() const
    {
        std::vector<std::string> result;
        for (const std::string& message : messages) {
            if (result.empty() || result.back() != message)
                result.push_back(message);
        }
        return result;
    }
    std::vector<std::string> messages;
    Ref<NSObject> result;
    Ref<NSError> error;
    Ref<HVRequesterState> finalState;
};

class Events : public NSObject, public HVRequesterEvents {
    OBJC_CLASS(Events, NSObject, HVRequesterEvents)
public:
    void addedToQueue() override { add("addedToQueue"); }
    void callPath(NSString*) override { add("callPath"); }
    void haveUrl(NSURL*) override { add("haveUrl"); }
    void requestClassType(NSString* name) override { add("class " + str(name)); }
    void haveConnectionType(NSString*) override { add("connectionType"); }
    void requestBegin() override { add("requestBegin"); }
    void bytesWrittenUp(int64_t) override { add("bytesWrittenUp"); }
    void bytesUp(int64_t) override { add("bytesUp"); }
    void bytesWrittenExpectedUp(int64_t) override { add("bytesWrittenExpectedUp"); }
    void responseBegin() override { add("responseBegin"); }
    void totalBytesDownCompressed(int64_t) override { add("totalBytesDownCompressed"); }
    void didUseSPDY() override { add("didUseSPDY"); }
    void bytesDownDelta(int64_t) override { add("bytesDownDelta"); }
    void didFinishRequest() override { add("didFinishRequest"); }
    void bytesDown(int64_t total) override { add("bytesDown " + std::to_string(total)); }
    void didFail() override { add("didFail"); }
    void streamResultsCount(int64_t) override { add("streamResultsCount"); }
    std::vector<std::string> distinct() const EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        std::vector<std::string> result;
        for (const std::string& event : m_events) {
            if (result.empty() || result.back() != event)
                result.push_back(event);
        }
        return result;
    }

private:
    void add(const std::string& event) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_events.push_back(event);
    }
    mutable Lock m_lock;
    std::vector<std::string> m_events GUARDED_BY(m_lock);
};

class FinalizedStates : public NSObject, public HVRequesterStateListener {
    OBJC_CLASS(FinalizedStates, NSObject, HVRequesterStateListener)
public:
    void stateFinalized(HVRequesterState* state) override
    {
        Locker locker { m_lock };
        m_states.push_back(state);
    }
    std::vector<Ref<HVRequesterState>> states() const EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_states;
    }

private:
    mutable Lock m_lock;
    std::vector<Ref<HVRequesterState>> m_states GUARDED_BY(m_lock);
};

} // namespace

OBJC_REGISTER_CLASS(Recorder)
OBJC_REGISTER_CLASS(Events)
OBJC_REGISTER_CLASS(FinalizedStates)

namespace {

class HVRequesterTest : public testing::Test {
protected:
    void SetUp() override
    {
        HVServerEndpoint endpoint { "localhost", m_server.httpsPort(), 0, m_server.authorityFile() };
        HVSetConfiguredServerForTesting(&endpoint);
        m_generator = make<HVURLRequestGenerator>(NSSTR("trellion-test-app-secret"), NSSTR("412.0"));
        HVRequesterStateAnnouncer::sharedInstance()->addListener(m_finalized.get());
    }
    void TearDown() override
    {
        HVRequesterStateAnnouncer::sharedInstance()->removeListener(m_finalized.get());
        HVSetConfiguredServerForTesting(nullptr);
    }

    Ref<HVGraphRequest> graphRequest(const char* path, const char* token, NSString* method = NSSTR("GET"), NSDictionary* more = nullptr)
    {
        Ref<NSMutableDictionary> parameters = more ? more->mutableCopy() : NSMutableDictionary::dictionary();
        parameters->setObject(ns(token), NSSTR("access_token"));
        auto request = make<HVGraphRequest>(ns(path), parameters.get(), method);
        request->setRequesterEvents(m_events.get());
        return request;
    }

    Ref<HVRequester> run(HVGraphRequest* request, HVURLRequestGenerator* generator, bool cancelAtOnce = false)
    {
        auto requester = make<HVRequester>(Id<HVRequest>(request), generator, m_recorder.get(), dispatch_get_main_queue().get(), false);
        requester->setConnectionType(NSSTR("WIFI"));
        requester->setAdditionalValueForHTTPHeaderField(NSSTR("yes"), NSSTR("X-Test"));
        requester->start();
        if (cancelAtOnce)
            requester->cancel();
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return m_recorder->ended(); }, 20));
        return requester;
    }

    std::vector<Ref<HVRequesterState>> finalizedStates()
    {
        HVRequesterStateAnnouncer::sharedInstance()->flushInternalQueue();
        return m_finalized->states();
    }

    Testing::HalvoraServer m_server;
    Ref<HVURLRequestGenerator> m_generator;
    Ref<Recorder> m_recorder = make<Recorder>();
    Ref<Events> m_events = make<Events>();
    Ref<FinalizedStates> m_finalized = make<FinalizedStates>();
};

TEST_F(HVRequesterTest, ATransferReportsHeadersDataAndTheFinalResponse)
{
    auto request = graphRequest("me", "trellion-admin-token");
    Ref<HVRequester> requester = run(request.get(), m_generator.get());
    std::vector<std::string> messages = m_recorder->distinct();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "headers");
    EXPECT_EQ(messages.back(), "final response");
    auto* body = dyn_cast<NSDictionary>(m_recorder->result.get());
    ASSERT_TRUE(body);
    EXPECT_EQ(str(body->objectForKey(NSSTR("id"))), "100001");

    HVRequesterState* state = m_recorder->finalState.get();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->success());
    EXPECT_GT(state->bytesDownUncompressed(), 0u);
    EXPECT_LE(state->requestBeginTime(), state->responseBeginTime());
    EXPECT_LE(state->responseBeginTime(), state->responseEndTime());
    ASSERT_TRUE(state->httpRequestHeaders());
    EXPECT_EQ(str(state->httpRequestHeaders()->objectForKey(NSSTR("X-Test"))), "yes");
    EXPECT_EQ(m_server.received().back().headers["x-test"], "yes");
    EXPECT_EQ(m_server.received().back().headers["x-hv-connection-type"].rfind("WIFI", 0), 0u);
    EXPECT_TRUE(state->httpResponseHeaders());
    EXPECT_EQ(str(state->url()->path()), "/me");
    EXPECT_EQ(str(requester->URL()->path()), "/me");

    std::vector<std::string> events = m_events->distinct();
    const std::vector<std::string> start { "haveUrl", "class HVGraphRequest", "connectionType", "requestBegin", "bytesWrittenExpectedUp", "responseBegin" };
    ASSERT_GE(events.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + start.size()), start);
    EXPECT_EQ(events.back(), "bytesDown " + std::to_string(state->bytesDownUncompressed()));

    auto finalized = finalizedStates();
    ASSERT_EQ(finalized.size(), 1u);
    EXPECT_TRUE(finalized[0]->success());
}

TEST_F(HVRequesterTest, AnErrorBodyFailsWithItsStatus)
{
    Ref<HVRequester> requester = run(graphRequest("me", "trellion-expired-token").get(), m_generator.get());
    ASSERT_TRUE(m_recorder->error);
    EXPECT_EQ(str(m_recorder->error->domain()), "HVAPIErrorDomain");
    EXPECT_EQ(m_recorder->error->code(), 190);
    EXPECT_EQ(str(m_recorder->error->userInfo()->objectForKey(NSSTR("httpStatusCode"))), "400");
    auto finalized = finalizedStates();
    ASSERT_EQ(finalized.size(), 1u);
    EXPECT_FALSE(finalized[0]->success());
    EXPECT_EQ(m_events->distinct().back(), "didFail");
}

TEST_F(HVRequesterTest, ARefusedCertificateFailsAsNoSecureConnection)
{
    m_server.setFaults(R"({"certificate": "untrusted", "rules": []})");
    Ref<HVRequester> requester = run(graphRequest("me", "trellion-admin-token").get(), m_generator.get());
    ASSERT_TRUE(m_recorder->error) << testing::PrintToString(m_recorder->messages);
    EXPECT_EQ(str(m_recorder->error->domain()), "HVAPIErrorDomain");
    EXPECT_EQ(m_recorder->error->code(), -994);
    EXPECT_EQ(str(m_recorder->error->userInfo()->objectForKey(NSSTR("HVAPIExtraErrorInfo"))), "Failed to establish secure SSL connection to host localhost");
    EXPECT_EQ(str(m_recorder->error->userInfo()->objectForKey(NSSTR("HVAPIErrorIsTransientKey"))), "0");
    EXPECT_EQ(str(m_recorder->error->userInfo()->objectForKey(NSSTR("httpStatusCode"))), "0");
    EXPECT_TRUE(m_server.received().empty());
}

TEST_F(HVRequesterTest, ARequestThatCannotBeBuiltFailsWithoutAConnection)
{
    auto request = graphRequest("me", "trellion-admin-token");
    Ref<HVRequester> requester = run(request.get(), nullptr);
    ASSERT_TRUE(m_recorder->error);
    EXPECT_EQ(m_recorder->error->code(), -995);
    EXPECT_EQ(str(m_recorder->error->userInfo()->objectForKey(NSSTR("HVAPIExtraErrorInfo"))), "Request generation failed");
    EXPECT_EQ(m_events->distinct(), (std::vector<std::string> { "didFail" }));
    auto finalized = finalizedStates();
    ASSERT_EQ(finalized.size(), 1u);
    for (double time : { finalized[0]->requestBeginTime(), finalized[0]->requestEndTime(), finalized[0]->responseBeginTime(), finalized[0]->responseEndTime() })
        EXPECT_EQ(time, request->requestTime());
    EXPECT_TRUE(m_server.received().empty());
}

TEST_F(HVRequesterTest, ACancelledTransferReportsOnceAndIsNotAnnounced)
{
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "delay": 1.0}]})");
    Ref<HVRequester> requester = run(graphRequest("me", "trellion-admin-token").get(), m_generator.get(), true);
    requester->cancel();
    EXPECT_EQ(requester->state().get(), m_recorder->finalState.get());
    Testing::pumpMainRunLoopUntilDueWorkRan();
    EXPECT_EQ(m_recorder->messages, (std::vector<std::string> { "cancelled", "cancelled" }));
    EXPECT_TRUE(finalizedStates().empty());
}

TEST_F(HVRequesterTest, AnUploadReportsItsProgress)
{
    const std::string photo(300000, 'p');
    auto parameters = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("message"), NSSTR("upload") },
        { NSSTR("source"), NSData::dataWithBytes(photo.data(), photo.size()).get() },
    });
    Ref<HVRequester> requester = run(graphRequest("200001/photos", "trellion-admin-token", NSSTR("POST"), parameters.get()).get(), m_generator.get());
    std::vector<std::string> messages = m_recorder->distinct();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "up complete"), messages.end()) << testing::PrintToString(messages);
    EXPECT_EQ(messages.back(), "final response");
    EXPECT_GT(m_recorder->finalState->bytesUp(), 300000);
    EXPECT_EQ(requester->uploadProgress(), 1.0f);
}

} // namespace
