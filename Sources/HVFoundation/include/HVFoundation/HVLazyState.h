// HVLazyState.h: costly state prepared once per object, on a serial queue of
// its own, for callers that wait for it or are told when it is ready.
//
// The record is made under the object's monitor lock and kept with the
// object as an associated object for its lifetime. Any thread, except that
// HVWaitForLazyState must not run on the record's own queue.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <functional>

class HVLazyInitializing {
    OBJC_PROTOCOL(HVLazyInitializing)
public:
    virtual ~HVLazyInitializing() = default;
    // Called once per object, on its lazy state's serial queue.
    virtual Ref<NSObject> prepareLazyState() = 0;
};

class HVLazyState : public NSObject {
    OBJC_CLASS(HVLazyState, NSObject)
public:
    HVLazyState();

    bool initialized() const { return m_initialized.load(std::memory_order_seq_cst); }
    void setInitialized(bool initialized) { m_initialized.store(initialized, std::memory_order_seq_cst); }
    NSObject* lazyState() const { return m_lazyState.get(); }

private:
    friend Ref<HVLazyState> HVStartLazyStatePreparation(const Id<HVLazyInitializing>& object);
    friend Ref<NSObject> HVWaitForLazyState(const Id<HVLazyInitializing>& object);
    friend void HVNotifyWhenLazyStateReady(const Id<HVLazyInitializing>& object, dispatch_queue_s* queue, const std::function<void(NSObject* state)>& block);

    dispatch_group_t m_group;
    dispatch_queue_t m_serialQueue;
    std::atomic<bool> m_initialized { false };
    Ref<NSObject> m_lazyState;
};

// The object's record, made on first use; starts the preparation unless it
// has finished.
Ref<HVLazyState> HVStartLazyStatePreparation(const Id<HVLazyInitializing>& object);
// Starts the preparation if needed and blocks until it has finished.
Ref<NSObject> HVWaitForLazyState(const Id<HVLazyInitializing>& object);
// Starts the preparation if needed and calls a non-nil block on the queue
// with the prepared state once it is ready (asynchronously in every case).
void HVNotifyWhenLazyStateReady(const Id<HVLazyInitializing>& object, dispatch_queue_s* queue, const std::function<void(NSObject* state)>& block);
// Whether the object has a record yet (not whether its state is ready).
bool HVHasLazyState(const Id<HVLazyInitializing>& object);
