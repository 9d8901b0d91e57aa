// HVAsyncTransactionGroup.cpp: container commits at the end of each pass of
// the main run loop.
#include <HVFoundation/HVAsyncTransactionGroup.h>

#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>
#include <HVFoundation/HVAsyncTransaction.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSHashTable.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CALayer.h>

#include <cstdint>
#include <limits>
#include <vector>

OBJC_REGISTER_CLASS(HVAsyncTransactionGroup)

// After every other observer of the pass, the layer transaction's commit
// (which starts the drawing) included.
constexpr CFIndex kCommitObserverOrder = std::numeric_limits<int32_t>::max();

// The run loop owns the observer; this only remembers that there is one.
static CFRunLoopObserverRef s_mainRunLoopObserver = nullptr;

HVAsyncTransactionGroup::HVAsyncTransactionGroup()
    : m_containerLayers(hv::newSetWithOptions(kHVMutableSetObjectPointerPersonality, 0))
{
}

HVAsyncTransactionGroup* HVAsyncTransactionGroup::mainTransactionGroup()
{
    HVAssertMainThread();
    // Never released.
    static HVAsyncTransactionGroup* const group = [] {
        Ref<HVAsyncTransactionGroup> made = make<HVAsyncTransactionGroup>();
        registerTransactionGroupAsMainRunloopObserver(made.get());
        return made.leakRef();
    }();
    return group;
}

void HVAsyncTransactionGroup::registerTransactionGroupAsMainRunloopObserver(HVAsyncTransactionGroup* group)
{
    HVAssertMainThread();
    HVAssert(!s_mainRunLoopObserver, "A HVAsyncTransactionGroup should not be registered on the main runloop twice");
    // The observer holds the group for as long as it lives.
    Ref<CFRunLoopObserver> observer = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, kCommitObserverOrder,
        [group = Ref<HVAsyncTransactionGroup>(group)](CFRunLoopObserverRef, CFRunLoopActivity) {
            HVCAssertMainThread();
            group->commit();
        });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), observer.get(), kCFRunLoopCommonModes);
    s_mainRunLoopObserver = observer.get();
}

void HVAsyncTransactionGroup::addTransactionContainer(CALayer* containerLayer)
{
    HVAssertMainThread();
    HVAssertWithConditionText(containerLayer, "(containerLayer != ((void*)0))");
    if (containerLayer)
        m_containerLayers->addObject(containerLayer);
}

void HVAsyncTransactionGroup::commit()
{
    HVAssertMainThread();
    if (!m_containerLayers->count())
        return;
    std::vector<Ref<CALayer>> containers;
    for (NSObject* layer : *m_containerLayers)
        containers.emplace_back(cast<CALayer>(layer));
    m_containerLayers->removeAllObjects();
    for (const auto& container : containers) {
        Ref<HVAsyncTransaction> transaction = hv::hv_currentAsyncLayerTransaction(container.get());
        hv::hv_setCurrentAsyncLayerTransaction(container.get(), nullptr);
        if (transaction)
            transaction->commit();
    }
}
