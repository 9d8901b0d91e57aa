// Once.cpp: one-time initialisation.
#include <dispatch/once.h>

#include <ObjC/Lock.h>

#include <atomic>

namespace {

constexpr long kNotStarted = 0;
constexpr long kRunning = 1;
constexpr long kDone = 2;
static_assert(kNotStarted == 0, "a predicate starts zeroed");

// Callers that find a block running wait here; rare, so one lock serves all
// predicates.
Lock& onceLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

Condition& onceDone()
{
    static Condition* const condition = new Condition;
    return *condition;
}

}

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block)
{
    std::atomic_ref<long> state(*predicate);
    if (state.load(std::memory_order_acquire) == kDone)
        return;
    Lock& lock = onceLock();
    {
        Locker locker { lock };
        if (state.load(std::memory_order_acquire) == kDone)
            return;
        if (state.load(std::memory_order_relaxed) != kNotStarted) {
            onceDone().wait(lock, [&] { return state.load(std::memory_order_acquire) == kDone; });
            return;
        }
        state.store(kRunning, std::memory_order_relaxed);
    }
    block();
    {
        Locker locker { lock };
        state.store(kDone, std::memory_order_release);
    }
    onceDone().notifyAll();
}

void dispatch_once_f(dispatch_once_t* predicate, void* context, dispatch_function_t function)
{
    dispatch_once(predicate, [&] { function(context); });
}
