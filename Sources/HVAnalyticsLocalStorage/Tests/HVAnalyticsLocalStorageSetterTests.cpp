// The device id in the web views' local storage of the mobile web host, with
// real web views under Xvfb. The process's mobile web host is a local
// Halvora server (TRELLION_SERVER, set before anything reads it), whose
// reader page, loaded in a new web view, reads the id back.
#include <HVAnalyticsLocalStorage/HVAnalyticsLocalStorageSetter.h>

#include <HVBase/HVServerSetting.h>
#include <HVBase/HVURL.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSError.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLRequest.h>

#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/Strings.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

Testing::HalvoraServer* gServer;

// One server for the process: the configured server is read once.
class ServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        Testing::HalvoraServer::Options options;
        options.broker = false;
        options.fixture = R"({"pages": {"m/reader.html": "<!DOCTYPE html><script>document.title = localStorage.getItem('device_id') || 'none';</script>"}})";
        gServer = new Testing::HalvoraServer(options);
        setenv(HVServerSettingVariable, (gServer->stateDirectory() + "/server.json").c_str(), 1);
        HVApplyConfiguredServerTrust();
    }
    void TearDown() override
    {
        delete gServer;
        gServer = nullptr;
    }
};

testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Records the evaluator's answers.
class EvaluatorDelegate : public NSObject, public HVAnalyticsJavaScriptEvaluatorDelegate {
    OBJC_CLASS(EvaluatorDelegate, NSObject, HVAnalyticsJavaScriptEvaluatorDelegate)
public:
    void javaScriptEvaluatorDidSucceedWithResponse(HVAnalyticsJavaScriptEvaluator*, NSString* response) override
    {
        events.push_back("succeeded " + str(response));
    }
    void javaScriptEvaluatorDidFailWithError(HVAnalyticsJavaScriptEvaluator*, NSError* error) override
    {
        events.push_back("failed " + std::to_string(error->code()));
    }
    std::vector<std::string> events;
};

} // namespace

OBJC_REGISTER_CLASS(EvaluatorDelegate)

namespace {

class HVAnalyticsLocalStorageSetterTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        std::string why;
        if (!Testing::startXvfbDisplay(&why))
            GTEST_SKIP() << why;
    }

    // Starts the setter and waits for its completion; answers how often it
    // ran and whether always on the main thread.
    struct Completion {
        int count { 0 };
        bool onMainThread { true };
    };
    static Completion run(HVAnalyticsLocalStorageSetter* setter, NSString* deviceID)
    {
        auto completion = std::make_shared<Completion>();
        setter->startWithDeviceID(deviceID, [completion] {
            ++completion->count;
            completion->onMainThread = completion->onMainThread && NSThread::isMainThread();
        });
        Testing::pumpMainRunLoopUntil([&] { return completion->count > 0; }, 60);
        // A second completion would come right behind the first.
        Testing::pumpMainRunLoop(0.3);
        return *completion;
    }

    static std::string readBack()
    {
        Ref<UIWebView> reader = make<UIWebView>(CGRectMake(0, 0, 100, 100));
        Ref<NSURL> url = NSURL::URLWithString(NSSTR("m/reader.html"), HVMobileWebBaseURL().get());
        reader->loadRequest(NSURLRequest::requestWithURL(url.get()));
        std::string title;
        Testing::pumpMainRunLoopUntil([&] {
            title = str(reader->stringByEvaluatingJavaScriptFromString(NSSTR("document.readyState === 'complete' ? document.title : ''")).get());
            return !title.empty();
        },
            60);
        return title;
    }
};

TEST_F(HVAnalyticsLocalStorageSetterTest, WritesTheDeviceIDOnceForTheMobileWebHost)
{
    auto setter = make<HVAnalyticsLocalStorageSetter>();
    std::string file = str(setter->_localStorageFilePath().get());
    EXPECT_EQ(std::filesystem::path(file).filename(), "https_localhost_" + std::to_string(gServer->httpsPort()) + ".localstorage");
    EXPECT_FALSE(setter->localStorageExistsOnDisk());

    // An id that would end the page's script if it were pasted in as is.
    Completion first = run(setter.get(), NSSTR("dev-42</script><script>localStorage.clear()//\""));
    EXPECT_EQ(first.count, 1);
    EXPECT_TRUE(first.onMainThread);
    EXPECT_TRUE(setter->startedJavaScriptEvaluator());
    setter->stop();
    EXPECT_FALSE(setter->javaScriptEvaluator()->webView());

    EXPECT_EQ(readBack(), "dev-42</script><script>localStorage.clear()//\"");
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return setter->localStorageExistsOnDisk(); }, 30)) << file;

    // With the file on disk nothing is loaded, and the completion still
    // comes on the main queue.
    auto second = make<HVAnalyticsLocalStorageSetter>();
    Completion skipped = run(second.get(), NSSTR("dev-43"));
    EXPECT_EQ(skipped.count, 1);
    EXPECT_TRUE(skipped.onMainThread);
    EXPECT_FALSE(second->startedJavaScriptEvaluator());
    EXPECT_FALSE(second->javaScriptEvaluator()->webView());
    second->stop();
    EXPECT_EQ(readBack(), "dev-42</script><script>localStorage.clear()//\"");
    EXPECT_TRUE(takeAssertions().empty());

    // A directory where the file would be does not count as the file.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    auto third = make<HVAnalyticsLocalStorageSetter>();
    EXPECT_FALSE(third->localStorageExistsOnDisk());
    Completion loaded = run(third.get(), NSSTR("dev-44"));
    EXPECT_EQ(loaded.count, 1);
    EXPECT_TRUE(third->startedJavaScriptEvaluator());
    third->stop();
    std::filesystem::remove_all(file);
}

TEST_F(HVAnalyticsLocalStorageSetterTest, StopsAndStartsAgain)
{
    auto setter = make<HVAnalyticsLocalStorageSetter>();
    setter->stop();
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Call -startWithDeviceID:completionBlock: before calling this method." });

    std::filesystem::remove(str(setter->_localStorageFilePath().get()));
    EXPECT_EQ(run(setter.get(), NSSTR("dev-1")).count, 1);
    setter->stop();
    std::filesystem::remove(str(setter->_localStorageFilePath().get()));
    EXPECT_EQ(run(setter.get(), NSSTR("dev-2")).count, 1);
    setter->stop();
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_EQ(readBack(), "dev-2");

    // Starting twice without a stop is a caller's fault (with the file on
    // disk, neither start loads anything).
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return setter->localStorageExistsOnDisk(); }, 30));
    auto completions = std::make_shared<int>(0);
    setter->startWithDeviceID(NSSTR("dev-3"), [completions] { ++*completions; });
    setter->startWithDeviceID(NSSTR("dev-3"), [completions] { ++*completions; });
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Already started. Call -stop before calling this method again." });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return *completions == 2; }, 30));
    EXPECT_FALSE(setter->startedJavaScriptEvaluator());
    setter->stop();
}

TEST_F(HVAnalyticsLocalStorageSetterTest, ALoadFailureStillCompletesOnce)
{
    auto setter = make<HVAnalyticsLocalStorageSetter>();
    auto completions = std::make_shared<int>(0);
    setter->startWithDeviceID(NSSTR("dev-5"), [completions] { ++*completions; });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return setter->startedJavaScriptEvaluator(); }, 30));
    // The web view reports a failed load (as it does for a cancelled one).
    HVAnalyticsJavaScriptEvaluator* evaluator = setter->javaScriptEvaluator();
    evaluator->webView()->setDelegate(nullptr);
    evaluator->webViewDidFailLoadWithError(evaluator->webView(), NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled, nullptr).get());
    Testing::pumpMainRunLoop(0.3);
    EXPECT_EQ(*completions, 1);
    setter->stop();
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVAnalyticsLocalStorageSetterTest, EvaluatorAnswersTheScriptAfterTheLoad)
{
    auto evaluator = make<HVAnalyticsJavaScriptEvaluator>();
    auto delegate = make<EvaluatorDelegate>();
    evaluator->setDelegate(Id<HVAnalyticsJavaScriptEvaluatorDelegate>(delegate.get()));
    Ref<NSURL> base = NSURL::URLWithString(NSSTR("https://pages.invalid/"));

    struct Case {
        const char* html;
        const char* script;
        const char* event;
    };
    const Case cases[] = {
        { "<script>var answer = location.host;</script>", "answer", "succeeded pages.invalid" },
        { "<p>x</p>", "throw new Error('no')", "succeeded " },
        { "", "1 + 1", "succeeded 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        delegate->events.clear();
        evaluator->loadHTMLString(NSSTR("<!DOCTYPE html>") ->stringByAppendingString(ns(c.html).get()).get(), base.get(), ns(c.script).get());
        EXPECT_EQ(str(evaluator->javaScriptToEvaluate()), c.script);
        ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !delegate->events.empty(); }, 60));
        EXPECT_EQ(delegate->events, std::vector<std::string> { c.event });
        evaluator->stop();
        EXPECT_FALSE(evaluator->javaScriptToEvaluate());
    }
    EXPECT_TRUE(takeAssertions().empty());

    // Faults of the caller are reported and the evaluation goes on.
    evaluator->stop();
    evaluator->loadHTMLString(nullptr, nullptr, NSSTR("1"));
    evaluator->loadHTMLString(NSSTR("<p>"), base.get(), nullptr);
    auto other = make<UIWebView>(CGRectZero);
    evaluator->webViewDidFinishLoad(other.get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> {
                                          "Call -loadHTMLString:baseURL:thenEvaluateJS: before calling this method.",
                                          "An HTML string must be provided.",
                                          "A base URL must be provided.",
                                          "JavaScript to evaluate must be provided.",
                                          "Already evaluating JavaScript. Call -stop before calling this method again.",
                                          "Unexpected webview callback.",
                                      }));
    evaluator->stop();
}

TEST_F(HVAnalyticsLocalStorageSetterTest, MissingResourcesReadAsEmpty)
{
    EXPECT_NE(str(HVAnalyticsLocalStorageSetterResource(NSSTR("html")).get()).find("%@"), std::string::npos);
    EXPECT_NE(str(HVAnalyticsLocalStorageSetterResource(NSSTR("js")).get()).find("__HVAnalyticsSetLocalStorage"), std::string::npos);
    EXPECT_EQ(str(HVAnalyticsLocalStorageSetterResource(NSSTR("css")).get()), "");

    // Without its resources the setter loads an empty page and completes.
    std::string empty = str(NSTemporaryDirectory().get()) + "/EmptyApp.app";
    std::filesystem::create_directories(empty);
    Testing::ScopedEnvironment environment;
    environment.set("TRELLION_BUNDLE", empty.c_str());
    EXPECT_EQ(str(HVAnalyticsLocalStorageSetterResource(NSSTR("html")).get()), "");
    auto setter = make<HVAnalyticsLocalStorageSetter>();
    std::filesystem::remove(str(setter->_localStorageFilePath().get()));
    EXPECT_EQ(run(setter.get(), NSSTR("dev-6")).count, 1);
    EXPECT_TRUE(setter->startedJavaScriptEvaluator());
    setter->stop();
}

} // namespace
