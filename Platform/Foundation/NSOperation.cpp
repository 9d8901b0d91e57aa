// NSOperation.cpp
#include <Foundation/NSOperation.h>

#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(NSOperation)
OBJC_REGISTER_CLASS(NSBlockOperation)

NSOperation::NSOperation() = default;
NSOperation::~NSOperation() = default;

void NSOperation::start()
{
    {
        Locker locker { m_lock };
        if (m_finished.load(std::memory_order_relaxed) || m_executing.load(std::memory_order_relaxed))
            NSException::raise(NSInvalidArgumentException, "*** -[%s start]: receiver is already %s", class_getName(getClass()), m_finished.load() ? "finished" : "executing");
        m_executing.store(true, std::memory_order_release);
    }
    Ref<NSOperation> protectedThis(this);
    auto finish = [&] {
        std::function<void()> completion;
        {
            Locker locker { m_lock };
            m_executing.store(false, std::memory_order_release);
            m_finished.store(true, std::memory_order_release);
            completion = std::move(m_completionBlock);
            m_completionBlock = nullptr;
        }
        m_finishedCondition.notifyAll();
        if (completion)
            completion();
    };
    if (!isCancelled()) {
        try {
            main();
        } catch (...) {
            finish();
            throw;
        }
    }
    finish();
}

void NSOperation::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
}

void NSOperation::waitUntilFinished()
{
    Locker locker { m_lock };
    m_finishedCondition.wait(m_lock, [&] { return m_finished.load(std::memory_order_acquire); });
}

std::function<void()> NSOperation::completionBlock() const
{
    Locker locker { m_lock };
    return m_completionBlock;
}

void NSOperation::setCompletionBlock(std::function<void()> block)
{
    Locker locker { m_lock };
    m_completionBlock = std::move(block);
}

bool NSOperation::markEnqueued()
{
    Locker locker { m_lock };
    if (m_enqueued || m_executing.load() || m_finished.load())
        return false;
    m_enqueued = true;
    return true;
}

NSBlockOperation::~NSBlockOperation() = default;

Ref<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block)
{
    Ref<NSBlockOperation> operation = make<NSBlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block)
{
    if (isExecuting() || isFinished())
        NSException::raise(NSInvalidArgumentException, "*** -[NSBlockOperation addExecutionBlock:]: blocks cannot be added after the operation has started executing or finished");
    if (!block)
        NSException::raise(NSInvalidArgumentException, "*** -[NSBlockOperation addExecutionBlock:]: block is nil");
    Locker locker { m_blocksLock };
    m_blocks.push_back(std::move(block));
}

std::vector<std::function<void()>> NSBlockOperation::executionBlocks() const
{
    Locker locker { m_blocksLock };
    return m_blocks;
}

void NSBlockOperation::main()
{
    for (const auto& block : executionBlocks())
        block();
}
