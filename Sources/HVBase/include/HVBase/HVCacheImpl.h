// HVCacheImpl.h: a generic in-memory cache that keeps the total cost of its
// entries under a maximum, with the victims chosen by a strategy type.
//
// No locking: every owner guards its instance with its own lock.
#pragma once

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>

#include <Foundation/NSString.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace HV {

namespace CacheDetail {
template <typename T>
const NSObject* objectPointer(const Ref<T>& object) { return object.get(); }
template <typename T>
const NSObject* objectPointer(T* object) { return object; }
}

// The object's own hash; 0 for nil.
template <typename T>
struct HashFunctor {
    size_t operator()(const T& object) const
    {
        const NSObject* pointer = CacheDetail::objectPointer(object);
        return pointer ? pointer->hash() : 0;
    }
};

// The object's own equality; nil equals only nil.
template <typename T>
struct EqualFunctor {
    bool operator()(const T& a, const T& b) const
    {
        const NSObject* left = CacheDetail::objectPointer(a);
        const NSObject* right = CacheDetail::objectPointer(b);
        if (left == right)
            return true;
        return left && right && left->isEqual(right);
    }
};

struct ShortStringCacheKey {
    int32_t number = 0;
    Ref<NSString> string;
};

struct ShortStringCacheKeyHasher {
    size_t operator()(const ShortStringCacheKey& key) const
    {
        uint32_t stringHash = key.string ? uint32_t(key.string->hash()) : 0;
        return HVIntegerHash(uint32_t(key.number)) ^ stringHash;
    }
};

template <>
struct EqualFunctor<ShortStringCacheKey> {
    bool operator()(const ShortStringCacheKey& a, const ShortStringCacheKey& b) const
    {
        if (a.number != b.number)
            return false;
        if (a.string.get() == b.string.get())
            return true;
        return a.string && b.string && a.string->isEqualToString(b.string.get());
    }
};

template <typename Key, typename Value, typename Hasher, typename Equal>
class Cache {
public:
    Cache() { _entries.max_load_factor(1.0f); }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    virtual ~Cache() = default;

    // The value, or nothing. A hit with touch counts as a use.
    std::optional<Value> get(const Key& key, bool touch)
    {
        auto it = _entries.find(key);
        if (it == _entries.end()) {
            ++missCount;
            return std::nullopt;
        }
        ++hitCount;
        Value value = it->second;
        if (touch)
            strategyTouchKey(key);
        return value;
    }

    void set(const Key& key, const Value& value, unsigned cost)
    {
        strategySetKeyCost(key, cost);
        _entries.insert_or_assign(key, value);
        trimIfNeeded();
    }

    void remove(const Key& key)
    {
        auto it = _entries.find(key);
        if (it == _entries.end())
            return;
        strategyRemoveKey(key);
        _entries.erase(it);
    }

    void removeAll()
    {
        _entries.clear();
        strategyReset();
    }

    void trimIfNeeded()
    {
        if (maximumCost != 0 && strategyTotalCost() > maximumCost)
            compact();
    }

    // Frees compactionFactor of the budget: of the maximum when over it,
    // else of the current total.
    void compact()
    {
        unsigned total = strategyTotalCost();
        unsigned base = (total <= maximumCost || maximumCost == 0) ? total : maximumCost;
        unsigned target = unsigned(std::floor((1.0f - compactionFactor) * float(base)));
        if (target >= total)
            return;
        unsigned excess = total - target;
        for (const Key& key : strategyKeysToEvict(excess))
            _entries.erase(key);
    }

    size_t count() const { return _entries.size(); }
    unsigned totalCost() const { return strategyTotalCost(); }

    // The entries in map order, to enumerate outside the owner's lock.
    std::vector<std::pair<Key, Value>> entries() const
    {
        return std::vector<std::pair<Key, Value>>(_entries.begin(), _entries.end());
    }

protected:
    virtual void strategyReset() = 0;
    virtual void strategyRemoveKey(const Key& key) = 0;
    virtual void strategySetKeyCost(const Key& key, unsigned cost) = 0;
    virtual void strategyTouchKey(const Key& key) = 0;
    virtual std::vector<Key> strategyKeysToEvict(unsigned cost) = 0;
    virtual unsigned strategyTotalCost() const = 0;

private:
    std::unordered_map<Key, Value, Hasher, Equal> _entries;

public:
    // 0 means no limit. Whoever lowers it calls trimIfNeeded next.
    unsigned maximumCost = 0;
    unsigned hitCount = 0;
    unsigned missCount = 0;
    float compactionFactor = 0.2f;
};

// Least recently used.
template <typename Key, typename Hasher, typename Equal>
class CacheLRUStrategy {
public:
    CacheLRUStrategy() = default;
    CacheLRUStrategy(const CacheLRUStrategy&) = delete;
    CacheLRUStrategy& operator=(const CacheLRUStrategy&) = delete;

    void reset()
    {
        totalCost = 0;
        _keysToCosts.clear();
        _list.clear();
    }

    void removeKey(const Key& key)
    {
        auto it = _keysToCosts.find(key);
        if (it == _keysToCosts.end())
            return;
        totalCost -= it->second->second;
        _list.erase(it->second);
        _keysToCosts.erase(it);
    }

    void setKeyCost(const Key& key, unsigned cost)
    {
        auto it = _keysToCosts.find(key);
        if (it != _keysToCosts.end()) {
            totalCost -= it->second->second;
            _list.erase(it->second);
        }
        totalCost += cost;
        _list.emplace_front(key, cost);
        _keysToCosts.insert_or_assign(key, _list.begin());
    }

    void touchKey(const Key& key)
    {
        auto it = _keysToCosts.find(key);
        HVAssert(it != _keysToCosts.end());
        if (it == _keysToCosts.end())
            return;
        _list.splice(_list.begin(), _list, it->second);
    }

    std::vector<Key> keysToEvict(unsigned cost)
    {
        std::vector<Key> keys;
        while (cost > 0 && !_list.empty()) {
            auto last = std::prev(_list.end());
            unsigned entryCost = last->second;
            totalCost -= entryCost;
            cost = entryCost >= cost ? 0 : cost - entryCost;
            keys.push_back(last->first);
            _keysToCosts.erase(last->first);
            _list.erase(last);
        }
        return keys;
    }

    unsigned total() const { return totalCost; }

    unsigned totalCost = 0;

private:
    using List = std::list<std::pair<Key, unsigned>>;
    List _list;
    std::unordered_map<Key, typename List::iterator, Hasher, Equal> _keysToCosts;
};

// Two-level least recently used: the front of the list (level 2) protects
// recently used entries no costlier than itemCostLimit, up to
// levelTwoCapacity in total; victims come from the back of level 1 first.
template <typename Key, typename Hasher, typename Equal>
class CacheL2LRUStrategy {
public:
    CacheL2LRUStrategy(unsigned capacity, unsigned itemLimit)
        : levelTwoCapacity(capacity)
        , itemCostLimit(itemLimit)
    {
    }
    CacheL2LRUStrategy(const CacheL2LRUStrategy&) = delete;
    CacheL2LRUStrategy& operator=(const CacheL2LRUStrategy&) = delete;

    void reset()
    {
        _keys.clear();
        _levelTwoKeys.clear();
        _list.clear();
        levelTwoCost = 0;
        totalCost = 0;
        boundary = _list.end();
    }

    void removeKey(const Key& key)
    {
        auto it = _keys.find(key);
        if (it == _keys.end())
            return;
        auto node = it->second;
        if (node == boundary)
            ++boundary;
        auto levelTwo = _levelTwoKeys.find(key);
        if (levelTwo != _levelTwoKeys.end()) {
            levelTwoCost -= node->second;
            _levelTwoKeys.erase(levelTwo);
        }
        totalCost -= node->second;
        _keys.erase(it);
        _list.erase(node);
    }

    void setKeyCost(const Key& key, unsigned cost)
    {
        removeKey(key);
        totalCost += cost;
        if (cost > itemCostLimit) {
            boundary = _list.emplace(boundary, key, cost);
            _keys.insert_or_assign(key, boundary);
            return;
        }
        _list.emplace_front(key, cost);
        _keys.insert_or_assign(key, _list.begin());
        _levelTwoKeys.insert_or_assign(key, _list.begin());
        levelTwoCost += cost;
        trimLevelTwo();
    }

    void touchKey(const Key& key)
    {
        auto it = _keys.find(key);
        if (it == _keys.end())
            return;
        auto node = it->second;
        if (node->second > itemCostLimit) {
            _list.splice(boundary, _list, node);
            boundary = node;
            return;
        }
        if (!_levelTwoKeys.count(key)) {
            _levelTwoKeys.insert_or_assign(key, node);
            levelTwoCost += node->second;
        }
        if (node == boundary)
            ++boundary;
        _list.splice(_list.begin(), _list, node);
        trimLevelTwo();
    }

    std::vector<Key> keysToEvict(unsigned cost)
    {
        std::vector<Key> keys;
        while (cost > 0 && !_list.empty()) {
            auto last = std::prev(_list.end());
            Key key = last->first;
            unsigned entryCost = last->second;
            keys.push_back(key);
            removeKey(key);
            cost = entryCost >= cost ? 0 : cost - entryCost;
        }
        return keys;
    }

    unsigned total() const { return totalCost; }

private:
    // Demotes the least recent level-2 entries to the head of level 1.
    void trimLevelTwo()
    {
        if (levelTwoCost <= levelTwoCapacity)
            return;
        float floor = (1.0f - levelTwoCompactionFactor) * float(levelTwoCapacity);
        do {
            if (boundary == _list.begin())
                break;
            --boundary;
            levelTwoCost -= boundary->second;
            _levelTwoKeys.erase(boundary->first);
        } while (float(levelTwoCost) > floor);
    }

    using List = std::list<std::pair<Key, unsigned>>;
    List _list;
    std::unordered_map<Key, typename List::iterator, Hasher, Equal> _keys;

public:
    unsigned totalCost = 0;

private:
    std::unordered_map<Key, typename List::iterator, Hasher, Equal> _levelTwoKeys;
    typename List::iterator boundary = _list.end();

public:
    unsigned levelTwoCapacity;
    unsigned levelTwoCost = 0;
    unsigned itemCostLimit;
    float levelTwoCompactionFactor = 0.2f;
};

template <typename Key, typename Value, typename Hasher, typename Equal, typename Strategy>
class CacheImpl final : public Cache<Key, Value, Hasher, Equal> {
public:
    template <typename... StrategyArgs>
    explicit CacheImpl(StrategyArgs&&... args)
        : _strategy(std::forward<StrategyArgs>(args)...)
    {
    }

protected:
    void strategyReset() override { _strategy.reset(); }
    void strategyRemoveKey(const Key& key) override { _strategy.removeKey(key); }
    void strategySetKeyCost(const Key& key, unsigned cost) override { _strategy.setKeyCost(key, cost); }
    void strategyTouchKey(const Key& key) override { _strategy.touchKey(key); }
    std::vector<Key> strategyKeysToEvict(unsigned cost) override { return _strategy.keysToEvict(cost); }
    unsigned strategyTotalCost() const override { return _strategy.total(); }

private:
    Strategy _strategy;
};

}
