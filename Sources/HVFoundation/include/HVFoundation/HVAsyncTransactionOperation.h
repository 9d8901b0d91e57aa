// HVAsyncTransactionOperation.h: one operation of an HVAsyncTransaction: its
// result and the completion that receives it at delivery.
//
// The value is set on the operation's queue and read on the callback queue,
// so its accessors take a lock; the completion block belongs to the
// transaction's main-thread and callback-queue code.
#pragma once

#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>

#include <functional>

// (value, canceled): called once, at delivery.
using HVAsyncTransactionOperationCompletionBlock = std::function<void(NSObject* value, bool canceled)>;

class HVAsyncTransactionOperation : public NSObject {
    OBJC_CLASS(HVAsyncTransactionOperation, NSObject)
public:
    explicit HVAsyncTransactionOperation(HVAsyncTransactionOperationCompletionBlock operationCompletionBlock);
    // Asserts when the completion block was never called.
    ~HVAsyncTransactionOperation() override;

    // Calls the block with (value, canceled) and drops it; does nothing once
    // it has been called.
    void callAndReleaseCompletionBlock(bool canceled);

    const HVAsyncTransactionOperationCompletionBlock& operationCompletionBlock() const { return m_operationCompletionBlock; }
    void setOperationCompletionBlock(HVAsyncTransactionOperationCompletionBlock block) { m_operationCompletionBlock = std::move(block); }

    // Any thread.
    Ref<NSObject> value() const EXCLUDES(m_valueLock);
    void setValue(NSObject* value) EXCLUDES(m_valueLock);

private:
    HVAsyncTransactionOperationCompletionBlock m_operationCompletionBlock;
    mutable Lock m_valueLock;
    Ref<NSObject> m_value GUARDED_BY(m_valueLock);
};
