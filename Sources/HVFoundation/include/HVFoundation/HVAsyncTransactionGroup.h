// HVAsyncTransactionGroup.h: the main thread's list of transaction
// containers whose open transactions are committed together at the end of
// each pass of the main run loop.
//
// Main thread only. The main group is made on first use and lives for the
// process; its run-loop observer runs before the loop waits and when a run
// exits, after the layer transaction's commit (so the drawing that commit
// starts joins the same pass).
#pragma once

#include <ObjC/NSObject.h>

class CALayer;
class NSHashTable;

class HVAsyncTransactionGroup : public NSObject {
    OBJC_CLASS(HVAsyncTransactionGroup, NSObject)
public:
    HVAsyncTransactionGroup();

    // The shared group; the first call makes it and registers it with
    // registerTransactionGroupAsMainRunloopObserver.
    static HVAsyncTransactionGroup* mainTransactionGroup();
    // Installs a repeating observer on the main run loop (common modes) that
    // commits the group. Asserts on a second registration.
    static void registerTransactionGroupAsMainRunloopObserver(HVAsyncTransactionGroup* group);

    // Held strongly until the next commit; a layer added twice is kept once.
    void addTransactionContainer(CALayer* containerLayer);
    // Commits and clears the current transaction of every container added
    // since the last commit.
    void commit();

private:
    Ref<NSHashTable> m_containerLayers;
};
