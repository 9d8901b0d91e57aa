// HVObjectToSetMap.cpp: an option-configured map of option-configured sets.
#include <HVFoundation/HVObjectToSetMap.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCollectionOptions.h>
#include <HVBase/HVMath.h>
#include <HVBase/NSDictionary+HVFoundation.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVObjectToSetMap)

namespace {

Ref<NSArray> keysOf(const NSMapTable* map)
{
    return map->keyEnumerator()->allObjects();
}

bool setsEqual(NSHashTable* a, NSHashTable* b)
{
    if (a->count() != b->count())
        return false;
    for (NSObject* member : *a) {
        if (!b->containsObject(member))
            return false;
    }
    return true;
}

}

HVObjectToSetMap::HVObjectToSetMap()
    : HVObjectToSetMap(0, 0)
{
}

HVObjectToSetMap::HVObjectToSetMap(NSUInteger keyOptions, NSUInteger valueOptions)
    : m_keyOptions(keyOptions)
    , m_valueOptions(valueOptions)
    , m_map(hv::newDictionaryWithKeyOptions(keyOptions, valueOptions, 0))
{
    HVAssert(!(keyOptions & kHVMutableDictionaryInteger), "Integer keys are not currently supported.");
    HVAssert(!(valueOptions & kHVMutableDictionaryInteger), "Integer values are not currently supported.");
}

HVObjectToSetMap::~HVObjectToSetMap()
{
    if (Id<HVObjectToSetMapDelegate> delegate = this->delegate())
        tellDelegateOfRemovals(m_map.get(), *delegate);
    m_map->removeAllObjects();
}

Ref<NSHashTable> HVObjectToSetMap::setForKey(NSObject* key) const
{
    return cast<NSHashTable>(m_map->objectForKey(key));
}

Ref<NSHashTable> HVObjectToSetMap::makeSetForKey(NSObject* key)
{
    Ref<NSHashTable> set = setForKey(key);
    if (!set) {
        set = hv::newSetWithOptions(m_valueOptions, 0);
        m_map->setObject(set.get(), key);
    }
    return set;
}

bool HVObjectToSetMap::addObject(NSObject* object, NSObject* key)
{
    if (!key) {
        HVFailAssert("Cannot add object for a nil key.");
        return false;
    }
    if (!object) {
        HVFailAssert("Cannot add nil object.");
        return false;
    }
    Ref<NSHashTable> set = makeSetForKey(key);
    if (set->containsObject(object))
        return false;
    set->addObject(object);
    return true;
}

template <class Collection>
bool HVObjectToSetMap::addCollection(const Collection* objects, NSObject* key)
{
    if (!key) {
        HVFailAssert("Cannot add object for a nil key.");
        return false;
    }
    Ref<NSHashTable> set = makeSetForKey(key);
    bool added = false;
    if (!objects)
        return false;
    for (NSObject* object : *objects) {
        if (set->containsObject(object))
            continue;
        set->addObject(object);
        added = true;
    }
    return added;
}

bool HVObjectToSetMap::addObjects(const NSArray* objects, NSObject* key)
{
    return addCollection(objects, key);
}

bool HVObjectToSetMap::addObjects(const NSSet* objects, NSObject* key)
{
    return addCollection(objects, key);
}

bool HVObjectToSetMap::containsObjectsForKey(NSObject* key) const
{
    if (!key) {
        HVFailAssert("Cannot lookup objects for a nil key.");
        return false;
    }
    return setForKey(key);
}

bool HVObjectToSetMap::containsObject(NSObject* object, NSObject* key) const
{
    if (!key) {
        HVFailAssert("Cannot lookup object for a nil key.");
        return false;
    }
    if (!object) {
        HVFailAssert("Cannot lookup nil object.");
        return false;
    }
    Ref<NSHashTable> set = setForKey(key);
    return set && set->containsObject(object);
}

Ref<NSSet> HVObjectToSetMap::objectsForKey(NSObject* key) const
{
    if (!key) {
        HVFailAssert("Cannot lookup objects for a nil key.");
        return nullptr;
    }
    Ref<NSHashTable> set = setForKey(key);
    return set ? set->setRepresentation() : nullptr;
}

bool HVObjectToSetMap::removeObject(NSObject* object, NSObject* key)
{
    if (!key) {
        HVFailAssert("Cannot remove object for a nil key.");
        return false;
    }
    if (!object) {
        HVFailAssert("Cannot remove nil object.");
        return false;
    }
    Ref<NSHashTable> set = setForKey(key);
    if (!set || !set->containsObject(object))
        return false;
    if (set->count() == 1)
        return removeAllObjectsForKey(key);
    // Keep the member alive for the delegate.
    Ref<NSObject> removed = set->member(object);
    set->removeObject(object);
    if (Id<HVObjectToSetMapDelegate> delegate = this->delegate())
        delegate->objectToSetMap(this, removed ? removed.get() : object, key);
    return true;
}

bool HVObjectToSetMap::removeAllObjectsForKey(NSObject* key)
{
    if (!key) {
        HVFailAssert("Cannot remove objects for a nil key.");
        return false;
    }
    Ref<NSObject> keptKey = key;
    Ref<NSHashTable> set = setForKey(key);
    m_map->removeObjectForKey(key);
    if (set) {
        if (Id<HVObjectToSetMapDelegate> delegate = this->delegate()) {
            Ref<NSArray> members = set->allObjects();
            for (NSObject* member : *members)
                delegate->objectToSetMap(this, member, key);
        }
        set->removeAllObjects();
    }
    return true;
}

void HVObjectToSetMap::tellDelegateOfRemovals(NSMapTable* map, HVObjectToSetMapDelegate& delegate)
{
    Ref<NSArray> keys = keysOf(map);
    for (NSObject* key : *keys) {
        Ref<NSHashTable> set = cast<NSHashTable>(map->objectForKey(key));
        Ref<NSArray> members = set->allObjects();
        for (NSObject* member : *members)
            delegate.objectToSetMap(this, member, key);
    }
}

void HVObjectToSetMap::removeAllObjectsForAllKeys()
{
    Id<HVObjectToSetMapDelegate> delegate = this->delegate();
    if (!delegate) {
        m_map->removeAllObjects();
        return;
    }
    Ref<NSMapTable> removed = m_map->copy();
    m_map->removeAllObjects();
    tellDelegateOfRemovals(removed.get(), *delegate);
}

void HVObjectToSetMap::enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const
{
    bool stop = false;
    for (auto& [key, members] : snapshot()) {
        Ref<NSArray> objects = members->allObjects();
        for (NSObject* member : *objects) {
            block(key.get(), member, &stop);
            if (stop)
                return;
        }
    }
}

void HVObjectToSetMap::enumerateKeysUsingBlock(const std::function<void(NSObject* key, NSSet* objects, bool* stop)>& block) const
{
    bool stop = false;
    for (auto& [key, members] : snapshot()) {
        block(key.get(), members.get(), &stop);
        if (stop)
            return;
    }
}

std::vector<std::pair<Ref<NSObject>, Ref<NSSet>>> HVObjectToSetMap::snapshot() const
{
    // Keys and members as they are now, so blocks may change the map.
    std::vector<std::pair<Ref<NSObject>, Ref<NSSet>>> entries;
    Ref<NSArray> keys = keysOf(m_map.get());
    for (NSObject* key : *keys)
        entries.emplace_back(key, setForKey(key)->setRepresentation());
    return entries;
}

void HVObjectToSetMap::enumerateObjectsForKey(NSObject* key, const std::function<void(NSObject* object, bool* stop)>& block) const
{
    if (!key) {
        HVFailAssert("Cannot iterate over objects for a nil key.");
        return;
    }
    Ref<NSHashTable> set = setForKey(key);
    if (!set)
        return;
    // A snapshot of the members, so the block may change the set.
    Ref<NSArray> members = set->allObjects();
    bool stop = false;
    for (NSObject* member : *members) {
        block(member, &stop);
        if (stop)
            return;
    }
}

Ref<NSSet> HVObjectToSetMap::allKeys() const
{
    return NSSet::setWithArray(keysOf(m_map.get()).get());
}

Ref<NSSet> HVObjectToSetMap::allValues() const
{
    Ref<NSMutableSet> values = NSMutableSet::set();
    Ref<NSArray> keys = keysOf(m_map.get());
    for (NSObject* key : *keys) {
        Ref<NSHashTable> set = setForKey(key);
        for (NSObject* member : *set)
            values->addObject(member);
    }
    return values;
}

NSUInteger HVObjectToSetMap::keyCount() const
{
    return m_map->count();
}

NSUInteger HVObjectToSetMap::objectCount() const
{
    NSUInteger count = 0;
    Ref<NSArray> keys = keysOf(m_map.get());
    for (NSObject* key : *keys)
        count += setForKey(key)->count();
    return count;
}

Ref<NSObject> HVObjectToSetMap::copyWithZone() const
{
    Ref<HVObjectToSetMap> copy = make<HVObjectToSetMap>(m_keyOptions, m_valueOptions);
    Ref<NSArray> keys = keysOf(m_map.get());
    for (NSObject* key : *keys) {
        Ref<NSHashTable> set = hv::newSetWithOptions(m_valueOptions, 0);
        Ref<NSHashTable> original = setForKey(key);
        for (NSObject* member : *original)
            set->addObject(member);
        copy->m_map->setObject(set.get(), key);
    }
    return copy;
}

Ref<HVObjectToSetMap> HVObjectToSetMap::copy() const
{
    return static_ref_cast<HVObjectToSetMap>(copyWithZone());
}

bool HVObjectToSetMap::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* map = dyn_cast<HVObjectToSetMap>(other);
    if (!map || map->m_keyOptions != m_keyOptions || map->m_valueOptions != m_valueOptions || map->m_map->count() != m_map->count())
        return false;
    Ref<NSArray> keys = keysOf(m_map.get());
    for (NSObject* key : *keys) {
        Ref<NSHashTable> otherSet = map->setForKey(key);
        if (!otherSet || !setsEqual(setForKey(key).get(), otherSet.get()))
            return false;
    }
    return true;
}

NSUInteger HVObjectToSetMap::hash() const
{
    // A dictionary's hash is its count.
    const uint32_t words[] = { static_cast<uint32_t>(m_keyOptions), static_cast<uint32_t>(m_valueOptions), static_cast<uint32_t>(m_map->count()) };
    return static_cast<NSUInteger>(HVIntegerArrayHash(words, 3));
}

Ref<NSString> HVObjectToSetMap::description() const
{
    return NSString::stringWithFormat("[HVObjectToSetMap(%p) map = %@", this, m_map.get());
}
