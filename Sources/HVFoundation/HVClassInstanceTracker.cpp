// HVClassInstanceTracker.cpp
#include <HVFoundation/HVClassInstanceTracker.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVSwizzler.h>
#include <HVBase/NSArray+HVFoundation.h>
#include <HVBase/NSDictionary+HVFoundation.h>

#include <Foundation/NSMapTable.h>
#include <Foundation/NSPointerArray.h>
#include <Foundation/NSString.h>
#include <Foundation/NSObjCRuntime.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>

#include <type_traits>

OBJC_REGISTER_CLASS(HVClassInstanceTracker)

namespace {

// Taken briefly by the hooked alloc and dealloc on any thread. Constant
// initialised and trivially destroyed, so it serves instances made and
// destroyed at any time of the process's life.
constinit Lock trackerLock;
static_assert(std::is_trivially_destructible_v<Lock>);
// Class -> NSPointerArray of its live instances, made on first registration.
NSMapTable* classTable GUARDED_BY(trackerLock);

Ref<NSPointerArray> listForClass(Class cls) REQUIRES(trackerLock)
{
    return classTable ? cast<NSPointerArray>(hv::objectForPointerKey(classTable, cls)) : nullptr;
}

}

void HVClassInstanceTracker::registerClass(Class cls)
{
    if (!cls)
        return;
    Locker locker { trackerLock };
    if (!classTable)
        classTable = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryObjectPointerPersonality | kHVMutableDictionaryUnsafeUnretained, 5).leakRef();
    Ref<NSPointerArray> registered = listForClass(cls);
    HVAssert(!registered, "class %@ already registered", NSStringFromClass(cls).get());
    if (registered)
        return;
    hv::setObjectForPointerKey(classTable, hv::newArrayWithCapacity(0, false).get(), cls);

    HVSwizzler* swizzler = HVSwizzler::sharedInstance();
    swizzler->addClassSwizzle(cls, SELECTOR(alloc), [cls, swizzler](Class self, NSObject*, NSObject*) -> Ref<NSObject> {
        Ref<NSObject> object = objc_msgSendClass(self, swizzler->mangledSelectorForSwizzledClass(cls, SELECTOR(alloc)));
        if (object) {
            Locker locker { trackerLock };
            listForClass(cls)->addPointer(object.get());
        }
        return object;
    });
    swizzler->addInstanceSwizzle(cls, SELECTOR(dealloc), [cls, swizzler](NSObject* self, NSObject*, NSObject*) -> Ref<NSObject> {
        {
            Locker locker { trackerLock };
            Ref<NSPointerArray> list = listForClass(cls);
            // The list's own equality: identity, then isEqual.
            Ref<NSPointerFunctions> functions = list->pointerFunctions();
            for (NSUInteger index = list->count(); index-- > 0;) {
                if (functions->isEqualFunction(list->pointerAtIndex(index), self))
                    list->removePointerAtIndex(index);
            }
        }
        return objc_msgSend(self, swizzler->mangledSelectorForSwizzledInstance(cls, SELECTOR(dealloc)));
    });
}

Ref<NSPointerArray> HVClassInstanceTracker::instancesOfClass(Class cls)
{
    Locker locker { trackerLock };
    Ref<NSPointerArray> list = listForClass(cls);
    if (!list)
        return nullptr;
    Ref<NSPointerArray> copy = hv::newArrayWithCapacity(list->count(), false);
    for (NSUInteger index = 0; index < list->count(); ++index)
        copy->addPointer(list->pointerAtIndex(index));
    return copy;
}
