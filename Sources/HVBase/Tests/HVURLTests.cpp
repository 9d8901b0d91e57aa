#include <HVBase/HVURL.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVDevice.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/Strings.h>

#include <string>
#include <vector>

namespace {

Ref<NSURL> U(const char* text)
{
    return NSURL::URLWithString(ns(text));
}

std::string D(const char* prefix)
{
    return std::string(prefix) + HVNetworkDomain()->utf8();
}

class HVURLTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        m_observer = NSNotificationCenter::defaultCenter()->addObserverForName(HVSandboxURLDidChangeNotification, nullptr, nullptr, [this](NSNotification* notification) {
            ++m_notifications;
            EXPECT_EQ(notification->object(), nullptr);
        });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
        HVSetSandboxSubdomain(nullptr);
        SoftAssertCapture::TearDown();
    }

    Ref<NSObject> storedSandbox() { return NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("HVSandboxSubdomain")); }

    Ref<NSObject> m_observer;
    int m_notifications { 0 };
};

} // namespace

TEST_F(HVURLTest, HostsOfEveryKindFollowTheSandbox)
{
    EXPECT_EQ(str(HVURLScheme()), "https");
    EXPECT_EQ(HVSandboxSubdomain(), nullptr);
    for (NSInteger kind = 0; kind < HVHostKindCount; ++kind) {
        SCOPED_TRACE(kind);
        std::string prefix = HVHostPrefixForHostKind(HVHostKind(kind))->utf8();
        EXPECT_EQ(str(HVHostForHostKind(HVHostKind(kind))), D((prefix + ".").c_str()));
    }

    HVSetSandboxSubdomain(ns("dev"));
    for (NSInteger kind = 0; kind < HVHostKindCount; ++kind) {
        SCOPED_TRACE(kind);
        HVHostKind prefixKind = kind == HVHostKindBootstrapAPI ? HVHostKindAPI : kind == HVHostKindBootstrapGraph ? HVHostKindGraph : HVHostKind(kind);
        std::string prefix = HVHostPrefixForHostKind(prefixKind)->utf8();
        EXPECT_EQ(str(HVHostForHostKind(HVHostKind(kind))), D((prefix + ".dev.").c_str()));
    }
    EXPECT_EQ(str(HVHostForHostKind(HVHostKindBootstrapAPI)), D("api.dev."));
    EXPECT_EQ(str(HVHostForHostKind(HVHostKindWeb)), D("www.dev."));

    HVSetSandboxSubdomain(nullptr);
    EXPECT_EQ(str(HVHostForHostKind(HVHostKindBootstrapAPI)), D("b-api."));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVURLTest, SandboxInputIsNormalised)
{
    std::string upperDomain = HVNetworkDomain()->uppercaseString()->utf8();
    struct Case {
        std::string input;
        const char* sandbox;
    } cases[] = {
        { " M.Dev_1." + upperDomain, "Dev1" },
        { "m.m.dev." + HVNetworkDomain()->utf8() + "." + HVNetworkDomain()->utf8(), "dev" },
        { "dev" + HVNetworkDomain()->utf8(), "dev" },
        { "a.b", "a.b" },
        { "m.", nullptr },
        { HVNetworkDomain()->utf8(), nullptr },
        { "_ !", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        HVSetSandboxSubdomain(ns(c.input.c_str()));
        EXPECT_EQ(str(HVSandboxSubdomain()), c.sandbox ? c.sandbox : "<nil>");
    }
}

TEST_F(HVURLTest, SetStoresTheInputAsTypedAndLoadReappliesIt)
{
    HVSetSandboxSubdomain(ns("M.Dev"));
    EXPECT_EQ(m_notifications, 1);
    EXPECT_EQ(str(dyn_cast<NSString>(storedSandbox())), "M.Dev");
    EXPECT_EQ(str(HVSandboxSubdomain()), "Dev");

    HVSetSandboxSubdomain(ns(""));
    EXPECT_EQ(m_notifications, 2);
    EXPECT_EQ(storedSandbox(), nullptr);
    EXPECT_EQ(HVSandboxSubdomain(), nullptr);

    // A stored input that normalises to nothing is still stored as typed.
    HVSetSandboxSubdomain(ns("m."));
    EXPECT_EQ(str(dyn_cast<NSString>(storedSandbox())), "m.");
    EXPECT_EQ(HVSandboxSubdomain(), nullptr);

    NSUserDefaults::standardUserDefaults()->setObject(ns("qa"), NSSTR("HVSandboxSubdomain"));
    HVLoadSandboxSubdomain();
    EXPECT_EQ(str(HVSandboxSubdomain()), "qa");
    EXPECT_EQ(str(HVHostForHostKind(HVHostKindGraph)), D("graph.qa."));

    // Load ignores values that are not non-empty strings and posts nothing.
    int posted = m_notifications;
    NSUserDefaults::standardUserDefaults()->setObject(ns(""), NSSTR("HVSandboxSubdomain"));
    HVLoadSandboxSubdomain();
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithInt(3), NSSTR("HVSandboxSubdomain"));
    HVLoadSandboxSubdomain();
    EXPECT_EQ(str(HVSandboxSubdomain()), "qa");
    EXPECT_EQ(m_notifications, posted);
}

TEST_F(HVURLTest, Builders)
{
    EXPECT_EQ(str(HVURLForHostKindWithPathComponents(HVHostKindGraph, { NSSTR("a b"), NSSTR("c/d") })), "https://" + D("graph.") + "/a%20b/c%2Fd");
    EXPECT_EQ(str(HVURLForHostKindWithPathComponents(HVHostKindGraph, {})), "https://" + D("graph."));
    Ref<NSDictionary> query = NSDictionary::dictionaryWithObject(NSSTR("1 2"), NSSTR("k"));
    EXPECT_EQ(str(HVURLForHostKindWithQueryAndPathComponents(HVHostKindAPI, query, { NSSTR("method") })), "https://" + D("api.") + "/method?k=1%202");
    EXPECT_EQ(str(HVURLForHostKind(HVHostKindAPI, NSDictionary::dictionary(), NSSTR("/x"))), "https://" + D("api.") + "/x");
    EXPECT_EQ(str(HVURLForHostKindWithPath(HVHostKindWeb, NSSTR("/p"))), "https://" + D("www.") + "/p");
    EXPECT_EQ(str(HVMobileWebBaseURL()), "https://" + D("m."));
    EXPECT_EQ(str(HVAccountRecoveryURL()), "https://" + D("m.") + "/recover/initiate");
    std::string app = HVDevice::isPad() ? "ipad-app" : "iphone-app";
    EXPECT_EQ(str(HVHelpCenterURL()), "https://" + D("m.") + "/help/" + app + "?ref=iOS");
    EXPECT_EQ(HVURLWithHost(NSSTR("bad host"), nullptr, nullptr), nullptr);

    HVSetSandboxSubdomain(ns("dev"));
    EXPECT_EQ(str(HVAccountRecoveryURL()), "https://" + D("m.dev.") + "/recover/initiate");
}

TEST_F(HVURLTest, RecognisesNetworkHosts)
{
    struct Case {
        std::string host;
        bool network;
    } cases[] = {
        { D(""), true },
        { D("m."), true },
        { D("a.b."), true },
        { D("x"), false },
        { HVNetworkDomain()->uppercaseString()->utf8(), false },
        { "example.com", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(HVIsHalvoraHost(ns(c.host.c_str())), c.network);
    }
    EXPECT_FALSE(HVIsHalvoraHost(nullptr));
}

TEST_F(HVURLTest, ExternalAndRedirectURLs)
{
    struct Case {
        std::string url;
        bool external;
        bool hopgate;
    } cases[] = {
        { "hv://profile/4", false, false },
        { "https://" + D("www.") + "/l.php?u=x", true, true },
        { "https://" + D("") + "/safe_image.php", true, true },
        { "https://" + D("www.") + "/x/l.php", false, false },
        { "https://" + D("www.") + "/profile", false, false },
        { "https://example.com/l.php", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Ref<NSURL> url = U(c.url.c_str());
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(HVIsExternalURL(url), c.external);
        EXPECT_EQ(HVIsHopgateURL(url), c.hopgate);
    }
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_TRUE(HVIsExternalURL(nullptr));
    EXPECT_FALSE(HVIsHopgateURL(nullptr));
    auto assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 2u);
    for (const std::string& message : assertions) {
        EXPECT_NE(message.find("URL must not be nil"), std::string::npos) << message;
    }
}

TEST_F(HVURLTest, RedirectDestination)
{
    std::string base = "https://" + D("www.") + "/l.php?";
    struct Case {
        std::string url;
        const char* destination;
    } cases[] = {
        { base + "u=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1&h=x", "https://example.com/a?b=1" },
        { base + "u=http%3A%2F%2Fex.com%2Fa+b%7C%22%C3%A9", "http://ex.com/a%20b%7C%22%C3%A9" },
        { base + "h=x", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(str(HVHopgateDestinationURLString(U(c.url.c_str()))), c.destination ? c.destination : "<nil>");
    }
    EXPECT_TRUE(takeAssertions().empty());

    // Not a redirect link: reported, and still answered.
    Ref<NSURL> internal = U(("https://" + D("www.") + "/profile?u=abc").c_str());
    EXPECT_EQ(str(HVHopgateDestinationURLString(internal)), "abc");
    auto assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("(HVIsExternalURL(URL))"), std::string::npos) << assertions[0];
}

TEST_F(HVURLTest, ContentDeliveryHosts)
{
    struct Case {
        const char* url;
        bool cdn;
    } cases[] = {
        { "https://scontent.hvcdn.net/a.jpg", true },
        { "https://hvcdn.net/a.jpg", true },
        { "https://hvcdn-photos-a.edgehd.net/a.jpg", true },
        { "https://photos.edgehd.net/a.jpg", false },
        { "https://hvcdn.net.example.com/", false },
        { "https://localhost/", false },
        { "file:///tmp/a", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HVIsHalvoraCDNURL(U(c.url)), c.cdn);
    }
    EXPECT_FALSE(HVIsHalvoraCDNURL(nullptr));
}

TEST_F(HVURLTest, MovingURLsIntoTheSandbox)
{
    Ref<NSURL> graph = U(("https://" + D("graph.") + "/me?x=1").c_str());
    EXPECT_EQ(HVURLByApplyingSandbox(graph), graph);

    HVSetSandboxSubdomain(ns("dev"));
    struct Case {
        std::string url;
        std::string expected;
    } cases[] = {
        { "https://" + D("graph.") + "/me?x=1", "https://" + D("graph.dev.") + "/me?x=1" },
        { "https://" + D("") + "/p", "https://" + D("dev.") + "/p" },
        { "https://" + D("b-api.") + "/method", "https://" + D("api.dev.") + "/method" },
        { "https://" + D("b-graph.") + "/", "https://" + D("graph.dev.") + "/" },
        { "https://" + D("m.dev.") + "/help", "https://" + D("m.dev.") + "/help" },
        { "https://" + D("a.b.") + ":8080/", "https://" + D("a.b.dev.") + ":8080/" },
        { "https://example.com/p", "https://example.com/p" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(str(HVURLByApplyingSandbox(U(c.url.c_str()))), c.expected);
    }
    EXPECT_EQ(HVURLByApplyingSandbox(nullptr), nullptr);
}

TEST_F(HVURLTest, QueryAndFragmentEditing)
{
    Ref<NSDictionary> pairs = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("b"), NSSTR("2 3") }, { NSSTR("c"), NSSTR("&") } });
    struct Case {
        const char* url;
        const char* appended;
        const char* stripped;
    } cases[] = {
        { "https://h.example.com/p/q?a=1#top", "https://h.example.com/p/q?a=1&b=2%203&c=%26#top", "https://h.example.com/p/q" },
        { "https://h.example.com:8443/p/", "https://h.example.com:8443/p?b=2%203&c=%26", "https://h.example.com:8443/p" },
        { "https://user:pw@h.example.com", "https://h.example.com?b=2%203&c=%26", "https://h.example.com" },
        { "https://h.example.com/a%20b/100%25?x", "https://h.example.com/a%20b/100%25?x&b=2%203&c=%26", "https://h.example.com/a%20b/100%25" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(str(HVURLByAppendingQueryParameters(U(c.url), pairs)), c.appended);
        EXPECT_EQ(str(HVURLByRemovingQueryAndFragment(U(c.url))), c.stripped);
    }
    Ref<NSURL> url = U("https://h.example.com/p?a=1");
    EXPECT_EQ(HVURLByAppendingQueryParameters(url, NSDictionary::dictionary()), url);
    EXPECT_EQ(HVURLByAppendingQueryParameters(url, nullptr), url);
    EXPECT_EQ(HVURLByAppendingQueryParameters(nullptr, pairs), nullptr);
    EXPECT_EQ(HVURLByRemovingQueryAndFragment(nullptr), nullptr);
}

TEST_F(HVURLTest, PipeIsEscapedOnlyWhenParsingFails)
{
    EXPECT_EQ(str(HVURLWithStringEscapingPipe(NSSTR("https://h.example.com/p?a=1|2"))), "https://h.example.com/p?a=1%7C2");
    EXPECT_EQ(str(HVURLWithStringEscapingPipe(NSSTR("https://h.example.com/p?a=1"))), "https://h.example.com/p?a=1");
    EXPECT_EQ(HVURLWithStringEscapingPipe(NSSTR("https://bad host/|")), nullptr);
}
