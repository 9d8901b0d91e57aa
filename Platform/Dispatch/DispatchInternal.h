// DispatchInternal.h: the queue machinery shared by the library's files.
#pragma once

#include <dispatch/dispatch.h>

#include <ObjC/Lock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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
    // Thread-bound queues (those ending on the main queue) run the block on
    // the draining thread; the others hand the queue to the caller.
    bool runsOnDrainer { false };
    const dispatch_block_t* block { nullptr };
};

// One entry of a queue. Owned by the queue it sits in, then by whoever
// popped it.
struct WorkItem {
    enum class Kind : uint8_t {
        Block, // run the block
        Drain, // drain the serial queue `queue`
        ConcurrentJob, // run `inner` on behalf of the concurrent queue `queue`
        Sync, // a dispatch_sync caller's turn
    };

    Kind kind { Kind::Block };
    bool isBarrier { false };
    WorkItem* next { nullptr };
    dispatch_block_t block;
    Ref<Queue> queue;
    WorkItem* inner { nullptr };
    // Shared: the drainer may still be signalling when the caller returns.
    std::shared_ptr<SyncWait> sync;
};

// Runs an item popped from `from` on the current thread; the caller has
// made `from` the current queue.
void runItem(Queue* from, WorkItem* item);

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

class Queue : public dispatch_queue_s {
public:
    enum class Kind { Global, Main, Serial, Concurrent };

    Queue(Kind, std::string label, int priority);
    ~Queue() override;

    Kind kind() const { return m_kind; }
    bool isSerial() const { return m_kind == Kind::Serial || m_kind == Kind::Main; }
    const char* label() const { return m_label.c_str(); }
    int priority() const { return m_priority; }

    void push(WorkItem* item);
    // The queue at the end of the target chain: a global queue or the main queue.
    Queue* root();
    Ref<Queue> target();
    void setTarget(Queue* target);

    void suspend();
    void resume();

    void setSpecific(const void* key, void* context, dispatch_function_t destructor);
    bool findSpecific(const void* key, void** context);

    // Serial queues: runs blocks until empty or suspended (or until a
    // fairness budget is spent, when it yields to its target).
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

    void append(WorkItem*) REQUIRES(m_lock);
    WorkItem* pop() REQUIRES(m_lock);
    // With the lock held: a concurrent queue puts the jobs it may start on
    // its target; a serial or the main queue claims a drain that is due and
    // answers true with the target to announce it to (announceDrain, called
    // once the lock is let go).
    bool startWork(Ref<Queue>& drainTarget) REQUIRES(m_lock);
    // Puts a drain item on `target`; the main queue wakes its run loop.
    void announceDrain(Queue* target) EXCLUDES(m_lock);
    void pumpConcurrent() REQUIRES(m_lock);
    bool tryAcquireForSync(bool isBarrier) EXCLUDES(m_lock);
    void releaseAfterSync(bool isBarrier) EXCLUDES(m_lock);

    const Kind m_kind;
    const std::string m_label;
    const int m_priority;

    Lock m_lock;
    Ref<Queue> m_target GUARDED_BY(m_lock);
    WorkItem* m_head GUARDED_BY(m_lock) { nullptr };
    WorkItem* m_tail GUARDED_BY(m_lock) { nullptr };
    size_t m_count GUARDED_BY(m_lock) { 0 };
    int m_suspendCount GUARDED_BY(m_lock) { 0 };
    // Serial: a drain is scheduled or running (or a sync caller holds it).
    bool m_isScheduled GUARDED_BY(m_lock) { false };
    // Concurrent: blocks running, and whether a barrier runs.
    int m_inFlight GUARDED_BY(m_lock) { 0 };
    bool m_isBarrierRunning GUARDED_BY(m_lock) { false };
    // Main: a drain is running on the main thread.
    bool m_isDrainingMain GUARDED_BY(m_lock) { false };
    std::unordered_map<const void*, Specific> m_specifics GUARDED_BY(m_lock);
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
