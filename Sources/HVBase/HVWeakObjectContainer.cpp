// HVWeakObjectContainer.cpp: a box with one weak slot.
#include <HVBase/HVWeakObjectContainer.h>

#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVWeakObjectContainer)

HVWeakObjectContainer::HVWeakObjectContainer() = default;

HVWeakObjectContainer::~HVWeakObjectContainer() = default;

Ref<HVWeakObjectContainer> HVWeakObjectContainer::weakObjectContainerWithObject(NSObject* object)
{
    Ref<HVWeakObjectContainer> container = make<HVWeakObjectContainer>();
    container->setObject(object);
    return container;
}

void HVSetWeakAssociatedObject(const NSObject* object, const void* key, NSObject* value)
{
    objc_setAssociatedObject(object, key, HVWeakObjectContainer::weakObjectContainerWithObject(value), OBJC_ASSOCIATION_RETAIN);
}

Ref<NSObject> HVWeakAssociatedObject(const NSObject* object, const void* key)
{
    auto* container = dyn_cast<HVWeakObjectContainer>(objc_getAssociatedObject(object, key).get());
    return container ? container->object() : nullptr;
}
