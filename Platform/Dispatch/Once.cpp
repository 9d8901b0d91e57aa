// Once.cpp: one-time initialisation.
#include <dispatch/once.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr long kNotStarted = 0;
constexpr long kRunning = 1;
constexpr long kDone = 2;
static_assert(kNotStarted == 0, "a predicate starts zeroed");

// Callers that find a block running wait here; rare, so one lock serves all
// predicates.
std::mutex& onceLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& onceDone()
{
    static std::condition_variable* condition = new std::condition_variable;
    return *condition;
}

}

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block)
{
    std::atomic_ref<long> state(*predicate);
    if (state.load(std::memory_order_acquire) == kDone)
        return;
    {
        std::unique_lock lock(onceLock());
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
        std::lock_guard lock(onceLock());
        state.store(kDone, std::memory_order_release);
    }
    onceDone().notify_all();
}

void dispatch_once_f(dispatch_once_t* predicate, void* context, dispatch_function_t function)
{
    dispatch_once(predicate, [&] { function(context); });
}
