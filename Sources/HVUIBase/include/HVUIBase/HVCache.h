// HVCache.h: an in-memory object cache with costs.
//
// Keeps the total cost under an optional maximum by evicting the least
// recently used entries (or, with the two-segment strategy, the entries
// outside a protected front of small, recent ones first), compacts on
// memory warnings and empties itself when the application enters the
// background (both on by default). Any thread; one lock per cache.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <atomic>
#include <functional>
#include <memory>

class NSArray;
class NSDictionary;
class NSHashTable;
class NSMutableArray;

namespace HV {
template<typename Key, typename Value, typename Hasher, typename Equal>
class Cache;
template<typename T>
struct HashFunctor;
template<typename T>
struct EqualFunctor;
}

enum HVCacheStrategy : NSUInteger {
    HVCacheStrategyLRU = 0,
    // Options "preferredItemCostLimit" and "preferredItemsCacheLimit".
    HVCacheStrategyL2LRU = 1,
};

class HVCache : public NSObject {
    OBJC_CLASS(HVCache, NSObject)
public:
    HVCache();
    explicit HVCache(NSUInteger strategy, NSDictionary* options = nullptr);
    ~HVCache() override;

    Ref<NSObject> objectForKey(NSObject* key) EXCLUDES(m_lock);
    void setObject(NSObject* object, NSObject* key) { setObject(object, key, 1); }
    void setObject(NSObject* object, NSObject* key, NSUInteger cost) EXCLUDES(m_lock);
    void removeObjectForKey(NSObject* key) EXCLUDES(m_lock);
    void removeObjectsForKeys(NSArray* keys) EXCLUDES(m_lock);
    void removeAllObjects() EXCLUDES(m_lock);
    // Evicts the compaction factor of the maximum (when over it) or of the
    // total cost.
    void compact() EXCLUDES(m_lock);

    NSUInteger count() const EXCLUDES(m_lock);
    NSUInteger totalCost() const EXCLUDES(m_lock);
    NSUInteger maximumCost() const EXCLUDES(m_lock);
    // 0: no maximum. A maximum below the total compacts at once.
    void setMaximumCost(NSUInteger maximumCost) EXCLUDES(m_lock);
    float compactionFactor() const EXCLUDES(m_lock);
    void setCompactionFactor(float factor) EXCLUDES(m_lock);

    bool shouldCompactOnMemoryWarning() const { return m_shouldCompactOnMemoryWarning; }
    void setShouldCompactOnMemoryWarning(bool value) { m_shouldCompactOnMemoryWarning = value; }
    bool shouldRemoveAllObjectsWhenEnteringBackground() const { return m_shouldRemoveAllObjectsWhenEnteringBackground; }
    void setShouldRemoveAllObjectsWhenEnteringBackground(bool value) { m_shouldRemoveAllObjectsWhenEnteringBackground = value; }

    Ref<NSMutableArray> allKeys() const EXCLUDES(m_lock);
    Ref<NSMutableArray> allObjects() const EXCLUDES(m_lock);
    // Over a copy taken under the lock; the block runs without it.
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const EXCLUDES(m_lock);

    Ref<NSString> description() const override;

private:
    using Implementation = HV::Cache<Ref<NSObject>, Ref<NSObject>, HV::HashFunctor<Ref<NSObject>>, HV::EqualFunctor<Ref<NSObject>>>;

    mutable Lock m_lock;
    std::unique_ptr<Implementation> m_imp GUARDED_BY(m_lock);
    std::atomic<bool> m_shouldCompactOnMemoryWarning { true };
    std::atomic<bool> m_shouldRemoveAllObjectsWhenEnteringBackground { true };
};

// Holds every cache weakly and applies the memory-warning and background
// policies to them. Lives for the process.
class HVCacheNotificationHandler : public NSObject {
    OBJC_CLASS(HVCacheNotificationHandler, NSObject)
public:
    HVCacheNotificationHandler();
    ~HVCacheNotificationHandler() override;

    static HVCacheNotificationHandler* sharedHandler();
    void registerCache(HVCache* cache) EXCLUDES(m_lock);
    void receivedLowMemoryWarning() EXCLUDES(m_lock);
    void receivedEnterBackgroundNotification() EXCLUDES(m_lock);

private:
    Ref<NSArray> registeredCaches() const EXCLUDES(m_lock);

    mutable Lock m_lock;
    Ref<NSHashTable> m_caches GUARDED_BY(m_lock);
    Ref<NSObject> m_memoryWarningObserver;
    Ref<NSObject> m_backgroundObserver;
};
