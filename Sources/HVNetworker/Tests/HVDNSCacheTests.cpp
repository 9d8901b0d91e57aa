// The DNS cache: lookups that fill it (public IPv4 addresses only), the
// ages at which entries are refreshed or expire, pinning, invalidation by
// identity and the file that keeps it between launches.
#include <HVNetworker/HVDNSCache.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSURL.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedHostAddresses.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class HVDNSCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "HVDNSCacheTest-" + std::to_string(getpid());
        unlink(m_path.c_str());
    }
    void TearDown() override
    {
        for (auto& cache : m_caches)
            cache->waitForPendingSaves();
        unlink(m_path.c_str());
    }

    Ref<HVDNSCache> makeCache()
    {
        m_caches.push_back(make<HVDNSCache>(NSURL::fileURLWithPath(ns(m_path)).get()));
        return m_caches.back();
    }

    static std::string cachedAddress(HVDNSCache* cache, NSString* name)
    {
        Ref<HVDNSCacheHost> host = cache->cachedHostForNamedHost(name);
        return host ? str(host->address()) : "none";
    }

    // Asks for the name and lets the lookup that starts finish.
    static void lookUp(HVDNSCache* cache, NSString* name)
    {
        EXPECT_EQ(cachedAddress(cache, name), "none");
        EXPECT_TRUE(cache->isLookupInProgress(name));
        ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !cache->isLookupInProgress(name); }, 10));
    }

    std::string m_path;
    std::vector<Ref<HVDNSCache>> m_caches;
};

TEST_F(HVDNSCacheTest, ALookupKeepsTheFirstPublicIPv4Address)
{
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        std::string cached;
    };
    const Case cases[] = {
        { "graph.one.test", { "93.184.216.34", "93.184.216.35" }, "93.184.216.34" },
        { "graph.two.test", { "2606:2800:220:1::1", "93.184.216.36" }, "93.184.216.36" },
        { "graph.three.test", { "10.1.2.3", "93.184.216.37" }, "none" },
        { "graph.four.test", { "192.168.1.1" }, "none" },
        { "graph.five.test", { "172.16.0.9" }, "none" },
    };
    auto cache = makeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ScopedHostAddresses addresses(c.name, c.addresses);
        lookUp(cache.get(), ns(c.name));
        EXPECT_EQ(cachedAddress(cache.get(), ns(c.name)), c.cached);
    }
    // A name with a port is looked up without it and kept with it.
    Testing::ScopedHostAddresses addresses("graph.port.test", { "93.184.216.40" });
    lookUp(cache.get(), NSSTR("graph.port.test:8443"));
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("graph.port.test:8443")), "93.184.216.40");
    EXPECT_EQ(cache->hostsForAddress(NSSTR("93.184.216.40"))->count(), 1u);
}

TEST_F(HVDNSCacheTest, EntriesAreRefreshedAfterFiveMinutesAndExpireAfterEighteenHours)
{
    Testing::ManualClock clock;
    auto cache = makeCache();
    auto host = make<HVDNSCacheHost>(NSSTR("93.184.216.34"), HVDNSCacheHostTypeIPv4);
    cache->insertDNSCacheHost(host.get(), NSSTR("refresh.test"), false);
    cache->insertDNSCacheHost(make<HVDNSCacheHost>(NSSTR("93.184.216.35"), HVDNSCacheHostTypeIPv4).get(), NSSTR("pinned.test"), true);

    clock.advance(299);
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("refresh.test")), "93.184.216.34");
    EXPECT_FALSE(cache->isLookupInProgress(NSSTR("refresh.test")));
    clock.advance(2);
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("refresh.test")), "93.184.216.34");
    EXPECT_TRUE(cache->isLookupInProgress(NSSTR("refresh.test")));

    cache->insertDNSCacheHost(host.get(), NSSTR("expire.test"), false);
    clock.advance(64799);
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("expire.test")), "93.184.216.34");
    clock.advance(1);
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("expire.test")), "none");
    EXPECT_TRUE(cache->isLookupInProgress(NSSTR("expire.test")));

    clock.advance(1000000);
    EXPECT_EQ(cachedAddress(cache.get(), NSSTR("pinned.test")), "93.184.216.35");
    EXPECT_FALSE(cache->isLookupInProgress(NSSTR("pinned.test")));
}

TEST_F(HVDNSCacheTest, InvalidationRemovesOnlyThatUnpinnedHostObject)
{
    auto cache = makeCache();
    auto host = make<HVDNSCacheHost>(NSSTR("93.184.216.34"), HVDNSCacheHostTypeIPv4);
    auto pinned = make<HVDNSCacheHost>(NSSTR("93.184.216.35"), HVDNSCacheHostTypeIPv4);
    cache->insertDNSCacheHost(host.get(), NSSTR("a.test"), false);
    cache->insertDNSCacheHost(pinned.get(), NSSTR("b.test"), true);

    cache->invalidateCachedHost(make<HVDNSCacheHost>(NSSTR("93.184.216.34"), HVDNSCacheHostTypeIPv4).get());
    cache->invalidateCachedHost(pinned.get());
    EXPECT_EQ(cache->cacheEntries()->count(), 2u);
    cache->invalidateCachedHost(host.get());
    EXPECT_EQ(cache->cacheEntries()->count(), 1u);
    EXPECT_TRUE(cache->cacheEntries()->objectForKey(NSSTR("b.test")));
}

TEST_F(HVDNSCacheTest, TheFileKeepsEntriesAndGarbageStartsItOver)
{
    {
        auto cache = makeCache();
        cache->insertDNSCacheHost(make<HVDNSCacheHost>(NSSTR("93.184.216.34"), HVDNSCacheHostTypeIPv4).get(), NSSTR("kept.test"), true);
        cache->waitForPendingSaves();
    }
    auto reopened = makeCache();
    EXPECT_EQ(cachedAddress(reopened.get(), NSSTR("kept.test")), "93.184.216.34");
    reopened->deleteEntries();
    reopened->waitForPendingSaves();
    EXPECT_EQ(makeCache()->cacheEntries()->count(), 0u);

    const std::string garbage = "not an archive at all";
    ASSERT_TRUE(NSData::dataWithBytes(garbage.data(), garbage.size())->writeToFile(ns(m_path), false));
    auto fresh = makeCache();
    EXPECT_EQ(fresh->cacheEntries()->count(), 0u);
    fresh->waitForPendingSaves();
    Ref<NSData> rewritten = NSData::dataWithContentsOfFile(ns(m_path));
    ASSERT_TRUE(rewritten);
    EXPECT_NE(std::string(rewritten->view()), garbage);
    EXPECT_EQ(makeCache()->cacheEntries()->count(), 0u);
}

} // namespace
