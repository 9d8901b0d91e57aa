// HVObjectToSetMap.h: a map from keys to sets of objects (a multimap
// without duplicates per key).
//
// The key and value option words (HVCollectionOptions.h) choose how keys
// and members are held; integer keys or values are refused, and the value
// word must not contain kHVMutableDictionaryUnsafeUnretained (it would
// leave the sets themselves unretained). A delegate hears of removals,
// synchronously. No lock: one thread at a time.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>
#include <ObjC/Weak.h>

#include <functional>
#include <utility>
#include <vector>

class HVObjectToSetMap;
class NSArray;
class NSHashTable;
class NSMapTable;
class NSSet;

class HVObjectToSetMapDelegate {
    OBJC_PROTOCOL(HVObjectToSetMapDelegate)
public:
    virtual ~HVObjectToSetMapDelegate() = default;
    virtual void objectToSetMap(HVObjectToSetMap* map, NSObject* removedObject, NSObject* key) = 0;
};

class HVObjectToSetMap : public NSObject {
    OBJC_CLASS(HVObjectToSetMap, NSObject)
public:
    // Keys and values retained and compared by equality.
    HVObjectToSetMap();
    HVObjectToSetMap(NSUInteger keyOptions, NSUInteger valueOptions);
    ~HVObjectToSetMap() override;

    // YES when the object was not yet in the key's set and has been added.
    bool addObject(NSObject* object, NSObject* key);
    // YES when at least one object was added; the key's set is made even
    // for an empty collection.
    bool addObjects(const NSArray* objects, NSObject* key);
    bool addObjects(const NSSet* objects, NSObject* key);

    bool containsObjectsForKey(NSObject* key) const;
    bool containsObject(NSObject* object, NSObject* key) const;
    // An immutable copy of the key's set, or nil.
    Ref<NSSet> objectsForKey(NSObject* key) const;

    bool removeObject(NSObject* object, NSObject* key);
    // YES for any non-nil key.
    bool removeAllObjectsForKey(NSObject* key);
    void removeAllObjectsForAllKeys();

    // The map is copied first, so the blocks may change it.
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const;
    void enumerateKeysUsingBlock(const std::function<void(NSObject* key, NSSet* objects, bool* stop)>& block) const;
    void enumerateObjectsForKey(NSObject* key, const std::function<void(NSObject* object, bool* stop)>& block) const;

    Ref<NSSet> allKeys() const;
    // The union of all sets.
    Ref<NSSet> allValues() const;
    NSUInteger keyCount() const;
    // The sum of the set sizes.
    NSUInteger objectCount() const;

    // Not retained: held weakly, nil once it has gone.
    Id<HVObjectToSetMapDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVObjectToSetMapDelegate>& delegate) { m_delegate = delegate; }

    // Same options, copied sets; the delegate is not copied.
    Ref<NSObject> copyWithZone() const override;
    Ref<HVObjectToSetMap> copy() const;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "[HVObjectToSetMap(0x...) map = ..."
    Ref<NSString> description() const override;

private:
    Ref<NSHashTable> setForKey(NSObject* key) const;
    std::vector<std::pair<Ref<NSObject>, Ref<NSSet>>> snapshot() const;
    Ref<NSHashTable> makeSetForKey(NSObject* key);
    template <class Collection>
    bool addCollection(const Collection* objects, NSObject* key);
    void tellDelegateOfRemovals(NSMapTable* map, HVObjectToSetMapDelegate& delegate);

    NSUInteger m_keyOptions;
    NSUInteger m_valueOptions;
    Ref<NSMapTable> m_map;
    WeakId<HVObjectToSetMapDelegate> m_delegate;
};
