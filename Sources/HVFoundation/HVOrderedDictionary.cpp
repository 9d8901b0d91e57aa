// HVOrderedDictionary.cpp: a sorted map of objects.
#include <HVFoundation/HVOrderedDictionary.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSSortDescriptor.h>

OBJC_REGISTER_CLASS(HVOrderedDictionary)

HVOrderedDictionaryDynamicKeyComparator::HVOrderedDictionaryDynamicKeyComparator(NSComparator comparator)
    : m_comparator(std::move(comparator))
{
}

bool HVOrderedDictionaryDynamicKeyComparator::operator()(const Ref<NSObject>& a, const Ref<NSObject>& b) const
{
    NSComparisonResult result = m_comparator ? m_comparator(a.get(), b.get()) : NSCompareObjectsWithSelector(a.get(), b.get(), SELECTOR(compare:));
    return result == NSOrderedAscending;
}

// The key enumerator; holds the dictionary so that its map stays valid.
class HVOrderedDictionaryKeyEnumerator : public NSEnumerator {
    OBJC_CLASS(HVOrderedDictionaryKeyEnumerator, NSEnumerator)
public:
    explicit HVOrderedDictionaryKeyEnumerator(const HVOrderedDictionary* dictionary)
        : m_dictionary(dictionary)
        , m_map(&dictionary->map())
        , m_iter(m_map->begin())
    {
    }
    Ref<NSObject> nextObject() override
    {
        if (m_iter == m_map->end())
            return nullptr;
        return (m_iter++)->first;
    }

private:
    Ref<const HVOrderedDictionary> m_dictionary;
    const HVOrderedDictionaryMap* m_map;
    HVOrderedDictionaryMap::const_iterator m_iter;
};

OBJC_REGISTER_CLASS(HVOrderedDictionaryKeyEnumerator)

HVOrderedDictionary::HVOrderedDictionary(NSComparator comparator)
    : m_map(HVOrderedDictionaryDynamicKeyComparator(comparator))
    , m_comparator(std::move(comparator))
{
}

HVOrderedDictionary::HVOrderedDictionary(const NSDictionary* dictionary, NSComparator comparator)
    : HVOrderedDictionary(std::move(comparator))
{
    if (!dictionary)
        return;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool*) { setObject(object, key); });
}

HVOrderedDictionary::HVOrderedDictionary(const NSArray* objects, const NSArray* keys, NSComparator comparator)
    : HVOrderedDictionary(std::move(comparator))
{
    NSUInteger count = objects ? objects->count() : 0;
    for (NSUInteger index = 0; index < count; ++index)
        setObject(objects->objectAtIndex(index), keys->objectAtIndex(index));
}

HVOrderedDictionary::HVOrderedDictionary(const HVOrderedDictionaryMap& map, NSComparator comparator)
    : HVOrderedDictionary(std::move(comparator))
{
    m_map = map;
}

NSObject* HVOrderedDictionary::objectForKey(const NSObject* key) const
{
    HVAssert(key, "Key must not be nil");
    if (!key)
        return nullptr;
    auto entry = m_map.find(Ref<NSObject>(const_cast<NSObject*>(key)));
    return entry == m_map.end() ? nullptr : entry->second.get();
}

Ref<NSMutableArray> HVOrderedDictionary::allKeys() const
{
    Ref<NSMutableArray> keys = NSMutableArray::arrayWithCapacity(count());
    for (const auto& entry : m_map)
        keys->addObject(entry.first.get());
    return keys;
}

Ref<NSEnumerator> HVOrderedDictionary::keyEnumerator() const
{
    return make<HVOrderedDictionaryKeyEnumerator>(this);
}

void HVOrderedDictionary::enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const
{
    bool stop = false;
    for (const auto& [key, object] : m_map) {
        block(key.get(), object.get(), &stop);
        if (stop)
            return;
    }
}

void HVOrderedDictionary::setObject(NSObject* object, NSObject* key)
{
    HVAssert(key, "Key must not be nil");
    HVAssert(object, "Object must not be nil");
    if (!key || !object)
        return;
    Ref<NSObject> keyCopy = key->copy();
    auto position = m_map.lower_bound(keyCopy);
    if (position != m_map.end() && !m_map.key_comp()(keyCopy, position->first)) {
        position->second = object;
        return;
    }
    m_map.emplace_hint(position, std::move(keyCopy), object);
}

void HVOrderedDictionary::removeObjectForKey(const NSObject* key)
{
    HVAssert(key, "Key must not be nil");
    if (!key)
        return;
    m_map.erase(Ref<NSObject>(const_cast<NSObject*>(key)));
}

Ref<NSObject> HVOrderedDictionary::mutableCopyWithZone() const
{
    return make<HVOrderedDictionary>(m_map, m_comparator);
}

Ref<HVOrderedDictionary> HVOrderedDictionary::copy() const
{
    return static_ref_cast<HVOrderedDictionary>(copyWithZone());
}

Ref<NSString> HVOrderedDictionary::description() const
{
    Ref<NSMutableDictionary> entries = NSMutableDictionary::dictionary();
    for (const auto& [key, object] : m_map)
        entries->setObject(object.get(), key.get());
    return hv::hv_description(this, entries.get());
}
