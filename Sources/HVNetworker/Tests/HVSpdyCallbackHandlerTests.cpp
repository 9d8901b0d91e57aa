// The SPDY callback handler: which URLs may travel over SPDY, hosts and
// ports refused after failures, and when the refusals are forgotten.
#include <HVNetworker/HVDNSCache.h>
#include <HVNetworker/HVSpdyCallbackHandler.h>

#include <HVBase/HVURL.h>

#include <Foundation/NSURL.h>
#include <Testing/ManualClock.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

Ref<NSURL> url(const std::string& text)
{
    return NSURL::URLWithString(ns(text));
}

std::string main(const std::string& label)
{
    return label + "." + str(HVNetworkDomain());
}

TEST(HVSpdyCallbackHandler, OnlyHTTPSToAPIGraphAndCDNHosts)
{
    auto handler = make<HVSpdyCallbackHandler>();
    const std::pair<std::string, bool> cases[] = {
        { "https://" + main("api"), true },
        { "https://" + main("API"), true },
        { "https://" + main("xgraphy"), true },
        { "https://" + main("api") + ":8443/x", true },
        { "http://" + main("api"), false },
        { "https://" + main("www"), false },
        { "https://" + str(HVNetworkDomain()), false },
        { "https://" + main("api") + ".example.org", false },
        { "https://scontent.any." + str(HVCDNDomain()), true },
        { "https://" + str(HVCDNDomain()), false },
    };
    for (const auto& [text, allowed] : cases)
        EXPECT_EQ(handler->shouldUseSpdyForURL(url(text).get()), allowed) << text;
}

TEST(HVSpdyCallbackHandler, RefusedHostsAndPortsAreForgottenOnlyAfterHalfAnHourAway)
{
    Testing::ManualClock clock;
    auto handler = make<HVSpdyCallbackHandler>();
    Ref<NSURL> plain = url("https://" + main("api"));
    Ref<NSURL> other = url("https://" + main("graph") + ":8443");
    handler->disableSPDYForUrl(url("http://" + main("api")).get());
    handler->disableSPDYForUrl(other.get());
    EXPECT_FALSE(handler->shouldUseSpdyForURL(plain.get()));
    EXPECT_FALSE(handler->shouldUseSpdyForURL(url("https://" + main("api") + ":80").get()));
    EXPECT_TRUE(handler->shouldUseSpdyForURL(url("https://" + main("api") + ":8443").get()));
    EXPECT_FALSE(handler->shouldUseSpdyForURL(other.get()));
    EXPECT_TRUE(handler->shouldUseSpdyForURL(url("https://" + main("graph")).get()));

    // A foreground without a background first, and 1800 seconds exactly, keep them.
    handler->onAppWillEnterForeground();
    handler->onAppDidEnterBackground();
    clock.advance(1800);
    handler->onAppWillEnterForeground();
    EXPECT_FALSE(handler->shouldUseSpdyForURL(plain.get()));

    unsigned forgotten = SpdyLoadingLayer::shared()->forgetCount();
    handler->onAppDidEnterBackground();
    clock.advance(1801);
    handler->onAppWillEnterForeground();
    EXPECT_TRUE(handler->shouldUseSpdyForURL(plain.get()));
    EXPECT_TRUE(handler->shouldUseSpdyForURL(other.get()));
    EXPECT_EQ(SpdyLoadingLayer::shared()->forgetCount(), forgotten + 1);

    // A second foreground in a row forgets nothing more.
    handler->onAppWillEnterForeground();
    EXPECT_EQ(SpdyLoadingLayer::shared()->forgetCount(), forgotten + 1);
}

TEST(HVSpdyCallbackHandler, AnAddressCountsByTheNamesCachedForIt)
{
    auto handler = make<HVSpdyCallbackHandler>();
    auto host = make<HVDNSCacheHost>(NSSTR("198.51.100.7"), HVDNSCacheHostTypeIPv4);
    auto wwwHost = make<HVDNSCacheHost>(NSSTR("198.51.100.8"), HVDNSCacheHostTypeIPv4);
    HVDNSCache* cache = HVDNSCache::sharedCache();
    cache->insertDNSCacheHost(host.get(), ns(main("www")), false);
    cache->insertDNSCacheHost(host.get(), ns(main("api")), false);
    cache->insertDNSCacheHost(wwwHost.get(), ns(main("www2")), false);
    EXPECT_TRUE(handler->shouldUseSpdyForURL(url("https://198.51.100.7/me").get()));
    EXPECT_FALSE(handler->shouldUseSpdyForURL(url("https://198.51.100.8/me").get()));
    EXPECT_FALSE(handler->shouldUseSpdyForURL(url("https://198.51.100.9/me").get()));
    cache->invalidateCachedHost(host.get());
    cache->invalidateCachedHost(wwwHost.get());
}

} // namespace
