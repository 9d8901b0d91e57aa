// Queue.cpp: serial, concurrent, global and main queues.
//
// A serial queue with work puts one "drain" item on its target; whoever runs
// that item runs the serial queue's blocks, so the blocks of queues that
// share a serial target are serialised too. A concurrent queue puts each of
// its blocks on its target as a job, holding back a barrier until the jobs
// before it ended and the jobs after it until it ended. Global queues hand
// their items to the worker pool; the main queue asks the main run loop to
// drain it.
//
// Items are held by value in lists that keep their storage, so a block
// costs no allocation of the queue's own. A drain takes everything posted so
// far in one step under the lock (its batch) and runs it without the lock,
// looking for a suspension between blocks; posting takes the lock once.
#include <dispatch/queue.h>

#include "DispatchInternal.h"
#include "WorkerPool.h"

#include <dispatch/runloop.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

dispatch_object_s::~dispatch_object_s() = default;

namespace dispatch_detail {

// A serial queue yields to its target after this many blocks when other
// work waits there, so that its siblings get their turn.
constexpr int kDrainBudget = 32;

void crash(const char* message)
{
    std::fprintf(stderr, "dispatch: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

void SyncWait::signal(State newState)
{
    Locker locker { lock };
    state = newState;
    changed.notifyAll();
}

void SyncWait::waitFor(State wanted)
{
    Locker locker { lock };
    changed.wait(lock, [&]() REQUIRES(lock) { return state == wanted; });
}

static thread_local Frame* t_topFrame = nullptr;

Frame::Frame(Queue* queue)
    : m_queue(queue)
    , m_previous(t_topFrame)
{
    t_topFrame = this;
}

Frame::~Frame()
{
    t_topFrame = m_previous;
}

Queue* Frame::currentQueue()
{
    if (t_topFrame)
        return t_topFrame->m_queue;
    return pthread_main_np() ? mainQueue() : nullptr;
}

bool Frame::isRunning(const Queue* queue)
{
    // The main thread always holds the main queue: while it does anything
    // else, the main queue cannot be drained.
    if (queue == mainQueue())
        return pthread_main_np();
    for (Frame* frame = t_topFrame; frame; frame = frame->m_previous) {
        if (frame->m_queue == queue)
            return true;
    }
    return false;
}

// A block that throws ends the process, as an uncaught exception on a
// queue does on the platform: a queue's state cannot survive unwinding.
static void runBlock(dispatch_block_t& block)
{
    [&]() noexcept { block(); }();
    block = nullptr;
}

void runItem(WorkItem& item)
{
    switch (item.kind) {
    case WorkItem::Kind::Block:
        runBlock(item.block);
        return;
    case WorkItem::Kind::Drain: {
        Ref<Queue> queue = std::move(item.queue);
        queue->drain();
        return;
    }
    case WorkItem::Kind::ConcurrentJob: {
        Ref<Queue> queue = std::move(item.queue);
        {
            Frame frame(queue.get());
            runBlock(item.block);
        }
        queue->jobFinished(item.isBarrier);
        return;
    }
    }
}

static std::atomic<void (*)()> s_mainWakeupHandler { nullptr };

Queue::Queue(Kind kind, std::string label, int priority)
    : m_kind(kind)
    , m_label(std::move(label))
    , m_priority(priority)
{
}

Queue::~Queue()
{
    for (auto& [key, specific] : m_specifics) {
        if (!specific.destructor)
            continue;
        dispatch_async_f(globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT), specific.context, specific.destructor);
    }
}

Ref<Queue> Queue::target()
{
    Locker locker { m_lock };
    return m_target;
}

void Queue::setTarget(Queue* target)
{
    if (m_kind == Kind::Global || m_kind == Kind::Main)
        return;
    Ref<Queue> newTarget = target ? target : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT);
    Locker locker { m_lock };
    std::swap(m_target, newTarget);
}

Queue* Queue::root()
{
    Ref<Queue> queue = this;
    while (Ref<Queue> next = queue->target())
        queue = next;
    Queue* root = queue.get(); // global and main queues live for the process
    return root;
}

void Queue::push(WorkItem&& item)
{
    if (m_kind == Kind::Global) {
        WorkerPool::enqueue(this, std::move(item));
        return;
    }
    Locker locker { m_lock };
    m_items.push(std::move(item));
    Ref<Queue> drainTarget;
    if (!startWork(drainTarget))
        return;
    locker.unlock();
    announceDrain(drainTarget.get());
}

bool Queue::startWork(Ref<Queue>& drainTarget)
{
    if (m_kind == Kind::Concurrent) {
        pumpConcurrent();
        return false;
    }
    if (m_isScheduled || m_suspendCount > 0 || !hasWork())
        return false;
    m_isScheduled = true;
    drainTarget = m_target;
    return true;
}

void Queue::announceDrain(Queue* target)
{
    if (m_kind == Kind::Main) {
        if (auto handler = s_mainWakeupHandler.load())
            handler();
        return;
    }
    WorkItem drainItem;
    drainItem.kind = WorkItem::Kind::Drain;
    drainItem.queue = this;
    target->push(std::move(drainItem));
}

void Queue::pumpConcurrent()
{
    while (!m_items.isEmpty() && m_suspendCount == 0 && !m_isBarrierRunning) {
        if (m_items.front().isBarrier) {
            if (m_inFlight > 0)
                return;
            m_isBarrierRunning = true;
        } else {
            ++m_inFlight;
        }
        WorkItem job = m_items.pop();
        if (job.kind != WorkItem::Kind::Block) {
            // A queue targeting this one: its drain or job runs as this
            // queue's block.
            job.block = [inner = std::move(job)]() mutable { runItem(inner); };
        }
        job.kind = WorkItem::Kind::ConcurrentJob;
        job.queue = this;
        // Lock order is always a queue before its target.
        m_target->push(std::move(job));
    }
}

void Queue::jobFinished(bool wasBarrier)
{
    Locker locker { m_lock };
    if (wasBarrier)
        m_isBarrierRunning = false;
    else
        --m_inFlight;
    pumpConcurrent();
}

bool Queue::othersWaitFor(Queue* target)
{
    return target->kind() != Kind::Global || WorkerPool::hasWaitingItems();
}

void Queue::drain()
{
    Frame frame(this);
    // For the budget's check, a hint: a new target is asked for anew when
    // the drain yields.
    Ref<Queue> target = this->target();
    for (int ran = 0;; ++ran) {
        // The lock only when the batch is used up or the queue was
        // suspended: one lock round for all the blocks posted meanwhile.
        if (m_batch.isEmpty() || m_isSuspended.load(std::memory_order_relaxed)) {
            Locker locker { m_lock };
            if (m_suspendCount > 0 || (m_batch.isEmpty() && m_items.isEmpty())) {
                m_hasBatch = !m_batch.isEmpty();
                m_isScheduled = false;
                return;
            }
            if (m_batch.isEmpty())
                m_items.moveAllTo(m_batch);
        }
        if (ran == kDrainBudget) {
            if (othersWaitFor(target.get())) {
                // Still scheduled: the batch stays with the next drain.
                announceDrain(this->target().get());
                return;
            }
            ran = 0;
        }
        // Run where it lies (the block is released as it returns), then
        // taken off.
        runItem(m_batch.front());
        m_batch.dropFront();
    }
}

bool Queue::drainMain()
{
    Locker locker { m_lock };
    if (m_isDrainingMain) {
        // A run loop nested in a main-queue block: the outer drain goes on
        // when the block returns and announces what is left then.
        m_isScheduled = false;
        return false;
    }
    m_isDrainingMain = true;
    m_isScheduled = false;
    // Only what is pending now, so a block that re-posts itself does not
    // keep the run loop from its other work.
    m_items.moveAllTo(m_batch);
    locker.unlock();

    bool didRun = false;
    {
        Frame frame(this);
        while (!m_batch.isEmpty() && !m_isSuspended.load(std::memory_order_relaxed)) {
            runItem(m_batch.front());
            m_batch.dropFront();
            didRun = true;
        }
    }
    locker.lock();
    m_isDrainingMain = false;
    m_hasBatch = !m_batch.isEmpty();
    Ref<Queue> drainTarget;
    if (startWork(drainTarget)) {
        locker.unlock();
        announceDrain(drainTarget.get());
    }
    return didRun;
}

void Queue::suspend()
{
    if (m_kind == Kind::Global)
        return;
    Locker locker { m_lock };
    ++m_suspendCount;
    m_isSuspended = true;
}

void Queue::resume()
{
    if (m_kind == Kind::Global)
        return;
    Locker locker { m_lock };
    if (m_suspendCount == 0)
        crash("over-resume of a queue");
    if (--m_suspendCount > 0)
        return;
    m_isSuspended = false;
    Ref<Queue> drainTarget;
    if (!startWork(drainTarget))
        return;
    locker.unlock();
    announceDrain(drainTarget.get());
}

void Queue::setSpecific(const void* key, void* context, dispatch_function_t destructor)
{
    if (m_kind == Kind::Global || !key)
        return;
    Specific old { nullptr, nullptr };
    {
        Locker locker { m_lock };
        auto found = m_specifics.find(key);
        if (found != m_specifics.end()) {
            old = found->second;
            m_specifics.erase(found);
        }
        if (context)
            m_specifics[key] = { context, destructor };
    }
    if (old.destructor)
        dispatch_async_f(globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT), old.context, old.destructor);
}

bool Queue::findSpecific(const void* key, void** context)
{
    Locker locker { m_lock };
    auto found = m_specifics.find(key);
    if (found == m_specifics.end())
        return false;
    *context = found->second.context;
    return true;
}

bool Queue::isScheduled()
{
    Locker locker { m_lock };
    return m_isScheduled;
}

bool Queue::tryAcquireForSync(bool isBarrier)
{
    Locker locker { m_lock };
    if (m_suspendCount > 0 || hasWork())
        return false;
    if (isSerial()) {
        if (m_isScheduled)
            return false;
        m_isScheduled = true;
        return true;
    }
    if (m_isBarrierRunning || (isBarrier && m_inFlight > 0))
        return false;
    if (isBarrier)
        m_isBarrierRunning = true;
    else
        ++m_inFlight;
    return true;
}

void Queue::releaseAfterSync(bool isBarrier)
{
    if (!isSerial()) {
        jobFinished(isBarrier);
        return;
    }
    Locker locker { m_lock };
    m_isScheduled = false;
    Ref<Queue> drainTarget;
    if (!startWork(drainTarget))
        return;
    locker.unlock();
    announceDrain(drainTarget.get());
}

void Queue::sync(const dispatch_block_t& block, bool isBarrier)
{
    if (m_kind == Kind::Global) {
        Frame frame(this);
        block();
        return;
    }
    for (Ref<Queue> queue = this; queue; queue = queue->target()) {
        bool mustOwn = queue->isSerial() || (queue == this && isBarrier);
        if (mustOwn && Frame::isRunning(queue.get()))
            crash("dispatch_sync called on a queue already owned by the current thread");
    }

    Ref<Queue> target = this->target();
    if (target && target->kind() == Kind::Global && tryAcquireForSync(isBarrier)) {
        struct Release {
            Queue* queue;
            bool isBarrier;
            ~Release() { queue->releaseAfterSync(isBarrier); }
        } release { this, isBarrier };
        Frame frame(this);
        block();
        return;
    }

    auto wait = std::make_shared<SyncWait>();
    WorkItem item;
    item.isBarrier = isBarrier;
    if (root() == mainQueue()) {
        // Thread-bound: the block runs on the draining thread.
        item.block = [wait, &block] {
            block();
            wait->signal(SyncWait::State::Done);
        };
        push(std::move(item));
        wait->waitFor(SyncWait::State::Done);
        return;
    }
    // The caller runs its block while the draining thread keeps holding
    // everything the queue's drain holds.
    item.block = [wait] {
        wait->signal(SyncWait::State::Go);
        wait->waitFor(SyncWait::State::Done);
    };
    push(std::move(item));
    wait->waitFor(SyncWait::State::Go);
    struct Finish {
        SyncWait& wait;
        ~Finish() { wait.signal(SyncWait::State::Done); }
    } finish { *wait };
    Frame frame(this);
    block();
}

Queue* mainQueue()
{
    static Queue* queue = new Queue(Queue::Kind::Main, "dispatch.main-thread", DISPATCH_QUEUE_PRIORITY_HIGH);
    return queue;
}

Queue* globalQueue(long priority)
{
    static Queue* queues[] = {
        new Queue(Queue::Kind::Global, "dispatch.root.high-priority", DISPATCH_QUEUE_PRIORITY_HIGH),
        new Queue(Queue::Kind::Global, "dispatch.root.default-priority", DISPATCH_QUEUE_PRIORITY_DEFAULT),
        new Queue(Queue::Kind::Global, "dispatch.root.low-priority", DISPATCH_QUEUE_PRIORITY_LOW),
        new Queue(Queue::Kind::Global, "dispatch.root.background-priority", DISPATCH_QUEUE_PRIORITY_BACKGROUND),
    };
    switch (priority) {
    case DISPATCH_QUEUE_PRIORITY_HIGH:
        return queues[0];
    case DISPATCH_QUEUE_PRIORITY_DEFAULT:
        return queues[1];
    case DISPATCH_QUEUE_PRIORITY_LOW:
        return queues[2];
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
        return queues[3];
    default:
        return nullptr;
    }
}

Queue* asQueue(dispatch_queue_s* queue)
{
    if (!queue)
        crash("nil queue");
    return static_cast<Queue*>(queue);
}

}

using namespace dispatch_detail;

int pthread_main_np()
{
    static thread_local const int isMain = gettid() == getpid();
    return isMain;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr)
{
    bool isConcurrent = attr && attr->isConcurrent;
    Ref<Queue> queue = adopt(new Queue(isConcurrent ? Queue::Kind::Concurrent : Queue::Kind::Serial, label ? label : "", DISPATCH_QUEUE_PRIORITY_DEFAULT));
    queue->setTarget(nullptr);
    return queue;
}

const char* dispatch_queue_get_label(dispatch_queue_s* queue)
{
    if (!queue) {
        Queue* current = Frame::currentQueue();
        return current ? current->label() : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT)->label();
    }
    return asQueue(queue)->label();
}

dispatch_queue_t dispatch_get_main_queue()
{
    return mainQueue();
}

dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long)
{
    return globalQueue(identifier);
}

dispatch_queue_t dispatch_get_current_queue()
{
    Queue* current = Frame::currentQueue();
    return current ? current : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT);
}

static void submit(dispatch_queue_s* queue, dispatch_block_t&& block, bool isBarrier)
{
    WorkItem item;
    item.block = std::move(block);
    item.isBarrier = isBarrier;
    asQueue(queue)->push(std::move(item));
}

void dispatch_async(dispatch_queue_s* queue, dispatch_block_t block)
{
    submit(queue, std::move(block), false);
}

void dispatch_async_f(dispatch_queue_s* queue, void* context, dispatch_function_t work)
{
    submit(queue, [context, work] { work(context); }, false);
}

void dispatch_barrier_async(dispatch_queue_s* queue, dispatch_block_t block)
{
    submit(queue, std::move(block), true);
}

void dispatch_sync(dispatch_queue_s* queue, dispatch_block_t block)
{
    asQueue(queue)->sync(block, false);
}

void dispatch_sync_f(dispatch_queue_s* queue, void* context, dispatch_function_t work)
{
    asQueue(queue)->sync([context, work] { work(context); }, false);
}

void dispatch_barrier_sync(dispatch_queue_s* queue, dispatch_block_t block)
{
    asQueue(queue)->sync(block, true);
}

void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, dispatch_block_t block)
{
    Ref<Queue> target = asQueue(queue);
    if (when == DISPATCH_TIME_FOREVER)
        return;
    if (nanosecondsUntil(when) <= 0) {
        dispatch_async(target, std::move(block));
        return;
    }
    TimerManager::shared().schedule(when, [target, block = std::move(block)]() mutable {
        dispatch_async(target, std::move(block));
    });
}

void dispatch_apply(size_t iterations, dispatch_queue_s* queue, const std::function<void(size_t)>& block)
{
    Queue* target = asQueue(queue);
    if (iterations == 0)
        return;
    if (target->isSerial() || iterations == 1) {
        target->sync([&] {
            for (size_t i = 0; i < iterations; ++i)
                block(i);
        },
            false);
        return;
    }

    // Helpers and the caller take indexes from one counter; the caller also
    // works, so the loop ends even when no helper gets a thread.
    struct Shared {
        std::atomic<size_t> next { 0 };
        std::atomic<size_t> done { 0 };
        size_t count { 0 };
        const std::function<void(size_t)>* block { nullptr };
        Lock lock;
        Condition finished;

        void work()
        {
            for (size_t i; (i = next.fetch_add(1)) < count;) {
                (*block)(i);
                if (done.fetch_add(1) + 1 == count) {
                    Locker locker { lock };
                    finished.notifyAll();
                }
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->count = iterations;
    shared->block = &block;
    size_t helpers = std::min<size_t>(iterations - 1, std::max(1u, std::thread::hardware_concurrency()) - 1);
    for (size_t i = 0; i < helpers; ++i)
        dispatch_async(target, [shared] { shared->work(); });
    {
        Frame frame(target);
        shared->work();
    }
    Locker locker { shared->lock };
    shared->finished.wait(shared->lock, [&] { return shared->done.load() == iterations; });
}

void dispatch_queue_set_specific(dispatch_queue_s* queue, const void* key, void* context, dispatch_function_t destructor)
{
    asQueue(queue)->setSpecific(key, context, destructor);
}

void* dispatch_queue_get_specific(dispatch_queue_s* queue, const void* key)
{
    void* context = nullptr;
    asQueue(queue)->findSpecific(key, &context);
    return context;
}

void* dispatch_get_specific(const void* key)
{
    for (Ref<Queue> queue = Frame::currentQueue(); queue; queue = queue->target()) {
        void* context = nullptr;
        if (queue->findSpecific(key, &context))
            return context;
    }
    return nullptr;
}

void dispatch_main_queue_set_wakeup_handler(void (*handler)())
{
    s_mainWakeupHandler.store(handler);
    Queue* queue = mainQueue();
    if (queue->isScheduled() && handler)
        handler();
}

bool dispatch_main_queue_drain()
{
    if (!pthread_main_np())
        crash("the main queue is drained on the main thread only");
    return mainQueue()->drainMain();
}
