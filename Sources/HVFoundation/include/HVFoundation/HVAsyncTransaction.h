// HVAsyncTransaction.h: a set of operations that run on queues and whose
// results are delivered together, on one callback queue, once the
// transaction is committed and every operation has finished.
//
// Operations start as soon as they are added. Adding, commit and cancel
// happen on the main thread (each asserts it). Operation blocks run on the
// queues given and touch only what they captured; they may read the state.
// Delivery calls each operation's completion in the order of adding, then
// the transaction's completion block, on the callback queue.
//
//   Open --commit--> Committed --cancel--> Canceled (--cancel--> Canceled)
//
// A transaction must be committed before it goes away.
#pragma once

#include <HVFoundation/HVAsyncTransactionOperation.h>

#include <dispatch/object.h>

#include <atomic>
#include <vector>

class HVAsyncTransaction;
class dispatch_queue_s;

using HVAsyncTransactionState = NSUInteger;
inline constexpr HVAsyncTransactionState HVAsyncTransactionStateOpen = 0;
inline constexpr HVAsyncTransactionState HVAsyncTransactionStateCommitted = 1;
inline constexpr HVAsyncTransactionState HVAsyncTransactionStateCanceled = 2;

// An operation: answers its value (or nil).
using HVAsyncTransactionOperationBlock = std::function<Ref<NSObject>()>;
// An operation that finishes later: calls `finished` exactly once, on any
// thread, with its value.
using HVAsyncTransactionAsyncOperationBlock = std::function<void(std::function<void(NSObject* value)> finished)>;
// (transaction, canceled).
using HVAsyncTransactionCompletionBlock = std::function<void(HVAsyncTransaction* transaction, bool canceled)>;

class HVAsyncTransaction : public NSObject {
    OBJC_CLASS(HVAsyncTransaction, NSObject)
public:
    // A nil queue means the main queue.
    explicit HVAsyncTransaction(dispatch_queue_s* callbackQueue = nullptr, HVAsyncTransactionCompletionBlock completionBlock = nullptr);
    // Asserts when still Open.
    ~HVAsyncTransaction() override;

    // Appends an operation and starts its block on the queue at once. The
    // block is skipped when the transaction is canceled before it starts.
    void addOperationWithBlock(HVAsyncTransactionOperationBlock block, dispatch_queue_s* queue, HVAsyncTransactionOperationCompletionBlock completion);
    // As above for an operation that reports its value later; delivery waits
    // for that report.
    void addAsyncOperationWithBlock(HVAsyncTransactionAsyncOperationBlock block, dispatch_queue_s* queue, HVAsyncTransactionOperationCompletionBlock completion);
    // A completion called at delivery in its place among the operations'
    // ones, with (this transaction, canceled); the transaction is not kept
    // alive for it.
    void addCompletionBlock(HVAsyncTransactionCompletionBlock completion);

    // Closes the transaction. Without operations the completion block runs
    // at once, on this thread, with canceled = NO.
    void commit();
    // Marks a committed transaction canceled: operations not yet started
    // skip their blocks and every completion receives canceled = YES.
    void cancel();

    dispatch_queue_s* callbackQueue() const { return m_callbackQueue.get(); }
    const HVAsyncTransactionCompletionBlock& completionBlock() const { return m_completionBlock; }
    // Any thread.
    HVAsyncTransactionState state() const { return m_state.load(); }

private:
    Ref<HVAsyncTransactionOperation> appendOperation(HVAsyncTransactionOperationCompletionBlock completion);

    Ref<dispatch_queue_s> m_callbackQueue;
    HVAsyncTransactionCompletionBlock m_completionBlock;
    std::atomic<HVAsyncTransactionState> m_state { HVAsyncTransactionStateOpen };
    std::vector<Ref<HVAsyncTransactionOperation>> m_operations;
    Ref<dispatch_group_s> m_group; // made on the first add
};
