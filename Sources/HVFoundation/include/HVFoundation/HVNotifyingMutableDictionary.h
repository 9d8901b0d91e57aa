// HVNotifyingMutableDictionary.h: a mutable dictionary that, around every
// change, sends key-value change notices for the changed key on itself and
// for `notifyingKey` on a container object.
//
// Reads are the dictionary's own. The notices go out for changes made
// through this class's setObject and removeObjectForKey (the platform
// dictionary's primitives are not virtual here). No lock: one thread at a
// time.
#pragma once

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <ObjC/Weak.h>

class HVNotifyingMutableDictionary : public NSMutableDictionary {
    OBJC_CLASS(HVNotifyingMutableDictionary, NSMutableDictionary)
public:
    HVNotifyingMutableDictionary() = default;
    static Ref<HVNotifyingMutableDictionary> dictionaryWithCapacity(NSUInteger capacity);

    void setObject(NSObject* object, NSObject* key);
    void removeObjectForKey(const NSObject* key);

    // Weak.
    Ref<NSObject> container() const { return m_container.lock(); }
    void setContainer(NSObject* container) { m_container = container; }
    NSString* notifyingKey() const { return m_notifyingKey.get(); }
    void setNotifyingKey(NSString* key) { m_notifyingKey = key; }

private:
    template <class Change>
    void notifyAround(const NSObject* key, const Change& change);

    Weak<NSObject> m_container;
    Ref<NSString> m_notifyingKey;
};
