// HVDNSCache.cpp
#include <HVNetworker/HVDNSCache.h>

#include <HVAnalytics/HVAnalytics.h>
#include <HVBase/HVAssert.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/NSKeyedUnarchiver+HVBase.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>

OBJC_REGISTER_CLASS(HVDNSCacheHost)
OBJC_REGISTER_CODING(HVDNSCacheHost)
OBJC_REGISTER_CLASS(HVDNSCacheEntry)
OBJC_REGISTER_CODING(HVDNSCacheEntry)
OBJC_REGISTER_CLASS(HVDNSCache)

namespace {

constexpr int64_t kExpirySeconds = 64800;
constexpr int64_t kRefreshAgeSeconds = 300;

int32_t wallClockSeconds()
{
    return static_cast<int32_t>(std::floor(NSDate::date()->timeIntervalSince1970()));
}

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16.
bool isPrivateAddress(const in_addr& address)
{
    uint32_t value = ntohl(address.s_addr);
    return (value >> 24) == 10 || (value >> 20) == ((172u << 4) | 1u) || (value >> 16) == ((192u << 8) | 168u);
}

// The name to resolve: a trailing ":port" (digits) is not part of it.
Ref<NSString> resolvableName(NSString* namedHost)
{
    std::string text = namedHost->utf8();
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.find(':') != colon)
        return namedHost;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return namedHost;
    }
    return NSString::stringWithUTF8String(text.substr(0, colon));
}

void hostCallback(CFHostRef host, CFHostInfoType typeInfo, const CFStreamError* error, void* info)
{
    cast<HVDNSCache>(static_cast<NSObject*>(info))->receivedCallbackForHostRef(host, typeInfo, error);
}

const void* retainCache(const void* info)
{
    static_cast<const NSObject*>(info)->retain();
    return info;
}

void releaseCache(const void* info)
{
    static_cast<const NSObject*>(info)->release();
}

void logEvent(NSString* name, NSString* module, NSDictionary* extra)
{
    Ref<NSDictionary> extraRef(extra);
    HVAnalytics::sharedAnalytics()->logSampledEvent_DEPRECATED(name, module, [extraRef]() { return extraRef; });
}

}

// MARK: - HVDNSCacheHost

HVDNSCacheHost::HVDNSCacheHost(NSString* address, uint32_t type)
    : m_address(address ? address->copy() : nullptr)
    , m_type(type)
{
}

HVDNSCacheHost::HVDNSCacheHost(NSCoder* coder)
    : m_address(dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("address")).get()))
    , m_type(static_cast<uint32_t>(coder->decodeIntegerForKey(NSSTR("type"))))
{
}

HVDNSCacheHost::~HVDNSCacheHost() = default;

void HVDNSCacheHost::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(m_address.get(), NSSTR("address"));
    coder->encodeInteger(static_cast<NSInteger>(m_type), NSSTR("type"));
}

// MARK: - HVDNSCacheEntry

HVDNSCacheEntry::HVDNSCacheEntry(HVDNSCacheHost* host, int32_t timestamp, bool pinned)
    : m_host(host)
    , m_timestamp(timestamp)
    , m_pinned(pinned)
{
}

HVDNSCacheEntry::HVDNSCacheEntry(NSCoder* coder)
    : m_host(dyn_cast<HVDNSCacheHost>(coder->decodeObjectForKey(NSSTR("host")).get()))
    , m_timestamp(coder->decodeInt32ForKey(NSSTR("timestamp")))
    , m_pinned(coder->decodeBoolForKey(NSSTR("pinned")))
{
}

HVDNSCacheEntry::~HVDNSCacheEntry() = default;

void HVDNSCacheEntry::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(m_host.get(), NSSTR("host"));
    coder->encodeInt32(m_timestamp, NSSTR("timestamp"));
    coder->encodeBool(m_pinned, NSSTR("pinned"));
}

// MARK: - HVDNSCache

HVDNSCache* HVDNSCache::sharedCache()
{
    static HVDNSCache* const shared = make<HVDNSCache>(persistenceURL().get()).leakRef();
    return shared;
}

Ref<NSURL> HVDNSCache::persistenceURL()
{
    NSString* directory = HVCachesDirectoryPath();
    NSFileManager::defaultManager()->createDirectoryAtPath(directory, true, nullptr, nullptr);
    Ref<NSString> name = NSString::stringWithFormat("HVDNSCache-v%d", HVDNSCacheEntry::persistenceVersion());
    return NSURL::fileURLWithPath(directory->stringByAppendingPathComponent(name.get()).get());
}

HVDNSCache::HVDNSCache(NSURL* persistenceURL)
    : m_persistenceURL(persistenceURL)
    , m_saveQueue(dispatch_queue_create("HVDNSCache.save", nullptr))
{
    dispatch_set_target_queue(m_saveQueue.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0).get());
    Ref<NSData> data = m_persistenceURL ? NSData::dataWithContentsOfFile(m_persistenceURL->path().get()) : nullptr;
    Ref<NSMutableDictionary> entries;
    if (data) {
        Ref<NSObject> archived = hv::hv_unarchiveObjectWithData(data.get(), nullptr);
        if (auto* dictionary = dyn_cast<NSDictionary>(archived.get()))
            entries = dictionary->mutableCopy();
        else
            saveEntries(NSDictionary::dictionary().get());
    }
    Locker locker { m_lock };
    m_cacheEntries = entries ? entries : NSMutableDictionary::dictionary();
}

HVDNSCache::~HVDNSCache()
{
    Locker locker { m_lock };
    for (auto& [name, lookup] : m_lookupsInProgress)
        releaseResolver(lookup.resolver.get());
}

void HVDNSCache::releaseResolver(CFHost* resolver)
{
    CFHostSetClient(resolver, nullptr, nullptr);
    CFHostUnscheduleFromRunLoop(resolver, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    CFHostCancelInfoResolution(resolver, kCFHostAddresses);
}

Ref<HVDNSCacheHost> HVDNSCache::cachedHostForNamedHost(NSString* namedHost)
{
    HVAssertWithConditionText(namedHost, "(namedHost)");
    if (!namedHost)
        return nullptr;
    Ref<HVDNSCacheEntry> entry;
    {
        Locker locker { m_lock };
        entry = dyn_cast<HVDNSCacheEntry>(m_cacheEntries->objectForKey(namedHost));
    }
    int64_t now = wallClockSeconds();
    if (!entry) {
        startLookupIfNotInProgress(namedHost);
        return nullptr;
    }
    if (!entry->pinned() && now >= int64_t(entry->timestamp()) + kExpirySeconds) {
        startLookupIfNotInProgress(namedHost);
        return nullptr;
    }
    if (!entry->pinned() && now > int64_t(entry->timestamp()) + kRefreshAgeSeconds)
        startLookupIfNotInProgress(namedHost);
    logEvent(NSSTR("dns_cache_did_return_cache_entry"), NSSTR("app"), NSDictionary::dictionaryWithObject(namedHost, NSSTR("named_host")).get());
    _logLookupWithDuration(0, true);
    return entry->host();
}

void HVDNSCache::startLookupIfNotInProgress(NSString* namedHost)
{
    Locker locker { m_lock };
    std::string key = namedHost->utf8();
    if (m_lookupsInProgress.count(key))
        return;
    logEvent(NSSTR("dns_cache_did_begin_lookup"), NSSTR("app"), NSDictionary::dictionaryWithObject(namedHost, NSSTR("named_host")).get());
    Ref<CFHost> resolver = CFHostCreateWithName(nullptr, resolvableName(namedHost).get());
    if (!resolver)
        return;
    CFHostClientContext context;
    context.info = static_cast<NSObject*>(this);
    context.retain = retainCache;
    context.release = releaseCache;
    CFHostSetClient(resolver.get(), hostCallback, &context);
    CFHostScheduleWithRunLoop(resolver.get(), CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    CFStreamError error;
    if (!CFHostStartInfoResolution(resolver.get(), kCFHostAddresses, &error)) {
        CFHostSetClient(resolver.get(), nullptr, nullptr);
        CFHostUnscheduleFromRunLoop(resolver.get(), CFRunLoopGetMain(), kCFRunLoopDefaultMode);
        return;
    }
    m_lookupsInProgress[key] = Lookup { resolver, CFMediaClockGetCurrent() };
}

void HVDNSCache::receivedCallbackForHostRef(CFHostRef host, CFHostInfoType typeInfo, const CFStreamError* error)
{
    Ref<NSString> namedHost;
    double startTime = 0;
    Ref<CFHost> resolver;
    {
        Locker locker { m_lock };
        for (auto it = m_lookupsInProgress.begin(); it != m_lookupsInProgress.end(); ++it) {
            if (it->second.resolver.get() == host) {
                namedHost = NSString::stringWithUTF8String(it->first);
                startTime = it->second.startTime;
                resolver = it->second.resolver;
                m_lookupsInProgress.erase(it);
                break;
            }
        }
    }
    if (!namedHost) {
        HVAssertNotReached();
        return;
    }
    Ref<HVDNSCache> protectedThis(this);
    if (typeInfo != kCFHostAddresses || (error && error->domain != 0)) {
        releaseResolver(resolver.get());
        return;
    }
    Ref<NSArray> addresses = CFHostGetAddressing(host, nullptr);
    if (!addresses || !addresses->count()) {
        releaseResolver(resolver.get());
        return;
    }
    for (NSUInteger i = 0; i < addresses->count(); ++i) {
        auto* data = dyn_cast<NSData>(addresses->objectAtIndex(i));
        if (!data)
            continue;
        sockaddr_storage storage {};
        std::memcpy(&storage, data->bytes(), std::min<size_t>({ data->length(), size_t(128), sizeof(storage) }));
        if (storage.ss_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(&storage);
        char text[16];
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
            continue;
        Ref<HVDNSCacheHost> cacheHost = make<HVDNSCacheHost>(NSString::stringWithUTF8String(text).get(), HVDNSCacheHostTypeIPv4);
        if (!cacheHost->address())
            continue;
        if (!isPrivateAddress(address->sin_addr))
            insertDNSCacheHost(cacheHost.get(), namedHost.get(), false);
        break;
    }
    releaseResolver(resolver.get());
    logEvent(NSSTR("dns_cache_did_complete_lookup"), NSSTR("app"), NSDictionary::dictionaryWithObject(namedHost.get(), NSSTR("named_host")).get());
    _logLookupWithDuration(CFMediaClockGetCurrent() - startTime, false);
}

void HVDNSCache::insertDNSCacheHost(HVDNSCacheHost* host, NSString* namedHost, bool pinned)
{
    Ref<NSDictionary> snapshot;
    {
        Locker locker { m_lock };
        m_cacheEntries->setObject(make<HVDNSCacheEntry>(host, wallClockSeconds(), pinned).get(), namedHost);
        snapshot = m_cacheEntries->copy();
    }
    Ref<HVDNSCache> protectedThis(this);
    dispatch_async(m_saveQueue.get(), [protectedThis, snapshot]() { protectedThis->saveEntries(snapshot.get()); });
}

void HVDNSCache::saveEntries(NSDictionary* entries)
{
    if (!entries || !m_persistenceURL)
        return;
    if (Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(entries))
        data->writeToFile(m_persistenceURL->path().get(), true);
}

void HVDNSCache::deleteEntries()
{
    Ref<NSDictionary> snapshot;
    {
        Locker locker { m_lock };
        m_cacheEntries->removeAllObjects();
        snapshot = m_cacheEntries->copy();
    }
    Ref<HVDNSCache> protectedThis(this);
    dispatch_async(m_saveQueue.get(), [protectedThis, snapshot]() { protectedThis->saveEntries(snapshot.get()); });
}

void HVDNSCache::invalidateCachedHost(HVDNSCacheHost* host)
{
    Locker locker { m_lock };
    Ref<NSObject> found;
    m_cacheEntries->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool* stop) {
        auto* entry = dyn_cast<HVDNSCacheEntry>(object);
        if (entry && entry->host() == host && !entry->pinned()) {
            found = key;
            *stop = true;
        }
    });
    if (found)
        m_cacheEntries->removeObjectForKey(found.get());
}

Ref<NSMutableArray> HVDNSCache::hostsForAddress(NSString* address)
{
    Ref<NSMutableArray> names = NSMutableArray::array();
    Locker locker { m_lock };
    m_cacheEntries->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool*) {
        auto* entry = dyn_cast<HVDNSCacheEntry>(object);
        if (entry && entry->host() && entry->host()->address() && address && entry->host()->address()->isEqualToString(address))
            names->addObject(key);
    });
    return names;
}

void HVDNSCache::_logLookupWithDuration(double duration, bool cached)
{
    logEvent(NSSTR("casten_dns_lookup"), NSSTR("dns_cache"), NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("dns_lookup_time"), NSNumber::numberWithDouble(duration).get() },
        { NSSTR("host_was_cached"), NSNumber::numberWithBool(cached).get() },
    }).get());
}

Ref<NSDictionary> HVDNSCache::cacheEntries() const
{
    Locker locker { m_lock };
    return m_cacheEntries->copy();
}

bool HVDNSCache::isLookupInProgress(NSString* namedHost) const
{
    Locker locker { m_lock };
    return m_lookupsInProgress.count(namedHost->utf8());
}

void HVDNSCache::waitForPendingSaves() const
{
    dispatch_sync(m_saveQueue.get(), []() { });
}
