// HVTwoWayDictionary.cpp: two dictionaries kept side by side.
#include <HVFoundation/HVTwoWayDictionary.h>

#include <HVBase/HVMath.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>

OBJC_REGISTER_CLASS(HVTwoWayDictionary)

HVTwoWayDictionary::HVTwoWayDictionary()
    : m_keyToObjectMap(NSMutableDictionary::dictionary())
    , m_objectToKeyMap(NSMutableDictionary::dictionary())
{
}

HVTwoWayDictionary::HVTwoWayDictionary(EmptyTag)
{
}

void HVTwoWayDictionary::setObject(NSObject* object, NSObject* key)
{
    m_keyToObjectMap->setObject(object, key);
    m_objectToKeyMap->setObject(key, object);
}

void HVTwoWayDictionary::addEntriesFromDictionary(const NSDictionary* dictionary)
{
    if (!dictionary)
        return;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool*) { setObject(object, key); });
}

NSObject* HVTwoWayDictionary::objectForKey(const NSObject* key) const
{
    return m_keyToObjectMap->objectForKey(key);
}

NSObject* HVTwoWayDictionary::keyForObject(const NSObject* object) const
{
    return m_objectToKeyMap->objectForKey(object);
}

void HVTwoWayDictionary::removeObjectForKey(const NSObject* key)
{
    Ref<NSObject> object = m_keyToObjectMap->objectForKey(key);
    if (!object)
        return;
    m_objectToKeyMap->removeObjectForKey(object.get());
    m_keyToObjectMap->removeObjectForKey(key);
}

void HVTwoWayDictionary::removeAllObjects()
{
    m_keyToObjectMap->removeAllObjects();
    m_objectToKeyMap->removeAllObjects();
}

Ref<NSArray> HVTwoWayDictionary::allKeys() const
{
    return m_keyToObjectMap->allKeys();
}

Ref<NSArray> HVTwoWayDictionary::allValues() const
{
    return m_keyToObjectMap->allValues();
}

NSUInteger HVTwoWayDictionary::count() const
{
    return m_keyToObjectMap->count();
}

void HVTwoWayDictionary::enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const
{
    m_keyToObjectMap->enumerateKeysAndObjectsUsingBlock(block);
}

Ref<NSObject> HVTwoWayDictionary::copyWithZone() const
{
    // Only the root initialiser runs on the copy; the maps come from here.
    Ref<HVTwoWayDictionary> copy = adopt(new HVTwoWayDictionary(EmptyTag {}));
    copy->m_keyToObjectMap = m_keyToObjectMap->mutableCopy();
    copy->m_objectToKeyMap = m_objectToKeyMap->mutableCopy();
    return copy;
}

Ref<HVTwoWayDictionary> HVTwoWayDictionary::copy() const
{
    return static_ref_cast<HVTwoWayDictionary>(copyWithZone());
}

bool HVTwoWayDictionary::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* dictionary = dyn_cast<HVTwoWayDictionary>(other);
    return dictionary && m_keyToObjectMap->isEqualToDictionary(dictionary->m_keyToObjectMap.get())
        && m_objectToKeyMap->isEqualToDictionary(dictionary->m_objectToKeyMap.get());
}

NSUInteger HVTwoWayDictionary::hash() const
{
    const uint32_t words[] = { static_cast<uint32_t>(m_keyToObjectMap->hash()), static_cast<uint32_t>(m_objectToKeyMap->hash()) };
    return static_cast<NSUInteger>(HVIntegerArrayHash(words, 2));
}

Ref<NSString> HVTwoWayDictionary::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("%@: <\n", NSObject::description());
    Ref<NSArray> keys = m_keyToObjectMap->allKeys();
    for (NSObject* key : *keys)
        text->appendFormat("\t%@ <-> %@\n", key, m_keyToObjectMap->objectForKey(key));
    text->appendString(NSSTR(">"));
    return text;
}
