// HVObjectToDictionaryMap.cpp: an option-configured map of inner maps.
#include <HVFoundation/HVObjectToDictionaryMap.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCollectionOptions.h>
#include <HVBase/HVMath.h>
#include <HVBase/NSDictionary+HVFoundation.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVObjectToDictionaryMap)

namespace {

Ref<NSArray> keysOf(const NSMapTable* map)
{
    return map->keyEnumerator()->allObjects();
}

bool innerMapsEqual(NSMapTable* a, NSMapTable* b)
{
    if (a->count() != b->count())
        return false;
    Ref<NSArray> keys = keysOf(a);
    for (NSObject* key : *keys) {
        Ref<NSObject> other = b->objectForKey(key);
        Ref<NSObject> mine = a->objectForKey(key);
        if (!other || !mine->isEqual(other.get()))
            return false;
    }
    return true;
}

}

HVObjectToDictionaryMap::HVObjectToDictionaryMap()
    : HVObjectToDictionaryMap(0, 0, 0)
{
}

HVObjectToDictionaryMap::HVObjectToDictionaryMap(NSUInteger key1Options, NSUInteger key2Options, NSUInteger valueOptions)
    : m_key1Options(key1Options)
    , m_key2Options(key2Options)
    , m_valueOptions(valueOptions)
    , m_map(hv::newDictionaryWithKeyOptions(key1Options, 0, 0))
{
    HVAssert(!(key1Options & kHVMutableDictionaryInteger) && !(key2Options & kHVMutableDictionaryInteger), "Integer keys are not currently supported.");
    HVAssert(!(valueOptions & kHVMutableDictionaryInteger), "Integer values are not currently supported.");
}

HVObjectToDictionaryMap::~HVObjectToDictionaryMap()
{
    if (Id<HVObjectToDictionaryMapDelegate> delegate = this->delegate())
        tellDelegateOfRemovals(m_map.get(), *delegate);
    m_map->removeAllObjects();
}

Ref<NSMapTable> HVObjectToDictionaryMap::innerMap(NSObject* key1) const
{
    return cast<NSMapTable>(m_map->objectForKey(key1));
}

Ref<NSMapTable> HVObjectToDictionaryMap::makeInnerMap() const
{
    return hv::newDictionaryWithKeyOptions(m_key2Options, m_valueOptions, 0);
}

bool HVObjectToDictionaryMap::setObject(NSObject* object, NSObject* key1, NSObject* key2)
{
    if (!key1) {
        HVFailAssert("Cannot set object for a nil key1.");
        return false;
    }
    if (!key2) {
        HVFailAssert("Cannot set object for a nil key2.");
        return false;
    }
    if (!object) {
        HVFailAssert("Cannot set a nil object.");
        return false;
    }
    Ref<NSMapTable> inner = innerMap(key1);
    if (!inner) {
        inner = makeInnerMap();
        m_map->setObject(inner.get(), key1);
    }
    Ref<NSObject> previous = inner->objectForKey(key2);
    if (previous && !m_allowValueReplacements)
        HVFailAssert("Overwriting map value for keys (%@, %@) [%@] with [%@]", key1, key2, previous.get(), object);
    if (Id<HVObjectToDictionaryMapDelegate> delegate = previous ? this->delegate() : nullptr)
        delegate->objectToDictionaryMapDidRemoveObjectForKey1Key2(this, previous.get(), key1, key2);
    inner->setObject(object, key2);
    if (Id<HVObjectToDictionaryMapDelegate> delegate = this->delegate())
        delegate->objectToDictionaryMapDidSetObjectForKey1Key2(this, object, key1, key2);
    return true;
}

bool HVObjectToDictionaryMap::containsObjectsForKey1(NSObject* key1) const
{
    if (!key1) {
        HVFailAssert("Cannot lookup objects for a nil key1.");
        return false;
    }
    return innerMap(key1);
}

bool HVObjectToDictionaryMap::containsObjectForKey1(NSObject* key1, NSObject* key2) const
{
    return objectForKey1(key1, key2);
}

Ref<NSDictionary> HVObjectToDictionaryMap::objectsForKey1(NSObject* key1) const
{
    if (!key1) {
        HVFailAssert("Cannot lookup objects for a nil key1.");
        return nullptr;
    }
    Ref<NSMapTable> inner = innerMap(key1);
    return inner ? inner->dictionaryRepresentation() : nullptr;
}

Ref<NSObject> HVObjectToDictionaryMap::objectForKey1(NSObject* key1, NSObject* key2) const
{
    if (!key1) {
        HVFailAssert("Cannot lookup object for a nil key1.");
        return nullptr;
    }
    if (!key2) {
        HVFailAssert("Cannot lookup object for a nil key2.");
        return nullptr;
    }
    Ref<NSMapTable> inner = innerMap(key1);
    return inner ? inner->objectForKey(key2) : nullptr;
}

void HVObjectToDictionaryMap::removeObjectForKey1(NSObject* key1, NSObject* key2)
{
    if (!key1) {
        HVFailAssert("Cannot remove object for a nil key1.");
        return;
    }
    if (!key2) {
        HVFailAssert("Cannot remove object for a nil key2.");
        return;
    }
    Ref<NSMapTable> inner = innerMap(key1);
    Ref<NSObject> removed = inner ? inner->objectForKey(key2) : nullptr;
    if (!removed)
        return;
    Ref<NSObject> keptKey1 = key1;
    Ref<NSObject> keptKey2 = key2;
    inner->removeObjectForKey(key2);
    if (!inner->count())
        m_map->removeObjectForKey(key1);
    if (Id<HVObjectToDictionaryMapDelegate> delegate = this->delegate())
        delegate->objectToDictionaryMapDidRemoveObjectForKey1Key2(this, removed.get(), key1, key2);
}

void HVObjectToDictionaryMap::removeAllObjectsForKey1(NSObject* key1)
{
    if (!key1) {
        HVFailAssert("Cannot remove objects for a nil key1.");
        return;
    }
    Ref<NSObject> keptKey1 = key1;
    Ref<NSMapTable> inner = innerMap(key1);
    m_map->removeObjectForKey(key1);
    Id<HVObjectToDictionaryMapDelegate> delegate = this->delegate();
    if (!inner || !delegate)
        return;
    Ref<NSArray> keys2 = keysOf(inner.get());
    for (NSObject* key2 : *keys2)
        delegate->objectToDictionaryMapDidRemoveObjectForKey1Key2(this, inner->objectForKey(key2).get(), key1, key2);
}

void HVObjectToDictionaryMap::tellDelegateOfRemovals(NSMapTable* map, HVObjectToDictionaryMapDelegate& delegate)
{
    Ref<NSArray> keys1 = keysOf(map);
    for (NSObject* key1 : *keys1) {
        Ref<NSMapTable> inner = cast<NSMapTable>(map->objectForKey(key1));
        Ref<NSArray> keys2 = keysOf(inner.get());
        for (NSObject* key2 : *keys2)
            delegate.objectToDictionaryMapDidRemoveObjectForKey1Key2(this, inner->objectForKey(key2).get(), key1, key2);
    }
}

void HVObjectToDictionaryMap::removeAllObjectsForAllKeys()
{
    Id<HVObjectToDictionaryMapDelegate> delegate = this->delegate();
    if (!delegate) {
        m_map->removeAllObjects();
        return;
    }
    Ref<NSMapTable> removed = m_map->copy();
    m_map->removeAllObjects();
    tellDelegateOfRemovals(removed.get(), *delegate);
}

void HVObjectToDictionaryMap::enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key1, NSObject* key2, NSObject* object, bool* stop)>& block) const
{
    Ref<NSMapTable> snapshot = m_map->copy();
    Ref<NSArray> keys1 = keysOf(snapshot.get());
    bool stop = false;
    for (NSObject* key1 : *keys1) {
        Ref<NSMapTable> inner = cast<NSMapTable>(snapshot->objectForKey(key1))->copy();
        Ref<NSArray> keys2 = keysOf(inner.get());
        for (NSObject* key2 : *keys2) {
            block(key1, key2, inner->objectForKey(key2).get(), &stop);
            if (stop)
                return;
        }
    }
}

void HVObjectToDictionaryMap::enumerateKeysUsingBlock(const std::function<void(NSObject* key1, NSDictionary* objects, bool* stop)>& block) const
{
    Ref<NSMapTable> snapshot = m_map->copy();
    Ref<NSArray> keys1 = keysOf(snapshot.get());
    bool stop = false;
    for (NSObject* key1 : *keys1) {
        Ref<NSDictionary> objects = cast<NSMapTable>(snapshot->objectForKey(key1))->dictionaryRepresentation();
        block(key1, objects.get(), &stop);
        if (stop)
            return;
    }
}

Ref<NSSet> HVObjectToDictionaryMap::allKeys() const
{
    return NSSet::setWithArray(keysOf(m_map.get()).get());
}

Ref<NSObject> HVObjectToDictionaryMap::copyWithZone() const
{
    Ref<HVObjectToDictionaryMap> copy = make<HVObjectToDictionaryMap>(m_key1Options, m_key2Options, m_valueOptions);
    Ref<NSArray> keys1 = keysOf(m_map.get());
    for (NSObject* key1 : *keys1) {
        Ref<NSMapTable> inner = innerMap(key1);
        Ref<NSMapTable> innerCopy = makeInnerMap();
        Ref<NSArray> keys2 = keysOf(inner.get());
        for (NSObject* key2 : *keys2)
            innerCopy->setObject(inner->objectForKey(key2).get(), key2);
        copy->m_map->setObject(innerCopy.get(), key1);
    }
    return copy;
}

Ref<HVObjectToDictionaryMap> HVObjectToDictionaryMap::copy() const
{
    return static_ref_cast<HVObjectToDictionaryMap>(copyWithZone());
}

bool HVObjectToDictionaryMap::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* map = dyn_cast<HVObjectToDictionaryMap>(other);
    if (!map || map->m_key1Options != m_key1Options || map->m_key2Options != m_key2Options || map->m_valueOptions != m_valueOptions
        || map->m_allowValueReplacements != m_allowValueReplacements || map->m_map->count() != m_map->count())
        return false;
    Ref<NSArray> keys1 = keysOf(m_map.get());
    for (NSObject* key1 : *keys1) {
        Ref<NSMapTable> otherInner = map->innerMap(key1);
        if (!otherInner || !innerMapsEqual(innerMap(key1).get(), otherInner.get()))
            return false;
    }
    return true;
}

NSUInteger HVObjectToDictionaryMap::hash() const
{
    // A dictionary's hash is its count.
    const uint32_t words[] = { static_cast<uint32_t>(m_key1Options), static_cast<uint32_t>(m_key2Options), static_cast<uint32_t>(m_valueOptions),
        m_allowValueReplacements ? 1u : 0u, static_cast<uint32_t>(m_map->count()) };
    return static_cast<NSUInteger>(HVIntegerArrayHash(words, 5));
}

Ref<NSString> HVObjectToDictionaryMap::description() const
{
    return NSString::stringWithFormat("[HVObjectToDictionaryMap(%p) map = %@", this, m_map.get());
}
