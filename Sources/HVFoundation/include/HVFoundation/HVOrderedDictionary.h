// HVOrderedDictionary.h: a mutable dictionary whose keys stay sorted by a
// comparator.
//
// Every walk (allKeys, the key enumerator, range-for, block enumeration)
// gives the keys in ascending order. Keys are copied when an entry is added;
// two keys are the same key when neither orders before the other, so the
// comparator must be a strict weak ordering over the keys it meets. Lookup,
// insertion and removal take logarithmic time.
//
// Keys and objects must not be nil: a nil one is reported (while assertions
// are on) and nothing is stored. No lock: one thread at a time. Enumerations
// are valid only while the dictionary is not changed.
#pragma once

#include <Foundation/NSEnumerator.h>

#include <ObjC/NSObject.h>

#include <functional>
#include <map>

class NSArray;
class NSDictionary;
class NSMutableArray;

// Orders keys by a comparator block: a before b exactly when the block
// answers ascending for (a, b).
class HVOrderedDictionaryDynamicKeyComparator {
public:
    // An empty block: the default, which sends compare: to the first key.
    explicit HVOrderedDictionaryDynamicKeyComparator(NSComparator comparator = {});
    bool operator()(const Ref<NSObject>& a, const Ref<NSObject>& b) const;
    const NSComparator& comparator() const { return m_comparator; }

private:
    NSComparator m_comparator;
};

using HVOrderedDictionaryMap = std::map<Ref<NSObject>, Ref<NSObject>, HVOrderedDictionaryDynamicKeyComparator>;

class HVOrderedDictionary : public NSObject {
    OBJC_CLASS(HVOrderedDictionary, NSObject)
public:
    // init, initWithComparator: (an empty comparator is the default one).
    explicit HVOrderedDictionary(NSComparator comparator = {});
    // initWithDictionary:comparator: the entries of `dictionary` (nil:
    // none), added in its enumeration order.
    explicit HVOrderedDictionary(const NSDictionary* dictionary, NSComparator comparator = {});
    // initWithObjects:forKeys:comparator: objects[i] for keys[i]; `keys`
    // must have at least as many elements as `objects`.
    HVOrderedDictionary(const NSArray* objects, const NSArray* keys, NSComparator comparator = {});
    // initWithMapAndComparator:comparator: shares the map's keys and objects
    // and orders by the map's comparator.
    HVOrderedDictionary(const HVOrderedDictionaryMap& map, NSComparator comparator);

    NSObject* objectForKey(const NSObject* key) const;
    NSObject* objectForKeyedSubscript(const NSObject* key) const { return objectForKey(key); }
    NSUInteger count() const { return static_cast<NSUInteger>(m_map.size()); }
    // A new array of the keys in ascending order.
    Ref<NSMutableArray> allKeys() const;
    // Gives the keys in ascending order, then nil. Keeps the dictionary alive.
    Ref<NSEnumerator> keyEnumerator() const;
    // In ascending key order; setting *stop ends the walk after that call.
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const;

    // Replaces the object of an existing same key (which keeps the key
    // instance it was added with), or adds a copy of `key`.
    void setObject(NSObject* object, NSObject* key);
    void setObjectForKeyedSubscript(NSObject* object, NSObject* key) { setObject(object, key); }
    void removeObjectForKey(const NSObject* key);

    // for (NSObject* key : *dictionary): the keys in ascending order.
    class Iterator {
    public:
        explicit Iterator(HVOrderedDictionaryMap::const_iterator position) : m_position(position) { }
        NSObject* operator*() const { return m_position->first.get(); }
        Iterator& operator++()
        {
            ++m_position;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

    private:
        HVOrderedDictionaryMap::const_iterator m_position;
    };
    Iterator begin() const { return Iterator(m_map.begin()); }
    Iterator end() const { return Iterator(m_map.end()); }

    const HVOrderedDictionaryMap& map() const { return m_map; }

    // Both give a new, changeable dictionary with the same key and object
    // instances and comparator.
    Ref<NSObject> copyWithZone() const override { return mutableCopyWithZone(); }
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<HVOrderedDictionary> copy() const;
    // The entries (order not shown) in the common description format.
    Ref<NSString> description() const override;

private:
    HVOrderedDictionaryMap m_map;
    NSComparator m_comparator;
};
