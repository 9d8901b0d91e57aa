// HVObjectToDictionaryMap.h: a two-level map from (key1, key2) to one
// object.
//
// The option words (HVCollectionOptions.h) choose how key1, key2 and the
// objects are held; integer keys or values are refused. A delegate hears
// of every store and removal, synchronously. No lock: one thread at a time.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

#include <functional>

class HVObjectToDictionaryMap;
class NSArray;
class NSDictionary;
class NSMapTable;
class NSSet;

class HVObjectToDictionaryMapDelegate {
    OBJC_PROTOCOL(HVObjectToDictionaryMapDelegate)
public:
    virtual ~HVObjectToDictionaryMapDelegate() = default;
    virtual void objectToDictionaryMapDidSetObjectForKey1Key2(HVObjectToDictionaryMap* map, NSObject* object, NSObject* key1, NSObject* key2) = 0;
    virtual void objectToDictionaryMapDidRemoveObjectForKey1Key2(HVObjectToDictionaryMap* map, NSObject* object, NSObject* key1, NSObject* key2) = 0;
};

class HVObjectToDictionaryMap : public NSObject {
    OBJC_CLASS(HVObjectToDictionaryMap, NSObject)
public:
    // All retained and compared by equality.
    HVObjectToDictionaryMap();
    HVObjectToDictionaryMap(NSUInteger key1Options, NSUInteger key2Options, NSUInteger valueOptions);
    ~HVObjectToDictionaryMap() override;

    // YES when stored. An existing object is replaced (reported when
    // replacements are not allowed) and its removal told to the delegate.
    bool setObject(NSObject* object, NSObject* key1, NSObject* key2);

    bool containsObjectsForKey1(NSObject* key1) const;
    bool containsObjectForKey1(NSObject* key1, NSObject* key2) const;
    // A copy of key1's inner map as a dictionary, or nil.
    Ref<NSDictionary> objectsForKey1(NSObject* key1) const;
    Ref<NSObject> objectForKey1(NSObject* key1, NSObject* key2) const;

    // key1 goes away with its last entry.
    void removeObjectForKey1(NSObject* key1, NSObject* key2);
    void removeAllObjectsForKey1(NSObject* key1);
    void removeAllObjectsForAllKeys();

    // The map is copied first, so the blocks may change it.
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key1, NSObject* key2, NSObject* object, bool* stop)>& block) const;
    void enumerateKeysUsingBlock(const std::function<void(NSObject* key1, NSDictionary* objects, bool* stop)>& block) const;

    Ref<NSSet> allKeys() const;

    // Not retained: held weakly, nil once it has gone.
    Id<HVObjectToDictionaryMapDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVObjectToDictionaryMapDelegate>& delegate) { m_delegate = delegate; }
    bool allowValueReplacements() const { return m_allowValueReplacements; }
    void setAllowValueReplacements(bool allow) { m_allowValueReplacements = allow; }

    // Same options, copied inner maps, replacements allowed, no delegate.
    Ref<NSObject> copyWithZone() const override;
    Ref<HVObjectToDictionaryMap> copy() const;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "[HVObjectToDictionaryMap(0x...) map = ..."
    Ref<NSString> description() const override;

private:
    Ref<NSMapTable> innerMap(NSObject* key1) const;
    Ref<NSMapTable> makeInnerMap() const;
    void tellDelegateOfRemovals(NSMapTable* map, HVObjectToDictionaryMapDelegate& delegate);

    NSUInteger m_key1Options;
    NSUInteger m_key2Options;
    NSUInteger m_valueOptions;
    Ref<NSMapTable> m_map;
    bool m_allowValueReplacements { true };
    WeakId<HVObjectToDictionaryMapDelegate> m_delegate;
};
