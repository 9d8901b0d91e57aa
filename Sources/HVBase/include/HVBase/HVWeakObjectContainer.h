// HVWeakObjectContainer.h: a box with one weak slot, and weakly held
// associated objects built on it.
#pragma once

#include <ObjC/NSObject.h>

class HVWeakObjectContainer : public NSObject {
    OBJC_CLASS(HVWeakObjectContainer, NSObject)
public:
    HVWeakObjectContainer();
    ~HVWeakObjectContainer() override;

    static Ref<HVWeakObjectContainer> weakObjectContainerWithObject(NSObject* object);

    // Nil once the object has gone. Not atomic: set it on one thread.
    Ref<NSObject> object() const { return m_object.lock(); }
    void setObject(NSObject* object) { m_object = object; }

private:
    Weak<NSObject> m_object;
};

// Associates `value` with `object` under `key` without retaining it (a
// container, retained atomically); a later call with the key replaces it.
void HVSetWeakAssociatedObject(const NSObject* object, const void* key, NSObject* value);
// The value associated under `key`, or nil when there is none or it went.
Ref<NSObject> HVWeakAssociatedObject(const NSObject* object, const void* key);
