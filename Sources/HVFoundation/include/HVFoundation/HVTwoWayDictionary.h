// HVTwoWayDictionary.h: maps keys to objects and objects back to keys.
//
// Both sides are stored as dictionary keys, so both are copied and both need
// a stable equality and hash. Setting a pairing does not remove earlier
// pairings of the key or the object from the opposite map. No lock: one
// thread at a time.
#pragma once

#include <ObjC/NSObject.h>

#include <functional>

class NSArray;
class NSDictionary;
class NSMutableDictionary;

class HVTwoWayDictionary : public NSObject {
    OBJC_CLASS(HVTwoWayDictionary, NSObject)
public:
    HVTwoWayDictionary();

    void setObject(NSObject* object, NSObject* key);
    // setObject(object, key) for each entry, in the dictionary's order.
    void addEntriesFromDictionary(const NSDictionary* dictionary);
    NSObject* objectForKey(const NSObject* key) const;
    NSObject* keyForObject(const NSObject* object) const;
    // Removes the key and its object's reverse entry; nothing when absent.
    void removeObjectForKey(const NSObject* key);
    void removeAllObjects();

    Ref<NSArray> allKeys() const;
    Ref<NSArray> allValues() const;
    NSUInteger count() const;
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const;

    // A new instance with mutable copies of both maps (the same keys and
    // objects).
    Ref<NSObject> copyWithZone() const override;
    Ref<HVTwoWayDictionary> copy() const;
    // Equal when the other is an HVTwoWayDictionary whose two maps equal
    // this one's.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<HVTwoWayDictionary: 0x...>: <\n\tkey <-> object\n...>"
    Ref<NSString> description() const override;

private:
    struct EmptyTag { };
    // The copy path: maps filled by the caller.
    explicit HVTwoWayDictionary(EmptyTag);

    Ref<NSMutableDictionary> m_keyToObjectMap;
    Ref<NSMutableDictionary> m_objectToKeyMap;
};
