// DispatchInternal.h: the queue machinery shared by the library's files.
#pragma once

#include <dispatch/dispatch.h>

#include <ObjC/Lock.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dispatch_detail {

class Queue;

[[noreturn]] void crash(const char* message);

// A dispatch_sync caller waiting for its turn.
struct SyncWait {
    enum class State { Waiting, Go, Done };

    void signal(State newState);
    void waitFor(State wanted);

    Lock lock;
    Condition changed;
    State state GUARDED_BY(lock) { State::Waiting };
};

// One entry of a queue, held by value in the queue's list (a dispatch_sync
// caller's turn is a block too).
struct WorkItem {
    enum class Kind : uint8_t {
        Block, // run the block
        Drain, // drain the serial queue `queue`
        ConcurrentJob, // run the block on behalf of the concurrent queue `queue`
    };

    dispatch_block_t block;
    Ref<Queue> queue;
    Kind kind { Kind::Block };
    bool isBarrier { false };
};

// A first-in first-out list of values in chunks of kChunkItems: a push
// never moves the values already in, a chunk goes as soon as its values are
// taken (a burst holds no memory once it is run), and the last chunk stays
// for the next values. moveAllTo hands the chunks over whole.
template<class T>
class Fifo {
public:
    static constexpr uint32_t kChunkItems = 64;

    Fifo() = default;
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    ~Fifo()
    {
        while (!isEmpty())
            dropFront();
        delete m_head;
    }

    bool isEmpty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    T& front() { return m_head->at(m_head->begin); }

    void push(T&& value)
    {
        if (!m_tail) {
            m_head = m_tail = new Chunk;
        } else if (m_tail->end == kChunkItems) {
            m_tail->next = new Chunk;
            m_tail = m_tail->next;
        }
        new (&m_tail->at(m_tail->end)) T(std::move(value));
        ++m_tail->end;
        ++m_size;
    }
    T pop()
    {
        T value = std::move(front());
        dropFront();
        return value;
    }
    // Destroys the front value (for a value used through front()).
    void dropFront()
    {
        front().~T();
        --m_size;
        if (++m_head->begin < m_head->end)
            return;
        if (m_head == m_tail) {
            m_head->begin = m_head->end = 0;
            return;
        }
        delete std::exchange(m_head, m_head->next);
    }
    // Moves every value to the end of `other`; an empty `other` gives its
    // chunk to this list.
    void moveAllTo(Fifo& other)
    {
        if (isEmpty())
            return;
        if (other.isEmpty()) {
            std::swap(m_head, other.m_head);
            std::swap(m_tail, other.m_tail);
            std::swap(m_size, other.m_size);
            return;
        }
        other.m_tail->next = m_head;
        other.m_tail = m_tail;
        other.m_size += m_size;
        m_head = m_tail = nullptr;
        m_size = 0;
    }

private:
    struct Chunk {
        T& at(uint32_t index) { return *std::launder(reinterpret_cast<T*>(storage) + index); }

        Chunk* next { nullptr };
        uint32_t begin { 0 };
        uint32_t end { 0 };
        alignas(T) unsigned char storage[kChunkItems * sizeof(T)];
    };

    Chunk* m_head { nullptr };
    Chunk* m_tail { nullptr };
    size_t m_size { 0 };
};

// Runs an item taken from a queue on the current thread (the caller has
// made that queue the current queue); the item's block is released before
// it returns.
void runItem(WorkItem& item);

// The current-queue record of a thread: a stack of the queues it is
// running blocks of.
class Frame {
public:
    explicit Frame(Queue* queue);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    static Queue* currentQueue();
    static bool isRunning(const Queue* queue);

private:
    Queue* m_queue;
    Frame* m_previous;
};

// Keeps state written by different threads apart.
constexpr size_t kCacheLine = 64;

class Queue : public dispatch_queue_s {
public:
    enum class Kind { Global, Main, Serial, Concurrent };

    Queue(Kind, std::string label, int priority);
    ~Queue() override;

    Kind kind() const { return m_kind; }
    bool isSerial() const { return m_kind == Kind::Serial || m_kind == Kind::Main; }
    const char* label() const { return m_label.c_str(); }
    int priority() const { return m_priority; }

    void push(WorkItem&& item);
    // The queue at the end of the target chain: a global queue or the main queue.
    Queue* root();
    Ref<Queue> target();
    void setTarget(Queue* target);

    void suspend();
    void resume();

    void setSpecific(const void* key, void* context, dispatch_function_t destructor);
    bool findSpecific(const void* key, void** context);

    // Serial queues: runs blocks until empty or suspended (or until a
    // fairness budget is spent while others wait for the target, when it
    // yields to its target).
    void drain();
    // Main queue.
    bool drainMain();
    // Serial queues: work has been announced to the target (or the run loop).
    bool isScheduled();
    // Concurrent queues: a job it started has ended.
    void jobFinished(bool wasBarrier);

    // dispatch_sync and dispatch_barrier_sync.
    void sync(const dispatch_block_t& block, bool isBarrier);

private:
    struct Specific {
        void* context;
        dispatch_function_t destructor;
    };

    bool hasWork() const REQUIRES(m_lock) { return !m_items.isEmpty() || m_hasBatch; }
    // With the lock held: a concurrent queue puts the jobs it may start on
    // its target; a serial or the main queue claims a drain that is due and
    // answers true with the target to announce it to (announceDrain, called
    // once the lock is let go).
    bool startWork(Ref<Queue>& drainTarget) REQUIRES(m_lock);
    // Puts a drain item on `target`; the main queue wakes its run loop.
    void announceDrain(Queue* target) EXCLUDES(m_lock);
    void pumpConcurrent() REQUIRES(m_lock);
    // Serial and main queues, with the drain held: takes the waiting items
    // into the batch when it is empty; false when there is nothing to run.
    bool refillBatch() REQUIRES(m_lock);
    // Serial queues: whether the drain should let the target's other work
    // go first once its budget is spent.
    static bool othersWaitFor(Queue* target);
    bool tryAcquireForSync(bool isBarrier) EXCLUDES(m_lock);
    void releaseAfterSync(bool isBarrier) EXCLUDES(m_lock);

    const Kind m_kind;
    const std::string m_label;
    const int m_priority;

    Lock m_lock;
    Ref<Queue> m_target GUARDED_BY(m_lock);
    // Serial and main queues: the items after the batch; concurrent queues:
    // the items not yet started.
    Fifo<WorkItem> m_items GUARDED_BY(m_lock);
    bool m_hasBatch GUARDED_BY(m_lock) { false };
    int m_suspendCount GUARDED_BY(m_lock) { 0 };
    // Serial: a drain is scheduled or running (or a sync caller holds it).
    bool m_isScheduled GUARDED_BY(m_lock) { false };
    // Concurrent: blocks running, and whether a barrier runs.
    int m_inFlight GUARDED_BY(m_lock) { 0 };
    bool m_isBarrierRunning GUARDED_BY(m_lock) { false };
    // Main: a drain is running on the main thread.
    bool m_isDrainingMain GUARDED_BY(m_lock) { false };
    std::unordered_map<const void*, Specific> m_specifics GUARDED_BY(m_lock);

    // What the drain uses between blocks, on cache lines of its own: posting
    // threads write the members above for every block.
    //
    // Serial and main queues: the items the drain took from m_items in one
    // step, ahead of those still in m_items. Only the thread holding the
    // drain (m_isScheduled, or m_isDrainingMain for the main queue) touches
    // it; m_hasBatch tells the others, under the lock, that it is not empty.
    alignas(kCacheLine) Fifo<WorkItem> m_batch;
    // m_suspendCount > 0, for the drain to check between the blocks of a
    // batch without the lock.
    std::atomic<bool> m_isSuspended { false };
};

Queue* mainQueue();
Queue* globalQueue(long priority);
Queue* asQueue(dispatch_queue_s*);

// Blocks on the condition until `predicate` holds or `deadline` passes;
// returns the predicate's value.
template<class Predicate>
bool waitUntil(Condition& condition, Lock& lock, dispatch_time_t deadline, Predicate) REQUIRES(lock);

// Nanoseconds from now until `when` on its clock (negative when past).
int64_t nanosecondsUntil(dispatch_time_t when);
bool isWallTime(dispatch_time_t when);

// The one thread that fires timers and dispatch_after blocks.
class TimerManager {
public:
    static TimerManager& shared();
    // Calls `fire` on the manager's thread at `deadline`; returns an id for
    // cancel.
    uint64_t schedule(dispatch_time_t deadline, std::function<void()> fire);
    void cancel(uint64_t id);
    void wake();

private:
    TimerManager();
    void run();
    struct Entry;
    struct State;
    State* m_state;
};

template<class Predicate>
bool waitUntil(Condition& condition, Lock& lock, dispatch_time_t deadline, Predicate predicate) REQUIRES(lock)
{
    if (deadline == DISPATCH_TIME_FOREVER) {
        condition.wait(lock, predicate);
        return true;
    }
    // Counted in real time from now, also in the manual clock mode.
    auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(std::max<int64_t>(0, nanosecondsUntil(deadline)));
    return condition.waitUntil(lock, end, predicate);
}

}
