// The scheduler against the local server: passes started by the network,
// concurrency by kind of network and slots, cancellations (also while there
// is no network), retries with their policy and time-outs, idle, the
// background task, the log directory, the description; and a thousand
// requests of every kind, some cancelled, each ending exactly once.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVNetworker.h>
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVNetworkerRequestQueue.h>
#include <HVNetworker/HVNetworkerSlots.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequester.h>
#include <HVNetworker/HVSemiStaticRetryPolicy.h>
#include <HVNetworker/HVSpdyCallbackHandler.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVQueuePerformer.h>
#include <HVBase/HVServerSetting.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

#include "NetworkerTestSupport.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

namespace {

// A networker request for the graph object "me" with a token.
class MeRequest : public HVNetworkerRequest {
    OBJC_CLASS(MeRequest, HVNetworkerRequest)
public:
    MeRequest(const char* token, HVURLRequestGenerator* generator)
        : HVNetworkerRequest(HVQueuePerformer::mainQueuePerformer())
        , m_graph(make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(ns(token), NSSTR("access_token")).get(), NSSTR("GET")))
    {
        setUrlRequestGenerator(generator);
        setDisableSPDY(true);
    }
    Id<HVRequest> networkRequest() const override { return Id<HVRequest>(m_graph.get()); }

private:
    Ref<HVGraphRequest> m_graph;
};

// The requests between start and finish, as the handler tells them (a
// request not started also hears of its finish when it is cancelled).
class InFlight : public NSObject, public HVNetworkerRequestListener {
    OBJC_CLASS(InFlight, NSObject, HVNetworkerRequestListener)
public:
    void networkerRequestWillStartWithRequester(HVNetworkerRequest* request, NSObject* requester) override
    {
        auto* transfer = cast<HVRequester>(requester);
        Locker locker { lock };
        running.insert(request);
        highest = std::max(highest, running.size());
        starts.push_back({ transfer->useDNSCache(), transfer->timeoutInterval(), str(transfer->connectionType()) });
    }
    void networkerRequestDidFinish(HVNetworkerRequest* request) override
    {
        Locker locker { lock };
        running.erase(request);
    }
    void networkerRequestDidReceiveHeaders(NSDictionary*) override { }

    struct Start {
        bool dnsCache;
        double timeout;
        std::string connectionType;
    };
    Lock lock;
    std::set<HVNetworkerRequest*> running GUARDED_BY(lock);
    size_t highest GUARDED_BY(lock) { 0 };
    std::vector<Start> starts GUARDED_BY(lock);
};

class AllowingDelegate : public NSObject, public HVNetworkerDelegate {
    OBJC_CLASS(AllowingDelegate, NSObject, HVNetworkerDelegate)
public:
    HVScenePath activeScenePathForNetworker(HVNetworker*) override { return {}; }
    bool networkerShouldAllowUseOfDNSCache(HVNetworker*) override { return true; }
};

} // namespace

OBJC_REGISTER_CLASS(MeRequest)
OBJC_REGISTER_CLASS(InFlight)
OBJC_REGISTER_CLASS(AllowingDelegate)

namespace {

class HVNetworkerTest : public testing::Test {
protected:
    void SetUp() override
    {
        HVServerEndpoint endpoint { "localhost", m_server.httpsPort(), 0, m_server.authorityFile() };
        HVSetConfiguredServerForTesting(&endpoint);
        m_idleObserver = m_center->addObserverForName(HVNetworkerIdleStatusDidChangeNotification, m_networker.get(), nullptr, [this](NSNotification* note) {
            m_idleChanges.push_back(cast<NSNumber>(note->userInfo()->objectForKey(HVNetworkerIdleStatusKey))->boolValue());
        });
    }
    void TearDown() override
    {
        m_center->removeObserver(m_idleObserver.get());
        HVSetConfiguredServerForTesting(nullptr);
    }

    void setNetwork(uint32_t state)
    {
        NetworkerTesting::setNetwork(m_networker.get(), state);
        EXPECT_EQ(m_networker->isSuspended(), state == HVReachabilityStateNone);
    }

    // A request whose outcome is written to m_outcomes under its name.
    Ref<MeRequest> request(const char* name, const char* token = "trellion-admin-token")
    {
        auto request = make<MeRequest>(token, m_generator.get());
        request->setName(ns(name));
        request->addListener(m_inFlight.get());
        std::string key = name;
        request->setSuccessBlock([this, key](HVNetworkerRequest*, NSObject*) { m_outcomes[key].push_back("success"); });
        request->setFailureBlock([this, key](HVNetworkerRequest*, NSError* error, bool cancelled) {
            m_outcomes[key].push_back(cancelled ? "cancelled" : str(error->domain()) + "/" + std::to_string(error->code()));
        });
        return request;
    }

    bool waitForOutcomes(size_t count, double limit = 30)
    {
        return Testing::pumpMainRunLoopUntil([&] {
            size_t total = 0;
            for (auto& [name, outcomes] : m_outcomes)
                total += outcomes.size();
            return total >= count && m_networker->isIdle();
        }, limit);
    }

    size_t received(const std::string& path = "me") const
    {
        size_t count = 0;
        for (const auto& request : m_server.received())
            count += request.path == path;
        return count;
    }

    Testing::HalvoraServer m_server;
    Ref<HVURLRequestGenerator> m_generator = make<HVURLRequestGenerator>(NSSTR("trellion-test-app-secret"), NSSTR("412.0"));
    Ref<NSNotificationCenter> m_center = make<NSNotificationCenter>();
    Ref<HVNetworker> m_networker = NetworkerTesting::makeNetworker(m_center.get());
    Ref<InFlight> m_inFlight = make<InFlight>();
    Ref<NSObject> m_idleObserver;
    std::map<std::string, std::vector<std::string>> m_outcomes;
    std::vector<bool> m_idleChanges;
};

TEST_F(HVNetworkerTest, ConcurrencyFollowsTheKindOfNetwork)
{
    struct Case {
        uint32_t state;
        uint32_t concurrency;
        const char* logString;
    };
    const Case cases[] = { { 0, 0, "none" }, { 1, 5, "cell" }, { 2, 10, "wifi" }, { 3, 5, "wifi" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(m_networker->getRequestConcurrencyForStatus(c.state), c.concurrency);
        setNetwork(c.state);
        EXPECT_EQ(str(m_networker->reachabilityStateLogString()), c.logString);
        if (c.state == HVReachabilityStateNone)
            continue;
        // A pass gives the slots the concurrency of the network it runs on.
        auto one = request("one");
        m_networker->addRequest(one.get());
        ASSERT_TRUE(waitForOutcomes(1));
        EXPECT_EQ(m_networker->requestSlots()->concurrency(), c.concurrency);
        Locker locker { m_inFlight->lock };
        EXPECT_EQ(m_inFlight->starts.back().connectionType, c.logString);
        m_outcomes.clear();
    }
    m_networker->setRequestConcurrencyForStatus(HVReachabilityStateAll, 7);
    EXPECT_EQ(m_networker->getRequestConcurrencyForStatus(HVReachabilityStateCellular), 7u);
    EXPECT_EQ(m_networker->getRequestConcurrencyForStatus(HVReachabilityStateWiFi), 7u);
}

TEST_F(HVNetworkerTest, WithoutNetworkNothingStartsAndCancellationsWaitForIt)
{
    auto kept = request("kept");
    auto cancelled = request("cancelled");
    auto others = { request("other 1"), request("other 2") };
    EXPECT_TRUE(m_networker->isSuspended());
    m_networker->addRequest(kept.get());
    m_networker->addRequest(cancelled.get());
    m_networker->cancelRequests(NSArray::arrayWithObject(cancelled.get()).get());
    EXPECT_TRUE(m_networker->isIdle());
    EXPECT_EQ(m_networker->requestQueue()->count(), 2u);
    EXPECT_EQ(kept->status(), HVNetworkerRequestStatusPending);

    setNetwork(HVReachabilityStateWiFi);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(m_outcomes["kept"], (std::vector<std::string> { "success" }));
    EXPECT_EQ(m_outcomes["cancelled"], (std::vector<std::string> { "cancelled" }));
    EXPECT_EQ(received(), 1u);
    // The idle changes are posted on the main queue.
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return m_idleChanges.size() == 2; }));
    EXPECT_EQ(m_idleChanges, (std::vector<bool> { false, true }));

    // A cancel-all asked without network takes effect when it returns.
    m_outcomes.clear();
    setNetwork(HVReachabilityStateNone);
    for (const Ref<MeRequest>& other : others)
        m_networker->addRequest(other.get());
    m_networker->cancelAllRequests();
    setNetwork(HVReachabilityStateCellular);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(m_outcomes["other 1"], (std::vector<std::string> { "cancelled" }));
    EXPECT_EQ(m_outcomes["other 2"], (std::vector<std::string> { "cancelled" }));
    EXPECT_EQ(received(), 1u);
    EXPECT_EQ(m_networker->requestQueue()->count(), 0u);
}

TEST_F(HVNetworkerTest, RetriesTakeTheNextTimeOutAndNeverTheDNSCache)
{
    auto delegate = make<AllowingDelegate>();
    m_networker->setDelegate(delegate.get());
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "times": 2, "status": 503, "body": {"error": {"code": 2, "message": "busy", "is_transient": true}}}]})");
    setNetwork(HVReachabilityStateWiFi);

    auto retried = request("retried");
    m_networker->addRequest(retried.get());
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(m_outcomes["retried"], (std::vector<std::string> { "success" }));
    EXPECT_EQ(received(), 3u);
    // The default policy: 3 retries, 30 seconds first, then the 60-second backup.
    auto* policy = dyn_cast<HVSemiStaticRetryPolicy>(retried->retryPolicy());
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->maxRetries(), 3u);
    {
        Locker locker { m_inFlight->lock };
        ASSERT_EQ(m_inFlight->starts.size(), 3u);
        EXPECT_TRUE(m_inFlight->starts[0].dnsCache);
        EXPECT_FALSE(m_inFlight->starts[1].dnsCache);
        EXPECT_FALSE(m_inFlight->starts[2].dnsCache);
        EXPECT_EQ(m_inFlight->starts[0].timeout, 30.0);
        EXPECT_EQ(m_inFlight->starts[1].timeout, 60.0);
        m_inFlight->starts.clear();
    }

    // Without retries: one attempt, no DNS cache, the failure delivered.
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "status": 503, "body": {"error": {"code": 2, "message": "busy", "is_transient": true}}}]})");
    auto once = request("once");
    once->setAllowRetry(false);
    m_networker->addRequest(once.get());
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(m_outcomes["once"], (std::vector<std::string> { "HVAPIErrorDomain/2" }));
    EXPECT_EQ(received(), 4u);
    EXPECT_EQ(once->retryPolicy()->maxRetries(), 0u);
    Locker locker { m_inFlight->lock };
    ASSERT_EQ(m_inFlight->starts.size(), 1u);
    EXPECT_FALSE(m_inFlight->starts[0].dnsCache);
}

TEST_F(HVNetworkerTest, TheSlotsLimitRunningRequestsAndTheDescriptionCountsThem)
{
    m_networker->setRequestConcurrencyForStatus(HVReachabilityStateWiFi, 1);
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "times": 1, "delay": 2}]})");
    auto slow = request("slow");
    m_networker->addRequest(slow.get());
    setNetwork(HVReachabilityStateWiFi);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return m_networker->processingSet()->count() == 1; }));
    auto second = request("second");
    auto third = request("third");
    m_networker->addRequest(second.get());
    m_networker->addRequest(third.get());
    EXPECT_FALSE(m_networker->isIdle());
    auto expected = NSString::stringWithFormat("<HVNetworker:%p queue:2 processing:1>", m_networker.get());
    EXPECT_EQ(str(m_networker->description()), str(expected));

    m_networker->cancelRequests(NSArray::arrayWithObject(slow.get()).get());
    ASSERT_TRUE(waitForOutcomes(3));
    EXPECT_EQ(m_outcomes["slow"], (std::vector<std::string> { "cancelled" }));
    EXPECT_EQ(m_outcomes["second"], (std::vector<std::string> { "success" }));
    EXPECT_EQ(m_outcomes["third"], (std::vector<std::string> { "success" }));
    Locker locker { m_inFlight->lock };
    EXPECT_EQ(m_inFlight->highest, 1u);
    m_networker->waitUntilIdle();
}

TEST_F(HVNetworkerTest, RunningRequestsHoldABackgroundTaskWhoseExpiryCancelsThem)
{
    UIApplication* application = UIApplication::sharedApplication();
    size_t before = application->backgroundTaskCount();
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "delay": 5}]})");
    setNetwork(HVReachabilityStateWiFi);
    auto slow = request("slow");
    m_networker->addRequest(slow.get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return m_networker->processingSet()->count() == 1; }));
    EXPECT_EQ(application->backgroundTaskCount(), before + 1);

    application->simulateBackgroundTaskExpiration();
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(m_outcomes["slow"], (std::vector<std::string> { "cancelled" }));
    EXPECT_EQ(application->backgroundTaskCount(), before);

    // Entering the background with nothing running holds a task only for
    // the work queued before it: here a block queued behind the
    // notification's work sees the task, and it ends after that block.
    dispatch_queue_s* internal = m_networker->dispatchQueue();
    dispatch_suspend(internal);
    m_center->postNotificationName(UIApplicationDidEnterBackgroundNotification, nullptr);
    std::atomic<size_t> seenBehind { 0 };
    dispatch_async(internal, [&] { seenBehind = application->backgroundTaskCount(); });
    dispatch_resume(internal);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return seenBehind && application->backgroundTaskCount() == before; }));
    EXPECT_EQ(seenBehind.load(), before + 1);
    EXPECT_TRUE(m_networker->isIdle());
    EXPECT_NE(str(m_networker->f_describeLevel(1)).find(" backgrounded:YES idle:YES"), std::string::npos);
}

TEST_F(HVNetworkerTest, TheLogDirectoryIsMadeOnceAndHandedToTheHandler)
{
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("networker-log-" + std::to_string(getpid())) / "requests";
    std::filesystem::remove_all(directory.parent_path());
    Ref<NSURL> URL = NSURL::fileURLWithPath(ns(directory.string()));
    m_networker->setLogURL(URL.get());
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_EQ(m_networker->requesterHandler()->logURL(), URL.get());

    // The same URL again changes nothing.
    std::filesystem::remove_all(directory);
    m_networker->setLogURL(URL.get());
    EXPECT_FALSE(std::filesystem::exists(directory));

    m_networker->setLogURL(nullptr);
    EXPECT_EQ(m_networker->requesterHandler()->logURL(), nullptr);
    EXPECT_EQ(m_networker->logURL(), nullptr);
    std::filesystem::remove_all(directory.parent_path());
}

// A thousand requests of every kind and priority, every seventh cancelled
// while waiting or running (or after it ended): each ends exactly once, the
// slots are never overrun and all are given back.
TEST_F(HVNetworkerTest, AThousandRequestsEachEndExactlyOnce)
{
    constexpr int total = 1000;
    m_server.setFaults(R"({"rules": [{"match": {"path": "me"}, "delay": 0.01}]})");
    std::vector<Ref<MeRequest>> requests;
    std::vector<NSObject*> toCancel;
    for (int index = 0; index < total; ++index) {
        auto r = request(std::to_string(index).c_str());
        switch (index % 4) {
        case 1:
            r->setOrder(HVNetworkerRequestOrderPrefetch);
            break;
        case 2:
            r->setPreemptsOtherRequests(index % 8 == 2);
            break;
        case 3:
            r->setOrder(HVNetworkerRequestOrderFirst);
            break;
        }
        r->setScenePath(HVScenePath { static_cast<uint32_t>(index % 5), 0, 0, 0 });
        requests.push_back(r);
        if (index % 7 == 3)
            toCancel.push_back(r.get());
    }
    setNetwork(HVReachabilityStateWiFi);
    // Added from several threads at once, cancelled in two batches.
    dispatch_queue_t adders = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    std::atomic<int> added { 0 };
    for (int part = 0; part < 4; ++part) {
        dispatch_async(adders.get(), [&, part] {
            for (int index = part; index < total; index += 4)
                m_networker->addRequest(requests[index].get());
            ++added;
        });
    }
    size_t half = toCancel.size() / 2;
    m_networker->cancelRequests(NSArray::arrayWithObjects(std::span<NSObject* const>(toCancel.data(), half)).get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return added == 4; }));
    m_networker->cancelRequests(NSArray::arrayWithObjects(std::span<NSObject* const>(toCancel.data() + half, toCancel.size() - half)).get());

    ASSERT_TRUE(waitForOutcomes(total, 300));
    size_t cancellations = 0;
    for (int index = 0; index < total; ++index) {
        const std::vector<std::string>& outcomes = m_outcomes[std::to_string(index)];
        ASSERT_EQ(outcomes.size(), 1u) << index;
        cancellations += outcomes[0] == "cancelled";
        if (index % 7 != 3)
            EXPECT_EQ(outcomes[0], "success") << index;
        else
            EXPECT_TRUE(outcomes[0] == "cancelled" || outcomes[0] == "success") << index;
    }
    EXPECT_GT(cancellations, toCancel.size() / 2);
    // Every success reached the server once; no cancelled request before it started.
    EXPECT_GE(received(), size_t(total) - cancellations);
    Locker locker { m_inFlight->lock };
    EXPECT_LE(m_inFlight->highest, 11u);
    EXPECT_TRUE(m_inFlight->running.empty());
    EXPECT_EQ(m_networker->processingSet()->count(), 0u);
    EXPECT_EQ(m_networker->requestQueue()->count(), 0u);
    EXPECT_EQ(m_networker->requestSlots()->nonPrefetchSlots(), 2);
    EXPECT_EQ(m_networker->requestSlots()->prefetchSlots(), 8);
    EXPECT_EQ(m_networker->requestSlots()->preemptiveSlots(), 1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !m_idleChanges.empty() && m_idleChanges.back(); }));
}

} // namespace
