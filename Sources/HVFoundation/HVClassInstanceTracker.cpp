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
#include <ObjC/Runtime.h>

#include <atomic>
#include <thread>

OBJC_REGISTER_CLASS(HVClassInstanceTracker)

namespace {

std::atomic_flag trackerLock = ATOMIC_FLAG_INIT;
// Class -> NSPointerArray of its live instances, made on first
// registration; guarded by trackerLock.
NSMapTable* classTable;

class TrackerLocker {
public:
    TrackerLocker()
    {
        while (trackerLock.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~TrackerLocker() { trackerLock.clear(std::memory_order_release); }
    TrackerLocker(const TrackerLocker&) = delete;
    TrackerLocker& operator=(const TrackerLocker&) = delete;
};

// Under the lock.
Ref<NSPointerArray> listForClass(Class cls)
{
    return classTable ? cast<NSPointerArray>(hv::objectForPointerKey(classTable, cls)) : nullptr;
}

}

void HVClassInstanceTracker::registerClass(Class cls)
{
    if (!cls)
        return;
    TrackerLocker locker;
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
            TrackerLocker locker;
            listForClass(cls)->addPointer(object.get());
        }
        return object;
    });
    swizzler->addInstanceSwizzle(cls, SELECTOR(dealloc), [cls, swizzler](NSObject* self, NSObject*, NSObject*) -> Ref<NSObject> {
        {
            TrackerLocker locker;
            Ref<NSPointerArray> list = listForClass(cls);
            for (NSUInteger index = list->count(); index-- > 0;) {
                auto* instance = static_cast<NSObject*>(list->pointerAtIndex(index));
                if (instance == self || (instance && instance->isEqual(self)))
                    list->removePointerAtIndex(index);
            }
        }
        return objc_msgSend(self, swizzler->mangledSelectorForSwizzledInstance(cls, SELECTOR(dealloc)));
    });
}

Ref<NSPointerArray> HVClassInstanceTracker::instancesOfClass(Class cls)
{
    TrackerLocker locker;
    Ref<NSPointerArray> list = listForClass(cls);
    if (!list)
        return nullptr;
    Ref<NSPointerArray> copy = hv::newArrayWithCapacity(list->count(), false);
    for (NSUInteger index = 0; index < list->count(); ++index)
        copy->addPointer(list->pointerAtIndex(index));
    return copy;
}
