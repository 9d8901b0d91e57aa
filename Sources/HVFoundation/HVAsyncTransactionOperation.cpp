// HVAsyncTransactionOperation.cpp: an operation's value and its one-time
// completion.
#include <HVFoundation/HVAsyncTransactionOperation.h>

#include <HVBase/HVAssert.h>

#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVAsyncTransactionOperation)

HVAsyncTransactionOperation::HVAsyncTransactionOperation(HVAsyncTransactionOperationCompletionBlock operationCompletionBlock)
    : m_operationCompletionBlock(std::move(operationCompletionBlock))
{
}

HVAsyncTransactionOperation::~HVAsyncTransactionOperation()
{
    HVAssert(!m_operationCompletionBlock, "Should have been called and released before -dealloc");
}

void HVAsyncTransactionOperation::callAndReleaseCompletionBlock(bool canceled)
{
    if (!m_operationCompletionBlock)
        return;
    // Dropped before the call returns to the caller, as the block may hold
    // the last references to what it completes.
    HVAsyncTransactionOperationCompletionBlock block = std::move(m_operationCompletionBlock);
    m_operationCompletionBlock = nullptr;
    block(value().get(), canceled);
}

Ref<NSObject> HVAsyncTransactionOperation::value() const
{
    Locker locker { m_valueLock };
    return m_value;
}

void HVAsyncTransactionOperation::setValue(NSObject* value)
{
    Ref<NSObject> old;
    Locker locker { m_valueLock };
    old = std::exchange(m_value, Ref<NSObject>(value));
}
