// NSOperationQueue.cpp
#include <Foundation/NSOperationQueue.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <dispatch/dispatch.h>

#include <cassert>

OBJC_REGISTER_CLASS(NSOperationQueue)

namespace {
thread_local NSOperationQueue* currentOperationQueue = nullptr;
}

NSOperationQueue::NSOperationQueue() = default;

NSOperationQueue::NSOperationQueue(MainQueueTag)
    : m_maxConcurrentOperationCount(1)
    , m_isMainQueue(true)
{
    m_name = NSSTR("NSOperationQueue Main Queue");
}

NSOperationQueue::~NSOperationQueue() = default;

NSOperationQueue* NSOperationQueue::mainQueue()
{
    static NSOperationQueue* const queue = new NSOperationQueue(MainQueueTag {});
    return queue;
}

NSOperationQueue* NSOperationQueue::currentQueue()
{
    if (currentOperationQueue)
        return currentOperationQueue;
    return pthread_main_np() ? mainQueue() : nullptr;
}

void NSOperationQueue::addOperation(NSOperation* operation)
{
    if (!operation)
        NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is nil");
    if (!operation->markEnqueued()) {
        if (operation->isFinished())
            NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is finished and cannot be enqueued");
        if (operation->isExecuting())
            NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is executing and cannot be enqueued");
        NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is already enqueued on a queue");
    }
    std::vector<Ref<NSOperation>> toStart;
    {
        Locker locker { m_lock };
        m_operations.emplace_back(operation);
        m_pending.emplace_back(operation);
        startOperationsLocked(toStart);
    }
    submit(std::move(toStart));
}

void NSOperationQueue::addOperations(const NSArray* operations, bool waitUntilFinished)
{
    if (!operations)
        return;
    std::vector<Ref<NSOperation>> added;
    for (NSObject* object : *operations) {
        auto* operation = dyn_cast<NSOperation>(object);
        if (!operation)
            NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperations:waitUntilFinished:]: %@ is not an NSOperation", object);
        addOperation(operation);
        added.emplace_back(operation);
    }
    if (waitUntilFinished) {
        for (NSOperation* operation : added)
            operation->waitUntilFinished();
    }
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::startOperationsLocked(std::vector<Ref<NSOperation>>& toStart)
{
    while (!m_pending.empty() && (m_maxConcurrentOperationCount < 0 || m_running < m_maxConcurrentOperationCount)) {
        toStart.push_back(std::move(m_pending.front()));
        m_pending.pop_front();
        ++m_running;
    }
}

void NSOperationQueue::submit(std::vector<Ref<NSOperation>> operations)
{
    if (operations.empty())
        return;
    dispatch_queue_t target = m_isMainQueue ? dispatch_get_main_queue() : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    for (Ref<NSOperation>& operation : operations) {
        dispatch_async(target, [queue = Ref<NSOperationQueue>(this), operation = std::move(operation)] {
            queue->run(operation);
        });
    }
}

void NSOperationQueue::run(NSOperation* operation)
{
    NSOperationQueue* previous = currentOperationQueue;
    currentOperationQueue = this;
    struct Finish {
        NSOperationQueue* queue;
        NSOperation* operation;
        NSOperationQueue* previous;
        ~Finish()
        {
            currentOperationQueue = previous;
            std::vector<Ref<NSOperation>> toStart;
            {
                Locker locker { queue->m_lock };
                --queue->m_running;
                std::erase_if(queue->m_operations, [&](const Ref<NSOperation>& candidate) { return candidate.get() == operation; });
                queue->startOperationsLocked(toStart);
            }
            queue->m_emptyCondition.notifyAll();
            queue->submit(std::move(toStart));
        }
    } finish { this, operation, previous };
    if (!operation->isFinished() && !operation->isExecuting())
        operation->start();
}

Ref<NSArray> NSOperationQueue::operations() const
{
    Locker locker { m_lock };
    std::vector<Ref<NSObject>> objects(m_operations.begin(), m_operations.end());
    return make<NSArray>(std::move(objects));
}

NSUInteger NSOperationQueue::operationCount() const
{
    Locker locker { m_lock };
    return static_cast<NSUInteger>(m_operations.size());
}

NSInteger NSOperationQueue::maxConcurrentOperationCount() const
{
    Locker locker { m_lock };
    return m_maxConcurrentOperationCount;
}

void NSOperationQueue::setMaxConcurrentOperationCount(NSInteger count)
{
    if (count < -1)
        NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue setMaxConcurrentOperationCount:]: count (%ld) cannot be negative", count);
    std::vector<Ref<NSOperation>> toStart;
    {
        Locker locker { m_lock };
        if (m_isMainQueue)
            return;
        m_maxConcurrentOperationCount = count;
        startOperationsLocked(toStart);
    }
    submit(std::move(toStart));
}

Ref<NSString> NSOperationQueue::name() const
{
    Locker locker { m_lock };
    if (!m_name)
        return NSString::stringWithFormat("NSOperationQueue %p", this);
    return m_name;
}

void NSOperationQueue::setName(NSString* name)
{
    Locker locker { m_lock };
    m_name = name ? name->copy() : nullptr;
}

void NSOperationQueue::cancelAllOperations()
{
    std::vector<Ref<NSOperation>> operations;
    {
        Locker locker { m_lock };
        operations = m_operations;
    }
    for (NSOperation* operation : operations)
        operation->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    assert(!(m_isMainQueue && pthread_main_np()) && "waiting on the main thread for the main queue never returns");
    Locker locker { m_lock };
    m_emptyCondition.wait(m_lock, [&]() REQUIRES(m_lock) { return m_operations.empty(); });
}
