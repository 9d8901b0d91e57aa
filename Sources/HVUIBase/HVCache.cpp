#include <HVUIBase/HVCache.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCacheImpl.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <UIKit/UIApplication.h>

OBJC_REGISTER_CLASS(HVCache)
OBJC_REGISTER_CLASS(HVCacheNotificationHandler)

namespace {

using Key = Ref<NSObject>;
using Hasher = HV::HashFunctor<Key>;
using Equal = HV::EqualFunctor<Key>;
using LRUCache = HV::CacheImpl<Key, Key, Hasher, Equal, HV::CacheLRUStrategy<Key, Hasher, Equal>>;
using L2LRUCache = HV::CacheImpl<Key, Key, Hasher, Equal, HV::CacheL2LRUStrategy<Key, Hasher, Equal>>;

NSUInteger option(NSDictionary* options, NSString* key)
{
    auto* number = options ? dyn_cast<NSNumber>(options->objectForKey(key)) : nullptr;
    return number ? number->unsignedIntegerValue() : 0;
}

}

HVCache::HVCache()
    : HVCache(HVCacheStrategyLRU)
{
}

HVCache::HVCache(NSUInteger strategy, NSDictionary* options)
{
    {
        Locker locker { m_lock };
        if (strategy == HVCacheStrategyL2LRU)
            m_imp = std::make_unique<L2LRUCache>(unsigned(option(options, NSSTR("preferredItemsCacheLimit"))), unsigned(option(options, NSSTR("preferredItemCostLimit"))));
        else
            m_imp = std::make_unique<LRUCache>();
    }
    HVCacheNotificationHandler::sharedHandler()->registerCache(this);
}

HVCache::~HVCache() = default;

Ref<NSObject> HVCache::objectForKey(NSObject* key)
{
    Locker locker { m_lock };
    std::optional<Key> value = m_imp->get(key, true);
    return value ? *value : nullptr;
}

void HVCache::setObject(NSObject* object, NSObject* key, NSUInteger cost)
{
    if (!object || !key)
        return;
    Locker locker { m_lock };
    m_imp->set(key, object, unsigned(cost));
}

void HVCache::removeObjectForKey(NSObject* key)
{
    Locker locker { m_lock };
    m_imp->remove(key);
}

void HVCache::removeObjectsForKeys(NSArray* keys)
{
    if (!keys)
        return;
    Locker locker { m_lock };
    for (NSObject* key : *keys)
        m_imp->remove(key);
}

void HVCache::removeAllObjects()
{
    Locker locker { m_lock };
    m_imp->removeAll();
}

void HVCache::compact()
{
    Locker locker { m_lock };
    m_imp->compact();
}

NSUInteger HVCache::count() const
{
    Locker locker { m_lock };
    return NSUInteger(m_imp->count());
}

NSUInteger HVCache::totalCost() const
{
    Locker locker { m_lock };
    return m_imp->totalCost();
}

NSUInteger HVCache::maximumCost() const
{
    Locker locker { m_lock };
    return m_imp->maximumCost;
}

void HVCache::setMaximumCost(NSUInteger maximumCost)
{
    Locker locker { m_lock };
    m_imp->maximumCost = unsigned(maximumCost);
    m_imp->trimIfNeeded();
}

float HVCache::compactionFactor() const
{
    Locker locker { m_lock };
    return m_imp->compactionFactor;
}

void HVCache::setCompactionFactor(float factor)
{
    HVAssert(factor > 0, "Setting compaction factor to zero will allow it grow unboundedly");
    Locker locker { m_lock };
    m_imp->compactionFactor = factor;
}

Ref<NSMutableArray> HVCache::allKeys() const
{
    Ref<NSMutableArray> keys = NSMutableArray::array();
    Locker locker { m_lock };
    for (const auto& [key, value] : m_imp->entries())
        keys->addObject(key.get());
    return keys;
}

Ref<NSMutableArray> HVCache::allObjects() const
{
    Ref<NSMutableArray> objects = NSMutableArray::array();
    Locker locker { m_lock };
    for (const auto& [key, value] : m_imp->entries())
        objects->addObject(value.get());
    return objects;
}

void HVCache::enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject*, NSObject*, bool*)>& block) const
{
    std::vector<std::pair<Key, Key>> copy;
    {
        Locker locker { m_lock };
        copy = m_imp->entries();
    }
    bool stop = false;
    for (const auto& [key, value] : copy) {
        block(key.get(), value.get(), &stop);
        if (stop)
            return;
    }
}

Ref<NSString> HVCache::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(NSString::stringWithFormat("%p(\n", this));
    enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool*) { text->appendString(NSString::stringWithFormat("%@ --> %@\n", key, object)); });
    text->appendString(NSSTR(")"));
    return text;
}

HVCacheNotificationHandler::HVCacheNotificationHandler()
{
    {
        Locker locker { m_lock };
        m_caches = NSHashTable::weakObjectsHashTable();
    }
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Weak<HVCacheNotificationHandler> weakThis(this);
    m_memoryWarningObserver = center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVCacheNotificationHandler> self = weakThis.lock())
            self->receivedLowMemoryWarning();
    });
    m_backgroundObserver = center->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVCacheNotificationHandler> self = weakThis.lock())
            self->receivedEnterBackgroundNotification();
    });
}

HVCacheNotificationHandler::~HVCacheNotificationHandler()
{
    HVFailAssert("Not reached assertion, singleton shouldn't be dealloced");
}

HVCacheNotificationHandler* HVCacheNotificationHandler::sharedHandler()
{
    static HVCacheNotificationHandler* const shared = make<HVCacheNotificationHandler>().leakRef();
    return shared;
}

void HVCacheNotificationHandler::registerCache(HVCache* cache)
{
    Locker locker { m_lock };
    m_caches->addObject(cache);
}

Ref<NSArray> HVCacheNotificationHandler::registeredCaches() const
{
    Locker locker { m_lock };
    return m_caches->allObjects();
}

void HVCacheNotificationHandler::receivedLowMemoryWarning()
{
    // Called without the table's lock: a cache takes its own.
    Ref<NSArray> caches = registeredCaches();
    for (NSObject* object : *caches) {
        auto* cache = cast<HVCache>(object);
        if (cache->shouldCompactOnMemoryWarning())
            cache->compact();
    }
}

void HVCacheNotificationHandler::receivedEnterBackgroundNotification()
{
    Ref<NSArray> caches = registeredCaches();
    for (NSObject* object : *caches) {
        auto* cache = cast<HVCache>(object);
        if (cache->shouldRemoveAllObjectsWhenEnteringBackground())
            cache->removeAllObjects();
    }
}
