// RunLoopPump.cpp: pumping the main run loop.
#include <Testing/RunLoopPump.h>

#include <dispatch/queue.h>

#include <algorithm>
#include <cassert>
#include <chrono>

namespace Testing {

// Short slices, so conditions changed by other threads without waking the
// main run loop are still seen soon.
constexpr double kSlice = 0.01;

bool pumpMainRunLoopUntil(const std::function<bool()>& condition, double timeLimit, const CFRunLoopMode& mode)
{
    assert(pthread_main_np() && "the main run loop is pumped on the main thread");
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeLimit));
    for (;;) {
        if (condition())
            return true;
        double left = std::chrono::duration<double>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        CFRunLoopRunInMode(mode, std::min(left, kSlice), true);
    }
}

void pumpMainRunLoop(double seconds, const CFRunLoopMode& mode)
{
    pumpMainRunLoopUntil([] { return false; }, seconds, mode);
}

}
