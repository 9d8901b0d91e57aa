// HVDNSCache.h: one IPv4 address per host name, remembered from the
// system's resolver so that a request can go to the address without
// waiting for a lookup. A miss never blocks: it answers nothing and starts
// a lookup (on the main thread's run loop) so that a later request finds
// the address. Entries live in memory and in a keyed archive in the
// caches directory ("HVDNSCache-v4").
//
// Any thread may call the public operations; one lock guards the entries
// and the lookups in progress and is never held while the resolver runs.
// Files are written one at a time on the queue "HVDNSCache.save".
//
// A name may carry a port ("host:443"): the name before the port is looked
// up and the entry is kept under the whole name.
#pragma once

#include <HVBase/HVTestable.h>
#include <ObjC/Lock.h>

#include <CFNetwork/CFHost.h>
#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <map>
#include <string>

class NSArray;
class NSDictionary;
class NSMutableArray;
class NSMutableDictionary;
class NSURL;

enum HVDNSCacheHostType : uint32_t {
    HVDNSCacheHostTypeIPv4 = 0,
    HVDNSCacheHostTypeIPv6 = 1,
};

class HVDNSCacheHost : public NSObject, public NSCoding {
    OBJC_CLASS(HVDNSCacheHost, NSObject, NSCoding)
public:
    // initWithAddress:type: — the address text is copied.
    HVDNSCacheHost(NSString* address, uint32_t type);
    // "address", "type".
    explicit HVDNSCacheHost(NSCoder* coder);
    ~HVDNSCacheHost() override;
    void encodeWithCoder(NSCoder* coder) const override;

    NSString* address() const { return m_address.get(); }
    uint32_t type() const { return m_type; }

private:
    const Ref<NSString> m_address;
    const uint32_t m_type;
};

class HVDNSCacheEntry : public NSObject, public NSCoding {
    OBJC_CLASS(HVDNSCacheEntry, NSObject, NSCoding)
public:
    // initWithHost:timestamp:pinned: — the timestamp in whole seconds since
    // 1970 (wall clock).
    HVDNSCacheEntry(HVDNSCacheHost* host, int32_t timestamp, bool pinned);
    // "host", "timestamp", "pinned".
    explicit HVDNSCacheEntry(NSCoder* coder);
    ~HVDNSCacheEntry() override;
    void encodeWithCoder(NSCoder* coder) const override;

    // The version in the file's name; 4.
    static int32_t persistenceVersion() { return 4; }

    HVDNSCacheHost* host() const { return m_host.get(); }
    int32_t timestamp() const { return m_timestamp; }
    bool pinned() const { return m_pinned; }

private:
    const Ref<HVDNSCacheHost> m_host;
    const int32_t m_timestamp;
    const bool m_pinned;
};

class HVDNSCache : public NSObject, public HVTestable {
    OBJC_CLASS(HVDNSCache, NSObject, HVTestable)
public:
    static HVDNSCache* sharedCache();
    // The caches directory (made when missing) and "HVDNSCache-v4".
    static Ref<NSURL> persistenceURL();

    // A cache over another file (tests); the shared cache uses
    // persistenceURL.
    explicit HVDNSCache(NSURL* persistenceURL);
    ~HVDNSCache() override;

    // cachedHostForNamedHost: — the address when it is younger than 18
    // hours (or pinned); a lookup starts for a missing or expired entry and,
    // in the background, for one older than 5 minutes.
    Ref<HVDNSCacheHost> cachedHostForNamedHost(NSString* namedHost);
    // hostsForAddress: — every name whose address is the text.
    Ref<NSMutableArray> hostsForAddress(NSString* address);
    // invalidateCachedHost: — drops the unpinned entry holding this very
    // object; the file follows with the next save.
    void invalidateCachedHost(HVDNSCacheHost* host);
    // Empties the cache and its file.
    void deleteEntries();

    // The steps below the operations.
    void startLookupIfNotInProgress(NSString* namedHost);
    void receivedCallbackForHostRef(CFHostRef host, CFHostInfoType typeInfo, const CFStreamError* error);
    void insertDNSCacheHost(HVDNSCacheHost* host, NSString* namedHost, bool pinned);
    void saveEntries(NSDictionary* entries);
    void _logLookupWithDuration(double duration, bool cached);

    // Test hooks.
    Ref<NSDictionary> cacheEntries() const;
    bool isLookupInProgress(NSString* namedHost) const;
    // Runs after the save queue's pending writes.
    void waitForPendingSaves() const;

private:
    struct Lookup {
        Ref<CFHost> resolver;
        double startTime { 0 };
    };
    static void releaseResolver(CFHost* resolver);

    const Ref<NSURL> m_persistenceURL;
    dispatch_queue_t m_saveQueue;
    mutable Lock m_lock;
    Ref<NSMutableDictionary> m_cacheEntries GUARDED_BY(m_lock);
    std::map<std::string, Lookup> m_lookupsInProgress GUARDED_BY(m_lock);
};
