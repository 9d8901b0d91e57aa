// NSURLCache.h: the cache of URL responses, and the cached response.
//
// The URL loading system consults the shared cache for GET requests by
// their cache policy (NSURLRequestCachePolicy) and HTTP's freshness rules,
// and stores the responses it may keep (see NSURLConnection.h). Entries are
// keyed by the request's URL without its fragment; a URL protocol may
// widen what counts as the same request (requestIsCacheEquivalent).
// Entries live in memory and, unless their storage policy says memory
// only, in files under the disk path; both are bounded by their capacity
// (least recently used out first). Thread-safe.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <functional>
#include <list>
#include <map>
#include <string>

class NSData;
class NSDictionary;
class NSURLRequest;
class NSURLResponse;

enum NSURLCacheStoragePolicy : NSUInteger {
    NSURLCacheStorageAllowed = 0,
    NSURLCacheStorageAllowedInMemoryOnly = 1,
    NSURLCacheStorageNotAllowed = 2,
};

class NSCachedURLResponse : public NSObject, public NSCopying {
    OBJC_CLASS(NSCachedURLResponse, NSObject, NSCopying)
public:
    // initWithResponse:data:userInfo:storagePolicy: (initWithResponse:data:
    // is Allowed without user info).
    NSCachedURLResponse(NSURLResponse* response, NSData* data, NSDictionary* userInfo = nullptr, NSURLCacheStoragePolicy storagePolicy = NSURLCacheStorageAllowed);
    ~NSCachedURLResponse() override;

    NSURLResponse* response() const { return m_response.get(); }
    NSData* data() const { return m_data.get(); }
    NSDictionary* userInfo() const { return m_userInfo.get(); }
    NSURLCacheStoragePolicy storagePolicy() const { return m_storagePolicy; }

    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSCachedURLResponse*>(this)); }

private:
    Ref<NSURLResponse> m_response;
    Ref<NSData> m_data;
    Ref<NSDictionary> m_userInfo;
    NSURLCacheStoragePolicy m_storagePolicy;
};

class NSURLCache : public NSObject {
    OBJC_CLASS(NSURLCache, NSObject)
public:
    // Whether a stored request stands for another one.
    using Equivalence = std::function<bool(NSURLRequest* stored, NSURLRequest* request)>;

    // initWithMemoryCapacity:diskCapacity:diskPath: — a relative disk path
    // lies in the caches directory; nil: in its "URLCache" folder. Entries
    // already on disk there are found again.
    NSURLCache(NSUInteger memoryCapacity, NSUInteger diskCapacity, NSString* diskPath);
    ~NSURLCache() override;

    // 4 MB in memory, 20 MB on disk, until replaced.
    static Ref<NSURLCache> sharedURLCache();
    static void setSharedURLCache(NSURLCache* cache);

    // Nil when nothing is stored for the request (GET only).
    Ref<NSCachedURLResponse> cachedResponseForRequest(NSURLRequest* request) EXCLUDES(m_lock);
    // The same, where `equivalent` decides which stored request matches.
    Ref<NSCachedURLResponse> cachedResponseForRequest(NSURLRequest* request, const Equivalence& equivalent) EXCLUDES(m_lock);
    // Stores unless the policy is NotAllowed or the entry exceeds the
    // capacity it would go to (a twentieth of it, as the platform does).
    void storeCachedResponse(NSCachedURLResponse* cachedResponse, NSURLRequest* request) EXCLUDES(m_lock);
    void removeCachedResponseForRequest(NSURLRequest* request) EXCLUDES(m_lock);
    void removeAllCachedResponses() EXCLUDES(m_lock);

    NSUInteger memoryCapacity() const EXCLUDES(m_lock);
    void setMemoryCapacity(NSUInteger capacity) EXCLUDES(m_lock);
    NSUInteger diskCapacity() const EXCLUDES(m_lock);
    void setDiskCapacity(NSUInteger capacity) EXCLUDES(m_lock);
    NSUInteger currentMemoryUsage() const EXCLUDES(m_lock);
    NSUInteger currentDiskUsage() const EXCLUDES(m_lock);

    // The cache key of a request: its URL without the fragment; empty for
    // requests that are not cached (not GET, no URL).
    static std::string keyForRequest(NSURLRequest* request);

private:
    struct Entry {
        Ref<NSCachedURLResponse> cached;
        Ref<NSURLRequest> request;
        NSUInteger cost { 0 };
    };
    void trimMemory() REQUIRES(m_lock);
    void trimDisk() REQUIRES(m_lock);
    std::string filePathForKey(const std::string& key) const;
    void writeToDisk(const std::string& key, NSCachedURLResponse* cached, NSURLRequest* request) REQUIRES(m_lock);
    bool readFromDisk(const std::string& key, Entry* entry) const;
    void touch(const std::string& key) REQUIRES(m_lock);

    mutable Lock m_lock;
    NSUInteger m_memoryCapacity GUARDED_BY(m_lock);
    NSUInteger m_diskCapacity GUARDED_BY(m_lock);
    std::string m_diskPath;
    std::map<std::string, Entry> m_memory GUARDED_BY(m_lock);
    std::list<std::string> m_recency GUARDED_BY(m_lock); // most recent first
    NSUInteger m_memoryUsage GUARDED_BY(m_lock) { 0 };
};
