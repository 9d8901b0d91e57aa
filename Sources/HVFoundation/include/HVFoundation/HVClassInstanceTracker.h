// HVClassInstanceTracker.h: lists the live instances of chosen classes, by
// hooking their `alloc` and `dealloc` through the shared swizzler. A
// debugging aid: only instances made through `alloc` (Class::createInstance,
// objc_msgSendClass) are listed, not those made with make<T>(). Any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSPointerArray;

class HVClassInstanceTracker : public NSObject {
    OBJC_CLASS(HVClassInstanceTracker, NSObject)
public:
    HVClassInstanceTracker() = delete;

    // Starts listing the class's instances; a class registered already is
    // reported (non-fatal assertion) and left as it is.
    static void registerClass(Class cls);
    // A copy of the class's list, which does not keep the instances alive;
    // nil for a class never registered.
    static Ref<NSPointerArray> instancesOfClass(Class cls);
};
