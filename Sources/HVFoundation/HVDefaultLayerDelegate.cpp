#include <HVFoundation/HVDefaultLayerDelegate.h>

#include <Foundation/NSNull.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVDefaultLayerDelegate)

HVDefaultLayerDelegate* HVDefaultLayerDelegate::sharedDelegate()
{
    static HVDefaultLayerDelegate* const delegate = make<HVDefaultLayerDelegate>().leakRef();
    return delegate;
}

Ref<NSObject> HVDefaultLayerDelegate::actionForLayer(CALayer*, NSString*)
{
    return Ref<NSObject>(NSNull::null());
}
