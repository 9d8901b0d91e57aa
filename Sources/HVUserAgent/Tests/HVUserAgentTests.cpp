// The user agent: its fields and their escaping, the capture of the web
// view's own agent once per system build and device kind (with a real web
// view under Xvfb), and web views sending the registered agent to the local
// Halvora server.
#include <HVUserAgent/HVUserAgent.h>
#include <HVUserAgent/HVUserAgentFormatter.h>

#include <HVNetworker/HVLocaleMap.h>
#include <HVNetworker/HVNetworkRequest.h>

#include <HVBase/HVBuildInfo.h>
#include <HVBase/HVDevice.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreTelephony/CTTelephonyNetworkInfo.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSUserDefaults.h>
#include <UIKit/PlatformSettings.h>
#include <WebKit/UIWebView.h>
#include <dispatch/thread.h>

#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/Strings.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class HVUserAgentTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        std::string why;
        if (!Testing::startXvfbDisplay(&why))
            GTEST_SKIP() << why;
        HVDevice::resetCache();
        forgetAgents();
    }
    void TearDown() override
    {
        CTTelephonySetSubscriberCellularProvider(std::nullopt);
        HVDevice::resetCache();
        forgetAgents();
        SoftAssertCapture::TearDown();
    }

    // The shared defaults (with their registered values) outlive a test's
    // container.
    static void forgetAgents()
    {
        for (NSString* key : { HVUserAgentSystemVersionKey, HVUserAgentSystemUserAgentKey, HVUserAgentWebViewDefaultsKey })
            defaults()->removeObjectForKey(key);
        NSUserDefaults::resetStandardUserDefaults();
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    static std::string stored(NSString* key)
    {
        Ref<NSString> value = defaults()->stringForKey(key);
        return value ? str(value.get()) : "(nil)";
    }

    ScopedPlatformSettings m_settings;
};

TEST_F(HVUserAgentTest, EscapingAndStripping)
{
    struct Case {
        const char* input;
        const char* escaped;
        const char* stripped;
    };
    const Case cases[] = {
        { "", "", "" },
        { "a/b;c", "a-b-c", "ab;c" },
        { " My Carrier / UK ", " My Carrier - UK ", "MyCarrierUK" },
        { "iPad;4,1", "iPad-4,1", "iPad;4,1" },
        { "x\x7fy", "x\x7fy", "x\x7fy" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(str(HVUserAgentEscapedComponent(ns(c.input)).get()), c.escaped);
        EXPECT_EQ(str(HVUserAgentStrippedString(ns(c.input)).get()), c.stripped);
    }
    std::u16string withNul(u"a\0b c", 5);
    EXPECT_EQ(str(HVUserAgentStrippedString(make<NSString>(withNul).get()).get()), "abc");
    EXPECT_FALSE(HVUserAgentEscapedComponent(nullptr));
}

TEST_F(HVUserAgentTest, CapturesTheWebViewsOwnAgentOncePerSystemBuild)
{
    m_settings->systemBuild = "11D257";
    _doCreateSystemUserAgentString();
    std::string own = stored(HVUserAgentSystemUserAgentKey);
    EXPECT_NE(own.find("AppleWebKit/"), std::string::npos) << own;
    EXPECT_EQ(stored(HVUserAgentSystemVersionKey), "11D257.phone");

    // Same build: the stored agent stands, no web view is asked.
    defaults()->setObject(NSSTR("Stored/1.0"), HVUserAgentSystemUserAgentKey);
    _doCreateSystemUserAgentString();
    EXPECT_EQ(stored(HVUserAgentSystemUserAgentKey), "Stored/1.0");

    // A new build, or the other device kind, asks again; a "UserAgent" value
    // set before is not what the web view reports, and is still there after.
    defaults()->setObject(NSSTR("App/2.0"), HVUserAgentWebViewDefaultsKey);
    m_settings->systemBuild = "11D 258/x";
    _doCreateSystemUserAgentString();
    EXPECT_EQ(stored(HVUserAgentSystemUserAgentKey), own);
    EXPECT_EQ(stored(HVUserAgentSystemVersionKey), "11D258x.phone");
    EXPECT_EQ(stored(HVUserAgentWebViewDefaultsKey), "App/2.0");
    m_settings->idiom = UIUserInterfaceIdiomPad;
    defaults()->setObject(NSSTR("Stored/1.0"), HVUserAgentSystemUserAgentKey);
    _doCreateSystemUserAgentString();
    EXPECT_EQ(stored(HVUserAgentSystemUserAgentKey), own);
    EXPECT_EQ(stored(HVUserAgentSystemVersionKey), "11D258x.pad");
    EXPECT_TRUE(takeAssertions().empty());

    // Only the main thread may ask a web view.
    defaults()->removeObjectForKey(HVUserAgentSystemVersionKey);
    pthread_t thread = dispatch_thread_start_joinable([] { _doCreateSystemUserAgentString(); });
    dispatch_thread_join(thread);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "This function must be called on the main thread" });
    EXPECT_EQ(stored(HVUserAgentSystemVersionKey), "(nil)");
}

TEST_F(HVUserAgentTest, TheFieldsInTheirOrderForEachDeviceKind)
{
    // An application for phones and tablets, with versions to escape.
    std::string bundle = str(NSTemporaryDirectory().get()) + "/UserAgentApp.app";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/Info.plist") << "<?xml version=\"1.0\"?><plist><dict>"
                                             "<key>HVAppVersion</key><string>12.0/beta;1</string>"
                                             "<key>CFBundleVersion</key><string>4711</string>"
                                             "<key>UIDeviceFamily</key><array><integer>1</integer><integer>2</integer></array>"
                                             "</dict></plist>";
    Testing::ScopedEnvironment environment;
    environment.set("TRELLION_BUNDLE", bundle.c_str());

    // The first call in the process captures; then it only reads.
    HVSystemUserAgentString();
    defaults()->setObject(NSSTR("Engine/1.0 (Like Platform)"), HVUserAgentSystemUserAgentKey);
    std::string machine = str(HVDevice::machineName().get());

    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        const char* model;
        std::optional<PlatformCarrier> carrier;
        CGFloat scale;
        const char* tail;
    };
    const Case cases[] = {
        { "phone without a carrier", UIUserInterfaceIdiomPhone, "iPhone", std::nullopt, 2,
            "HVMD/iPhone;HVSN/iPhone OS;HVSV/7.1;HVSS/2; HVCR/;HVID/phone;HVLC/en-GB;HVOP/5]" },
        { "carrier with blanks and slashes, model with a semicolon", UIUserInterfaceIdiomPhone, "iPhone;6",
            PlatformCarrier { " My Carrier/UK ", "234", "15", "gb", true }, 3,
            "HVMD/iPhone-6;HVSN/iPhone OS;HVSV/7.1;HVSS/3; HVCR/MyCarrierUK;HVID/phone;HVLC/en-GB;HVOP/5]" },
        { "tablet", UIUserInterfaceIdiomPad, "iPad", std::nullopt, 1.5f,
            "HVMD/iPad;HVSN/iPhone OS;HVSV/7.1;HVSS/1; HVCR/;HVID/tablet;HVLC/en-GB;HVOP/1]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings->idiom = c.idiom;
        m_settings->model = c.model;
        m_settings->screenScale = c.scale;
        CTTelephonySetSubscriberCellularProvider(c.carrier);
        Testing::pumpMainRunLoopUntil([&] {
            Ref<NSString> agent = HVUserAgentString(NSSTR("Trellion/Pages"), NSSTR("en/GB"));
            return str(agent.get()).find(c.tail) != std::string::npos;
        });
        HVDevice::resetCache();
        std::string expected = "Engine/1.0 (Like Platform) [HVAN/Trellion/Pages;HVAV/12.0-beta-1;HVBV/4711;HVDV/" + machine + ";" + c.tail;
        EXPECT_EQ(str(HVUserAgentString(NSSTR("Trellion/Pages"), NSSTR("en/GB")).get()), expected);
    }
}

TEST_F(HVUserAgentTest, WebViewsSendTheRegisteredAgent)
{
    HVSystemUserAgentString();
    Ref<NSString> userAgent = HVUserAgentString(NSSTR("Trellion"), NSSTR("en_US"));
    HVRegisterWebViewUserAgent(userAgent.get());
    EXPECT_EQ(stored(HVUserAgentWebViewDefaultsKey), str(userAgent.get()));

    Testing::HalvoraServer::Options options;
    options.plainHTTP = true;
    options.broker = false;
    options.fixture = R"({"pages": {"m/home": "<p>home</p>"}})";
    Testing::HalvoraServer server(options);
    Ref<UIWebView> webView = make<UIWebView>(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(str(webView->stringByEvaluatingJavaScriptFromString(NSSTR("navigator.userAgent")).get()), str(userAgent.get()));
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(ns("http://127.0.0.1:" + std::to_string(server.httpPort()) + "/m/home"))));
    std::string sent;
    Testing::pumpMainRunLoopUntil([&] {
        for (const auto& request : server.received()) {
            if (request.path == "m/home" && request.headers.count("user-agent"))
                sent = request.headers.at("user-agent");
        }
        return !sent.empty();
    },
        60);
    EXPECT_EQ(sent, str(userAgent.get()));
}

} // namespace

TEST_F(HVUserAgentTest, AFormatterBuildsTheAgentOnceAndRequestsCarryIt)
{
    auto localeMap = make<HVLocaleMap>();
    localeMap->setPreferredHVLocale(NSSTR("de_DE"));
    std::atomic<int> calls { 0 };
    auto formatter = make<HVUserAgentFormatter>(NSSTR("Trellion"), localeMap.get(), [&](NSString* appName, NSString* locale) {
        int call = ++calls;
        return NSString::stringWithFormat("Agent/%@/%@/%d", appName, locale, call);
    });

    // Callers on several threads at once get the one string.
    std::vector<std::string> seen(4);
    std::vector<pthread_t> threads;
    for (std::string& answer : seen)
        threads.push_back(dispatch_thread_start_joinable([&] { answer = str(formatter->formattedUserAgent().get()); }));
    for (pthread_t thread : threads)
        dispatch_thread_join(thread);
    for (const std::string& answer : seen)
        EXPECT_EQ(answer, "Agent/Trellion/de_DE/1");

    // A later locale does not show: the agent is kept for the formatter's life.
    localeMap->setPreferredHVLocale(NSSTR("fr_FR"));
    EXPECT_EQ(str(formatter->formattedUserAgent().get()), "Agent/Trellion/de_DE/1");
    EXPECT_EQ(calls.load(), 1);

    // The standard formatter is the agent of the map's locale; installed for
    // network requests, every request names it.
    auto standard = make<HVUserAgentFormatter>(NSSTR("Trellion"), localeMap.get());
    std::string expected = str(HVUserAgentString(NSSTR("Trellion"), NSSTR("fr_FR")).get());
    EXPECT_NE(expected.find(";HVLC/fr_FR;HVOP/"), std::string::npos) << expected;
    EXPECT_EQ(str(standard->formattedUserAgent().get()), expected);
    HVNetworkRequest::setUserAgentFormatter(standard.get());
    EXPECT_EQ(str(HVNetworkRequest::userAgent().get()), expected);
    HVNetworkRequest::setUserAgentFormatter(nullptr);
    EXPECT_TRUE(takeAssertions().empty());
}
