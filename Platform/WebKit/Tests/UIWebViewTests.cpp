// The web view over the real engine, under Xvfb, against pages of the local
// Halvora server: the delegate's order of calls, scripts and their answers
// (also when they throw, never end or navigate away), local storage kept
// per origin in the caches directory, and the page's pixels in the layer.
#include <WebKit/UIWebView.h>

#include <CoreGraphics/CGImage.h>
#include <CoreText/CTFont.h>
#include <CoreText/CTLine.h>
#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUserDefaults.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CALayerRenderer.h>
#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <Testing/XvfbDisplay.h>
#include <dispatch/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>


namespace {

// Records the delegate's calls as lines; refuses URLs that contain
// `refusing`.
class RecordingDelegate : public NSObject, public UIWebViewDelegate {
    OBJC_CLASS(RecordingDelegate, NSObject, UIWebViewDelegate)
public:
    bool webViewShouldStartLoadWithRequest(UIWebView*, NSURLRequest* request, UIWebViewNavigationType type) override
    {
        std::string url = request->URL() ? str(request->URL()->absoluteString().get()) : "(nil)";
        events.push_back("should " + url + " " + std::to_string(type));
        return refusing.empty() || url.find(refusing) == std::string::npos;
    }
    void webViewDidStartLoad(UIWebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView*, NSError* error) override
    {
        events.push_back("fail " + std::to_string(error->code()));
    }

    bool ended() const
    {
        return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
    }

    std::vector<std::string> events;
    std::string refusing;
};

// Records on which thread it was destroyed.
class ThreadRecordingWebView : public UIWebView {
    OBJC_CLASS(ThreadRecordingWebView, UIWebView)
public:
    ThreadRecordingWebView(std::atomic<int>* destroyedOnMain)
        : UIWebView(CGRectMake(0, 0, 50, 50))
        , m_destroyedOnMain(destroyedOnMain)
    {
    }
    ~ThreadRecordingWebView() override { m_destroyedOnMain->store(NSThread::isMainThread() ? 1 : 0); }

private:
    std::atomic<int>* m_destroyedOnMain;
};

} // namespace

OBJC_REGISTER_CLASS(RecordingDelegate)
OBJC_REGISTER_CLASS(ThreadRecordingWebView)

namespace {

std::string page(const std::string& body)
{
    return "<!DOCTYPE html><html><head><title>t</title></head><body style=\"margin:0;background:#fff\">" + body + "</body></html>";
}

class UIWebViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Testing::startXvfbDisplay(&why))
            GTEST_SKIP() << why;
        Testing::HalvoraServer::Options options;
        options.plainHTTP = true;
        options.broker = false;
        options.fixture = R"({"pages": {
            "web/hello.html": ")" + escaped(page("<h1 id=\"h\">Hello page</h1><a id=\"next\" href=\"/web/second.html\">next</a>")) + R"(",
            "web/second.html": ")" + escaped(page("<p>Second</p>")) + R"(",
            "web/framed.html": ")" + escaped(page("<iframe src=\"/web/second.html\"></iframe>")) + R"(",
            "web/reader.html": ")" + escaped(page("<script>document.title = localStorage.getItem('device_id') || 'none';</script>")) + R"("}})";
        m_server = std::make_unique<Testing::HalvoraServer>(options);
    }

    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        return out;
    }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server->httpPort()) + "/" + path;
    }

    Ref<UIWebView> makeWebView(RecordingDelegate* delegate)
    {
        Ref<UIWebView> webView = make<UIWebView>(CGRectMake(0, 0, 320, 200));
        webView->setDelegate(Id<UIWebViewDelegate>(delegate));
        return webView;
    }

    static bool waitForEnd(RecordingDelegate* delegate)
    {
        return Testing::pumpMainRunLoopUntil([&] { return delegate->ended(); }, 60);
    }

    std::unique_ptr<Testing::HalvoraServer> m_server;
};

TEST_F(UIWebViewTest, LoadsAPageInTheDelegatesOrderAndAnswersScripts)
{
    auto delegate = make<RecordingDelegate>();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(url("web/hello.html")))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    std::vector<std::string> expected { "should " + url("web/hello.html") + " 5", "start", "finish" };
    EXPECT_EQ(delegate->events, expected);
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(str(webView->request()->URL()->absoluteString().get()), url("web/hello.html"));

    struct Case {
        const char* script;
        const char* answer;
    };
    const Case cases[] = {
        { "document.getElementById('h').textContent", "Hello page" },
        { "1 + 2", "3" },
        { "0.5", "0.5" },
        { "1 < 2", "true" },
        { "({ a: 1 })", "" },
        { "null", "" },
        { "undefined", "" },
        { "throw new Error('boom')", "" },
        { "this is not a script", "" },
        { "alert('hi'); String(confirm('sure?')) + ' ' + prompt('name', 'x')", "false null" },
        { "'caf\\u00e9 \\u2603'", "caf\xC3\xA9 \xE2\x98\x83" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(ns(c.script)).get()), c.answer);
    }

    // A frame's navigation is asked about too; the request stays the page's.
    delegate->events.clear();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(url("web/framed.html")))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    std::vector<std::string> framed { "should " + url("web/framed.html") + " 5", "start", "should " + url("web/second.html") + " 5", "finish" };
    EXPECT_EQ(delegate->events, framed);
    EXPECT_EQ(str(webView->request()->URL()->absoluteString().get()), url("web/framed.html"));

    // Empty data is an empty page, which loads and finishes too.
    delegate->events.clear();
    webView->loadHTMLString(NSSTR(""), nullptr);
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("document.body ? document.body.innerHTML : 'none'")).get()), "");
}

TEST_F(UIWebViewTest, LinkClicksScriptNavigationAndRefusals)
{
    auto delegate = make<RecordingDelegate>();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(url("web/hello.html")))));
    ASSERT_TRUE(waitForEnd(delegate.get()));

    // A click on a link is a link navigation (0) and goes back and forward.
    delegate->events.clear();
    webView->stringByEvaluatingJavaScriptFromString(NSSTR("document.getElementById('next').click()"));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(delegate->events.front(), "should " + url("web/second.html") + " 0");
    EXPECT_TRUE(webView->canGoBack());
    delegate->events.clear();
    webView->goBack();
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return webView->canGoForward() && delegate->ended(); }, 60));
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("location.pathname")).get()), "/web/hello.html");

    // A script that navigates away answers at once; the navigation follows
    // as "other" (5). A refused navigation leaves the page where it was.
    delegate->events.clear();
    delegate->refusing = "second";
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("location.href = '/web/second.html'; 'leaving'")).get()), "leaving");
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !delegate->events.empty(); }, 60));
    EXPECT_EQ(delegate->events.front(), "should " + url("web/second.html") + " 5");
    Testing::pumpMainRunLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("location.pathname")).get()), "/web/hello.html");
}

TEST_F(UIWebViewTest, FailuresReachTheDelegateWithThePlatformsCodes)
{
    auto delegate = make<RecordingDelegate>();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    // Nothing listens on the control port for plain page loads of another
    // port: pick one that the server closed.
    uint16_t closedPort = m_server->httpPort();
    m_server->stop();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns("http://127.0.0.1:" + std::to_string(closedPort) + "/x"))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(delegate->events.back(), "fail " + std::to_string(NSURLErrorCannotConnectToHost));

    // A load stopped before it ends is cancelled (-999).
    Testing::HalvoraServer::Options options;
    options.plainHTTP = true;
    options.broker = false;
    options.faults = R"({"rules": [{"match": {"path": "slow"}, "delay": 30}]})";
    Testing::HalvoraServer slow(options);
    delegate->events.clear();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns("http://127.0.0.1:" + std::to_string(slow.httpPort()) + "/slow"))));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return webView->isLoading(); }, 60));
    webView->stopLoading();
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(delegate->events.back(), "fail " + std::to_string(NSURLErrorCancelled));
}

TEST_F(UIWebViewTest, CertificatesAreCheckedAgainstThePlatformsTrustStore)
{
    std::string page = "https://localhost:" + std::to_string(m_server->httpsPort()) + "/web/hello.html";
    auto delegate = make<RecordingDelegate>();
    {
        // The server's authority is no anchor of the system's store.
        Ref<UIWebView> webView = makeWebView(delegate.get());
        webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(page))));
        ASSERT_TRUE(waitForEnd(delegate.get()));
        EXPECT_EQ(delegate->events.back(), "fail " + std::to_string(NSURLErrorServerCertificateUntrusted));
    }
    SecTrustSetSystemAnchorCertificatesFile(m_server->authorityFile());
    delegate->events.clear();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(page))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    SecTrustSetSystemAnchorCertificatesFile("");
    std::vector<std::string> expected { "should " + page + " 5", "start", "finish" };
    EXPECT_EQ(delegate->events, expected);
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("document.getElementById('h').textContent")).get()), "Hello page");
}

TEST_F(UIWebViewTest, AScriptThatNeverEndsAnswersEmptyAfterTheLimit)
{
    auto delegate = make<RecordingDelegate>();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    webView->loadHTMLString(ns(page("<p>spin</p>")), NSURL::URLWithString(ns(url(""))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("while (true) {} 'never'")).get()), "");
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(waited, UIWebView::kScriptTimeLimit - 0.5);
    EXPECT_LT(waited, UIWebView::kScriptTimeLimit + 20);
    // The view loads again afterwards.
    delegate->events.clear();
    webView->loadHTMLString(ns(page("<p>again</p>")), NSURL::URLWithString(ns(url(""))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("document.body.textContent")).get()), "again");
}

TEST_F(UIWebViewTest, LocalStorageOutlivesTheViewInTheCachesDirectoryPerOrigin)
{
    auto delegate = make<RecordingDelegate>();
    {
        Ref<UIWebView> writer = makeWebView(delegate.get());
        writer->loadHTMLString(ns(page("<script>localStorage.setItem('device_id', 'dev-42');</script>")), NSURL::URLWithString(ns(url(""))));
        ASSERT_TRUE(waitForEnd(delegate.get()));
    }
    Ref<NSArray> caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    std::string file = str(cast<NSString>(caches->objectAtIndex(0))) + "/http_127.0.0.1_" + std::to_string(m_server->httpPort()) + ".localstorage";

    // A new web view loading the server's page of the same origin reads it.
    delegate->events.clear();
    Ref<UIWebView> reader = makeWebView(delegate.get());
    reader->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(url("web/reader.html")))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(str(reader->stringByEvaluatingJavaScriptFromString(NSSTR("document.title")).get()), "dev-42");
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return std::filesystem::exists(file); }, 30)) << file;

    // Another origin does not see it.
    delegate->events.clear();
    reader->loadHTMLString(ns(page("<p>x</p>")), NSURL::URLWithString(NSSTR("http://other.invalid/")));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    EXPECT_EQ(str(reader->stringByEvaluatingJavaScriptFromString(NSSTR("String(localStorage.getItem('device_id'))")).get()), "null");
}

TEST_F(UIWebViewTest, TheLastReleaseElsewhereDestroysOnTheMainThread)
{
    std::atomic<int> destroyedOnMain { -1 };
    Ref<ThreadRecordingWebView> webView = make<ThreadRecordingWebView>(&destroyedOnMain);
    webView->loadHTMLString(NSSTR("<p>x</p>"), nullptr);
    Weak<ThreadRecordingWebView> weak(webView.get());
    pthread_t thread = dispatch_thread_start_joinable([webView = std::move(webView)]() mutable { webView = nullptr; });
    dispatch_thread_join(thread);
    EXPECT_FALSE(weak.lock());
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return destroyedOnMain.load() != -1; }));
    EXPECT_EQ(destroyedOnMain.load(), 1);
}

TEST_F(UIWebViewTest, TheUserAgentDefaultReplacesTheEnginesOwn)
{
    auto delegate = make<RecordingDelegate>();
    std::string own = str(make<UIWebView>()->stringByEvaluatingJavaScriptFromString(NSSTR("navigator.userAgent")).get());
    EXPECT_NE(own.find("AppleWebKit/"), std::string::npos) << own;

    NSUserDefaults::standardUserDefaults()->setObject(NSSTR("Trellion/1.0 [HVAN/T]"), NSSTR("UserAgent"));
    Ref<UIWebView> webView = makeWebView(delegate.get());
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("navigator.userAgent")).get()), "Trellion/1.0 [HVAN/T]");
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(url("web/hello.html")))));
    ASSERT_TRUE(waitForEnd(delegate.get()));
    bool sent = false;
    for (const auto& request : m_server->received()) {
        if (request.path == "web/hello.html")
            sent = request.headers.count("user-agent") && request.headers.at("user-agent") == "Trellion/1.0 [HVAN/T]";
    }
    EXPECT_TRUE(sent);
    // The shared defaults outlive the test's container.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSSTR("UserAgent"));
}

// Columns of the picture that hold dark pixels, as runs.
struct Ink {
    int left { -1 };
    int right { -1 };
    int top { -1 };
    int bottom { -1 };
    int columnRuns { 0 };
};

Ink findInk(CGImageRef image)
{
    size_t width = CGImageGetWidth(image);
    size_t height = CGImageGetHeight(image);
    size_t stride = CGImageGetBytesPerRow(image);
    auto* bytes = static_cast<const uint8_t*>(CGDataProviderGetBytePointer(CGImageGetDataProvider(image)));
    auto dark = [&](size_t x, size_t y) {
        uint32_t word;
        memcpy(&word, bytes + y * stride + x * 4, 4);
        int r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
        return r < 96 && g < 96 && b < 96;
    };
    Ink ink;
    bool previous = false;
    for (size_t x = 0; x < width; ++x) {
        bool any = false;
        for (size_t y = 0; y < height; ++y) {
            if (!dark(x, y))
                continue;
            any = true;
            if (ink.left < 0)
                ink.left = static_cast<int>(x);
            ink.right = static_cast<int>(x);
            if (ink.top < 0 || static_cast<int>(y) < ink.top)
                ink.top = static_cast<int>(y);
            ink.bottom = std::max(ink.bottom, static_cast<int>(y));
        }
        if (any && !previous)
            ++ink.columnRuns;
        previous = any;
    }
    return ink;
}

TEST_F(UIWebViewTest, TheRenderedPageShowsItsText)
{
    auto delegate = make<RecordingDelegate>();
    Ref<UIWebView> webView = makeWebView(delegate.get());
    webView->loadHTMLString(ns(page("<div style=\"font: 40px 'Liberation Sans'; color: #000; padding: 20px 30px\">Hello</div>")), nullptr);
    ASSERT_TRUE(waitForEnd(delegate.get()));
    ASSERT_TRUE(webView->layer()->contents());

    Ref<NSData> png = CALayerRenderer::PNGData(webView->layer(), 2);
    ASSERT_TRUE(png);
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, png->bytes(), png->length(), nullptr);
    Ref<CGImage> image = CGImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kCGRenderingIntentDefault);
    ASSERT_TRUE(image);
    ASSERT_EQ(CGImageGetWidth(image.get()), 640u);
    Ink ink = findInk(image.get());

    // The same word laid out by our own text system, in points.
    Ref<CTFont> font = CTFontCreateWithName(NSSTR("Helvetica"), 40, nullptr);
    Ref<NSAttributedString> word = NSAttributedString::create(NSSTR("Hello"), NSDictionary::dictionaryWithObject(font.get(), kCTFontAttributeName));
    Ref<CTLine> line = CTLineCreateWithAttributedString(word.get());
    CGRect inkBounds = CTLineGetImageBounds(line.get(), nullptr);

    // Ink where the padding puts it, as wide as the word at scale 2, and in
    // separate letters (H, e, l, l, o), not one block.
    EXPECT_NEAR(ink.left, 2 * 30, 2 * 6);
    EXPECT_NEAR(ink.right - ink.left + 1, 2 * inkBounds.size.width, 2 * inkBounds.size.width * 0.1);
    EXPECT_GE(ink.columnRuns, 4);
    EXPECT_GT(ink.top, 2 * 20 - 4);
    EXPECT_LT(ink.bottom, 2 * (20 + 50));

    // What the page paints later reaches the layer by itself.
    CGImageRef before = webView->layer()->contents();
    webView->stringByEvaluatingJavaScriptFromString(NSSTR("document.body.style.background = '#000'; 'x'"));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return webView->layer()->contents() != before; }, 30));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] {
        Ref<CGImage> now = CALayerRenderer::createImage(webView->layer(), 1);
        uint32_t corner;
        memcpy(&corner, CGDataProviderGetBytePointer(CGImageGetDataProvider(now.get())), 4);
        return (corner & 0xFFFFFF) == 0;
    },
        30));
}

} // namespace
