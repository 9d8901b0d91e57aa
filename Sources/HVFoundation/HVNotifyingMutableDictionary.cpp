// HVNotifyingMutableDictionary.cpp: change notices around the dictionary's
// own storage.
#include <HVFoundation/HVNotifyingMutableDictionary.h>

OBJC_REGISTER_CLASS(HVNotifyingMutableDictionary)

Ref<HVNotifyingMutableDictionary> HVNotifyingMutableDictionary::dictionaryWithCapacity(NSUInteger)
{
    return make<HVNotifyingMutableDictionary>();
}

template <class Change>
void HVNotifyingMutableDictionary::notifyAround(const NSObject* key, const Change& change)
{
    // Notices are sent for string keys, the only ones key-value observing
    // can name.
    auto* keyString = dyn_cast<NSString>(key);
    Ref<NSString> observedKey = keyString ? Ref<NSString>(const_cast<NSString*>(keyString)) : nullptr;
    Ref<NSObject> container = m_container.lock();
    Ref<NSString> notifyingKey = m_notifyingKey;
    if (observedKey)
        willChangeValueForKey(observedKey.get());
    if (container && notifyingKey)
        container->willChangeValueForKey(notifyingKey.get());
    change();
    if (container && notifyingKey)
        container->didChangeValueForKey(notifyingKey.get());
    if (observedKey)
        didChangeValueForKey(observedKey.get());
}

void HVNotifyingMutableDictionary::setObject(NSObject* object, NSObject* key)
{
    notifyAround(key, [&] { NSMutableDictionary::setObject(object, key); });
}

void HVNotifyingMutableDictionary::removeObjectForKey(const NSObject* key)
{
    notifyAround(key, [&] { NSMutableDictionary::removeObjectForKey(key); });
}
