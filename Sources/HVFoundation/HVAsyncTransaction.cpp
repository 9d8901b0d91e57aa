// HVAsyncTransaction.cpp: operations on queues, delivered together after
// commit.
#include <HVFoundation/HVAsyncTransaction.h>

#include <HVBase/HVAssert.h>

#include <ObjC/Runtime.h>
#include <dispatch/group.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVAsyncTransaction)

template <class Block>
static void dropReferences(Ref<HVAsyncTransaction>& transaction, Ref<HVAsyncTransactionOperation>& operation, Block& block)
{
    block = nullptr;
    operation = nullptr;
    transaction = nullptr;
}

HVAsyncTransaction::HVAsyncTransaction(dispatch_queue_s* callbackQueue, HVAsyncTransactionCompletionBlock completionBlock)
    : m_callbackQueue(callbackQueue ? Ref<dispatch_queue_s>(callbackQueue) : dispatch_get_main_queue())
    , m_completionBlock(std::move(completionBlock))
{
}

HVAsyncTransaction::~HVAsyncTransaction()
{
    HVAssert(m_state.load() != HVAsyncTransactionStateOpen, "Uncommitted HVAsyncTransactions are not allowed");
}

Ref<HVAsyncTransactionOperation> HVAsyncTransaction::appendOperation(HVAsyncTransactionOperationCompletionBlock completion)
{
    HVAssertMainThread();
    HVAssert(m_state.load() == HVAsyncTransactionStateOpen, "You can only add operations to open transactions");
    if (!m_group)
        m_group = dispatch_group_create();
    auto operation = make<HVAsyncTransactionOperation>(std::move(completion));
    m_operations.push_back(operation);
    return operation;
}

void HVAsyncTransaction::addOperationWithBlock(HVAsyncTransactionOperationBlock block, dispatch_queue_s* queue, HVAsyncTransactionOperationCompletionBlock completion)
{
    Ref<HVAsyncTransactionOperation> operation = appendOperation(std::move(completion));
    dispatch_group_async(m_group.get(), queue, [protectedThis = Ref(this), operation, block = std::move(block)]() mutable {
        if (protectedThis->state() != HVAsyncTransactionStateCanceled) {
            Ref<NSObject> value = block ? block() : nullptr;
            operation->setValue(value.get());
        }
        // Let go before the group hears of the end, so that the last
        // references (and what the blocks hold) go on the callback queue.
        dropReferences(protectedThis, operation, block);
    });
}

void HVAsyncTransaction::addAsyncOperationWithBlock(HVAsyncTransactionAsyncOperationBlock block, dispatch_queue_s* queue, HVAsyncTransactionOperationCompletionBlock completion)
{
    Ref<HVAsyncTransactionOperation> operation = appendOperation(std::move(completion));
    Ref<dispatch_group_s> group = m_group;
    dispatch_group_async(group.get(), queue, [protectedThis = Ref(this), operation, group, block = std::move(block)]() mutable {
        if (protectedThis->state() != HVAsyncTransactionStateCanceled) {
            dispatch_group_enter(group.get());
            block([operation, group](NSObject* value) {
                operation->setValue(value);
                dispatch_group_leave(group.get());
            });
        }
        dropReferences(protectedThis, operation, block);
    });
}

void HVAsyncTransaction::addCompletionBlock(HVAsyncTransactionCompletionBlock completion)
{
    addOperationWithBlock([]() -> Ref<NSObject> { return nullptr; }, m_callbackQueue.get(),
        [weakThis = Weak<HVAsyncTransaction>(this), completion = std::move(completion)](NSObject*, bool canceled) {
            Ref<HVAsyncTransaction> transaction = weakThis.lock();
            if (completion)
                completion(transaction.get(), canceled);
        });
}

void HVAsyncTransaction::commit()
{
    HVAssertMainThread();
    HVAssert(m_state.load() == HVAsyncTransactionStateOpen, "You cannot double-commit a transaction");
    m_state = HVAsyncTransactionStateCommitted;

    if (m_operations.empty()) {
        if (m_completionBlock)
            m_completionBlock(this, false);
        return;
    }
    HVAssert(m_group, "If there are operations, dispatch group should have been created");
    if (!m_group)
        return;
    dispatch_group_notify(m_group.get(), m_callbackQueue.get(), [protectedThis = Ref(this)] {
        bool canceled = protectedThis->state() == HVAsyncTransactionStateCanceled;
        for (const auto& operation : protectedThis->m_operations)
            operation->callAndReleaseCompletionBlock(canceled);
        if (protectedThis->m_completionBlock)
            protectedThis->m_completionBlock(protectedThis.get(), canceled);
    });
}

void HVAsyncTransaction::cancel()
{
    HVAssertMainThread();
    HVAssert(m_state.load() != HVAsyncTransactionStateOpen, "You can only cancel a committed or already-canceled transaction");
    m_state = HVAsyncTransactionStateCanceled;
}
