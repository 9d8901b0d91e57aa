// Networker requests: defaults, what each handler report delivers to blocks,
// delegate and listeners, in which order and context, and the cleanup after
// the last of them.
#include <HVNetworker/HVNetworkDispatch.h>
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <HVBase/HVQueuePerformer.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

class Log {
public:
    void add(std::string entry) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_entries;
    }
    bool contains(const std::string& entry) const
    {
        auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }

private:
    mutable Lock m_lock;
    std::vector<std::string> m_entries GUARDED_BY(m_lock);
};

// Where a callback runs: "main", the request's own queue, or elsewhere.
std::string context()
{
    if (pthread_main_np())
        return "main";
    std::string label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
    return label == "com.halvora.networkerrequest.internal" ? "request" : label;
}

class FullDelegate : public NSObject, public HVNetworkerRequestDelegate {
    OBJC_CLASS(FullDelegate, NSObject, HVNetworkerRequestDelegate)
public:
    explicit FullDelegate(Log* log, bool* destroyedOnMain = nullptr) : m_log(log), m_destroyedOnMain(destroyedOnMain) { }
    ~FullDelegate() override
    {
        if (m_destroyedOnMain)
            *m_destroyedOnMain = pthread_main_np();
    }
    void networkerRequestDidStart(HVNetworkerRequest*) override { m_log->add("start@" + context()); }
    void networkerRequestDidSucceed(HVNetworkerRequest*, NSObject* result) override { m_log->add("succeed " + str(result) + "@" + context()); }
    void networkerRequestDidFail(HVNetworkerRequest*, NSError* error) override { m_log->add("fail " + str(error->domain()) + "@" + context()); }
    void networkerRequestDidUpdateDownloadProgress(HVNetworkerRequest*, float progress, bool complete) override
    {
        m_log->add("down " + std::to_string(int(progress * 100)) + (complete ? " complete" : ""));
    }
    void networkerRequestDidUpdateUploadProgress(HVNetworkerRequest*, float progress, bool) override { m_log->add("up " + std::to_string(int(progress * 100))); }
    void networkerRequestDidReceiveHeaders(HVNetworkerRequest*, NSDictionary* headers) override { m_log->add("headers " + std::to_string(headers->count())); }
    void networkerRequestDidReceiveData(HVNetworkerRequest*, NSData* data) override { m_log->add("data " + std::to_string(data->length())); }
    void networkerRequestDidCancel(HVNetworkerRequest*) override { m_log->add("cancel@" + context()); }
    void networkerRequestWillRetryWithPolicy(HVNetworkerRequest*, HVRequestRetryPolicy*) override { m_log->add("retry"); }

private:
    Log* m_log;
    bool* m_destroyedOnMain;
};

class FailOnlyDelegate : public NSObject, public HVNetworkerRequestDelegate {
    OBJC_CLASS(FailOnlyDelegate, NSObject, HVNetworkerRequestDelegate)
public:
    explicit FailOnlyDelegate(Log* log) : m_log(log) { }
    void networkerRequestDidFail(HVNetworkerRequest*, NSError* error) override { m_log->add("fail " + std::to_string(error->code())); }

private:
    Log* m_log;
};

class Listener : public NSObject, public HVNetworkerRequestListener {
    OBJC_CLASS(Listener, NSObject, HVNetworkerRequestListener)
public:
    explicit Listener(Log* log) : m_log(log) { }
    void networkerRequestWillStartWithRequester(HVNetworkerRequest*, NSObject* requester) override { m_log->add("listener start " + str(requester)); }
    void networkerRequestDidFinish(HVNetworkerRequest*) override { m_log->add("listener finish@" + context()); }
    void networkerRequestDidReceiveHeaders(NSDictionary* headers) override { m_log->add("listener headers " + str(headers->objectForKey(NSSTR("a")))); }

private:
    Log* m_log;
};

class Dispatcher : public NSObject, public HVNetworkDispatch {
    OBJC_CLASS(Dispatcher, NSObject, HVNetworkDispatch)
public:
    void addRequest(HVNetworkerRequest*) override { }
    void cancelRequests(NSArray* requests) override { cancelled = requests; }
    void cancelAllRequests() override { }
    void waitUntilIdle() override { }
    Ref<NSArray> cancelled;
};

} // namespace

OBJC_REGISTER_CLASS(FullDelegate)
OBJC_REGISTER_CLASS(FailOnlyDelegate)
OBJC_REGISTER_CLASS(Listener)
OBJC_REGISTER_CLASS(Dispatcher)

namespace {

using HVNetworkerRequestTest = SoftAssertCapture;

Ref<NSError> error(NSInteger code)
{
    return NSError::errorWithDomain(NSSTR("NSURLErrorDomain"), code, nullptr);
}

TEST_F(HVNetworkerRequestTest, ANewRequestHasItsDefaults)
{
    auto generator = make<HVURLRequestGenerator>(NSSTR("secret"), NSSTR("1.0"));
    HVURLRequestGenerator::setURLRequestGenerator(generator.get());
    auto request = make<HVNetworkerRequest>(nullptr);
    HVURLRequestGenerator::setURLRequestGenerator(nullptr);
    EXPECT_EQ(request->status(), HVNetworkerRequestStatusInit);
    EXPECT_EQ(request->priority(), 1u);
    EXPECT_EQ(request->order(), 0);
    EXPECT_TRUE(HVScenePathEqualToScenePath(request->scenePath(), kHVScenePathBackground));
    EXPECT_TRUE(request->allowRetry());
    EXPECT_TRUE(request->includeAccessToken());
    EXPECT_TRUE(request->isValid());
    EXPECT_FALSE(request->disableSPDY());
    EXPECT_FALSE(request->networkRequest());
    EXPECT_EQ(request->urlRequestGenerator(), generator.get());
    EXPECT_EQ(std::string(dispatch_queue_get_label(request->queue())), "com.halvora.networkerrequest.internal");

    const char* names[] = { "Init", "Pending", "Serving", "Done", "Cancelled" };
    for (uint32_t status = 0; status < 5; ++status)
        EXPECT_EQ(str(HVNetworkerRequest::stringWithStatus(HVNetworkerRequestStatus(status))), names[status]);
    EXPECT_FALSE(HVNetworkerRequest::stringWithStatus(HVNetworkerRequestStatus(5)));
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "not reached assertion" }));

    Ref<NSString> UUID = request->analyticsUUID();
    EXPECT_EQ(UUID->length(), 36u);
    EXPECT_TRUE(request->analyticsUUID()->isEqualToString(UUID.get()));
    EXPECT_FALSE(make<HVNetworkerRequest>(nullptr)->analyticsUUID()->isEqualToString(UUID.get()));
}

TEST_F(HVNetworkerRequestTest, ReportsReachBlocksDelegateAndListenersInOrderThroughThePerformer)
{
    Log log;
    auto request = make<HVNetworkerRequest>(HVQueuePerformer::mainQueuePerformer());
    auto listener = make<Listener>(&log);
    request->addListener(listener.get());
    request->setDelegate(make<FullDelegate>(&log).get());
    request->setSuccessBlock([&](HVNetworkerRequest*, NSObject* result) { log.add("success block " + str(result) + "@" + context()); });
    request->setFailureBlock([&](HVNetworkerRequest*, NSError*, bool) { log.add("failure block"); });

    request->networkerRequestWillStart(NSSTR("requester"));
    request->handlerDidStartRequest(nullptr);
    request->handlerDidReceiveHeaders(nullptr, NSDictionary::dictionaryWithObject(NSSTR("1"), NSSTR("a")).get());
    request->handlerDidReceiveData(nullptr, NSData::dataWithBytes("abc", 3).get());
    request->handlerDidUpdateUploadProgress(nullptr, 0.5f, false);
    request->handlerDidUpdateDownloadProgress(nullptr, 1.0f, true);
    request->handlerWillRetryWithPolicy(nullptr, make<HVRequestRetryPolicy>().get());
    request->handlerDidSucceed(nullptr, NSSTR("first"), false);
    request->handlerDidSucceed(nullptr, NSSTR("last"), true);
    // The listeners are told at once, on the reporting thread.
    EXPECT_EQ(log.entries(), (std::vector<std::string> { "listener start requester", "listener headers 1", "listener finish@main", "listener finish@main" }));

    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return log.contains("succeed last@main"); }));
    Testing::pumpMainRunLoopUntil([&] { return !request->delegate(); });
    EXPECT_EQ(log.entries(), (std::vector<std::string> {
        "listener start requester", "listener headers 1", "listener finish@main", "listener finish@main",
        "start@main", "headers 1", "data 3", "up 50", "down 100 complete", "retry",
        "success block first@main", "succeed first@main", "success block last@main", "succeed last@main",
    }));
    EXPECT_FALSE(request->delegate());
    EXPECT_FALSE(request->successBlock());
    EXPECT_FALSE(request->failureBlock());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVNetworkerRequestTest, WithoutAPerformerCallbacksRunOnTheRequestsQueue)
{
    Log log;
    bool cleaned = false;
    auto request = make<HVNetworkerRequest>(nullptr);
    request->setDelegate(make<FullDelegate>(&log).get());
    request->setFailureBlock([&](HVNetworkerRequest*, NSError* error, bool cancelled) {
        log.add(std::string("failure block ") + (error ? "error" : "nil") + (cancelled ? " cancelled" : "") + "@" + context());
    });
    request->handlerDidStartRequest(nullptr);
    request->handlerDidCancel(nullptr);
    request->performCallbackBlock([&] { cleaned = !request->delegate() && !request->failureBlock(); log.add("after"); });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return log.contains("after"); }));
    EXPECT_EQ(log.entries(), (std::vector<std::string> { "start@request", "failure block nil cancelled@request", "cancel@request", "after" }));
    EXPECT_TRUE(cleaned);
}

TEST_F(HVNetworkerRequestTest, ADelegateGetsOnlyWhatItAnswers)
{
    Log log;
    auto request = make<HVNetworkerRequest>(HVQueuePerformer::mainQueuePerformer());
    request->setDelegate(make<FailOnlyDelegate>(&log).get());
    request->handlerDidStartRequest(nullptr);
    request->handlerDidReceiveHeaders(nullptr, NSDictionary::dictionary().get());
    request->handlerDidReceiveData(nullptr, NSData::dataWithBytes("a", 1).get());
    request->handlerDidUpdateDownloadProgress(nullptr, 0.5f, false);
    request->handlerDidUpdateUploadProgress(nullptr, 0.5f, false);
    request->handlerWillRetryWithPolicy(nullptr, make<HVRequestRetryPolicy>().get());
    request->handlerDidFail(nullptr, error(-1001).get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !log.entries().empty(); }));
    EXPECT_EQ(log.entries(), (std::vector<std::string> { "fail -1001" }));
}

TEST_F(HVNetworkerRequestTest, TheCleanupPerformerReleasesTheDelegateInItsContext)
{
    Log log;
    bool destroyedOnMain = false;
    auto request = make<HVNetworkerRequest>(nullptr);
    request->setCleanupPerformer(HVQueuePerformer::mainQueuePerformer());
    request->setDelegate(make<FullDelegate>(&log, &destroyedOnMain).get());
    request->handlerDidFail(nullptr, error(-1009).get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return destroyedOnMain; }));
    EXPECT_EQ(log.entries(), (std::vector<std::string> { "fail NSURLErrorDomain@request" }));
}

TEST_F(HVNetworkerRequestTest, CancelAsksTheNetworkerAndLateSettersAssert)
{
    auto dispatcher = make<Dispatcher>();
    auto request = make<HVNetworkerRequest>(nullptr);
    request->cancel();
    EXPECT_FALSE(request->isValid());
    request->setNetworker(dispatcher.get());
    request->cancel();
    ASSERT_TRUE(dispatcher->cancelled);
    EXPECT_EQ(dispatcher->cancelled->count(), 1u);
    EXPECT_EQ(dispatcher->cancelled->objectAtIndex(0), request.get());

    Log log;
    request->setDelegate(make<FailOnlyDelegate>(&log).get());
    request->setSuccessBlock([](HVNetworkerRequest*, NSObject*) { });
    EXPECT_EQ(takeAssertions().size(), 2u);
    EXPECT_TRUE(request->delegate());
}

TEST_F(HVNetworkerRequestTest, TheDescriptionNamesWhatIsSet)
{
    auto request = make<HVNetworkerRequest>(nullptr);
    request->setOrder(HVNetworkerRequestOrderPrefetch);
    request->setStatus(HVNetworkerRequestStatusPending);
    request->setRetryCount(2);
    std::string text = str(request->description());
    EXPECT_NE(text.find(" scene:kHVScenePathBackground order:prefetch status:Pending allowRetry:YES retry:2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Progress"), std::string::npos);

    request->setOrder(-3);
    request->setAllowRetry(false);
    request->setRetryCount(0);
    request->setDisabled(true);
    request->setDownloadProgress(0.25f);
    text = str(request->description());
    EXPECT_NE(text.find(" order:-3 status:Pending downloadProgress:0.250000 disabled:YES"), std::string::npos) << text;
    EXPECT_EQ(text.rfind(" disabled:YES"), text.size() - 13) << text;
}

} // namespace
