// HVAsyncTransactionContainer.h: the protocol of transaction containers.
//
// A layer marked as a container (hv_setAsyncTransactionContainer) owns an
// open transaction into which the asynchronous layers below it put their
// drawing, so the whole subtree shows its new contents at once. The
// container functions themselves are categories on CALayer and UIView
// (CALayer+HVAsyncTransactionContainer.h, UIView+HVAsyncTransactionContainer.h).
//
// The methods here are optional hooks with empty defaults:
// - a layer's delegate (a view) that adopts the protocol hears
//   hv_asyncTransactionContainerStateDidChange of its layer;
// - a layer class that adopts it hears when its container transactions
//   begin and complete.
#pragma once

#include <ObjC/NSObject.h>

class HVAsyncTransaction;

using HVAsyncTransactionContainerState = NSUInteger;
// No transaction of the container is waiting for delivery.
inline constexpr HVAsyncTransactionContainerState HVAsyncTransactionContainerStateNone = 0;
// At least one is.
inline constexpr HVAsyncTransactionContainerState HVAsyncTransactionContainerStatePending = 1;

class HVAsyncTransactionContainer {
    OBJC_PROTOCOL(HVAsyncTransactionContainer)
public:
    virtual ~HVAsyncTransactionContainer() = default;
    // The container's state went from None to Pending or back (main thread).
    virtual void hv_asyncTransactionContainerStateDidChange() { }
    // A new transaction became the container's current one.
    virtual void hv_asyncTransactionContainerWillBeginTransaction(HVAsyncTransaction* transaction) { }
    // One of the container's transactions was delivered.
    virtual void hv_asyncTransactionContainerDidCompleteTransaction(HVAsyncTransaction* transaction) { }
};
