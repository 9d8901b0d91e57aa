// SpinLock.h: a 32-bit spin lock for very short critical sections.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace mossbank {

class SpinLock {
public:
    void lock()
    {
        for (unsigned spins = 0;; ++spins) {
            uint32_t expected = 0;
            if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            // Holders never block while holding the lock; yield only when a
            // holder got preempted.
            if (spins > 64)
                std::this_thread::yield();
        }
    }
    void unlock() { word_.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> word_ {0};
};

} // namespace mossbank
