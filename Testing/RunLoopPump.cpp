// RunLoopPump.cpp: pumping the main run loop.
#include <Testing/RunLoopPump.h>

#include <dispatch/queue.h>
#include <dispatch/source.h>
#include <dispatch/time.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <memory>
#include <vector>

namespace Testing {

// Short slices, so conditions changed by other threads without waking the
// main run loop are still seen soon.
constexpr double kSlice = 0.01;

bool pumpMainRunLoopUntil(const std::function<bool()>& condition, double timeLimit, const CFRunLoopMode& mode)
{
    assert(pthread_main_np() && "the main run loop is pumped on the main thread");
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeLimit));
    // The loop runs at least once, also when the thread was held up past
    // the limit before it got here: work already waiting is not missed.
    for (bool first = true;; first = false) {
        if (condition())
            return true;
        double left = std::chrono::duration<double>(end - Clock::now()).count();
        if (left <= 0 && !first)
            return false;
        CFRunLoopRunInMode(mode, std::clamp(left, 0.0, kSlice), true);
    }
}

void pumpMainRunLoop(double seconds, const CFRunLoopMode& mode)
{
    pumpMainRunLoopUntil([] { return false; }, seconds, mode);
}

bool pumpMainRunLoopUntilDueWorkRan(double timeLimit, const CFRunLoopMode& mode)
{
    // A one-shot timer due now on each clock, delivered on the main queue.
    // The timer thread hands due timers to their queues in the order of
    // their times (those of the monotonic clock first), so once both markers
    // have run, every timer due before them has been handed over and the
    // main queue has run past those of its own. Run-loop timers that are due
    // fire in the loop's first pass, before it drains the main queue.
    auto markersRun = std::make_shared<std::atomic<int>>(0);
    std::vector<dispatch_source_t> markers;
    for (dispatch_time_t now : { dispatch_time(DISPATCH_TIME_NOW, 0), dispatch_walltime(nullptr, 0) }) {
        dispatch_source_t marker = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
        dispatch_source_set_timer(marker, now, DISPATCH_TIME_FOREVER, 0);
        dispatch_source_set_event_handler(marker, [markersRun] { ++*markersRun; });
        dispatch_resume(marker);
        markers.push_back(marker);
    }
    auto start = std::chrono::steady_clock::now();
    bool ran = pumpMainRunLoopUntil([&] { return *markersRun == 2; }, timeLimit, mode);
    for (const dispatch_source_t& marker : markers)
        dispatch_source_cancel(marker);
    if (!ran)
        return false;
    // What the due work queued on the main queue in turn (the release of a
    // cancelled source's handlers, a follow-up block) runs before this.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(dispatch_get_main_queue(), [drained] { *drained = true; });
    double left = timeLimit - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return pumpMainRunLoopUntil([&] { return drained->load(); }, left, mode);
}

}
