// HVDisplaySentinel.h: an atomic counter by which asynchronous drawing sees
// that its work has gone stale. Any thread.
#pragma once

#include <ObjC/NSObject.h>

#include <atomic>

class HVDisplaySentinel : public NSObject {
    OBJC_CLASS(HVDisplaySentinel, NSObject)
public:
    HVDisplaySentinel() = default;

    int32_t value() const { return m_value.load(std::memory_order_relaxed); }
    // Adds 1 and answers the new value.
    int32_t increment() { return m_value.fetch_add(1, std::memory_order_seq_cst) + 1; }

private:
    std::atomic<int32_t> m_value { 0 };
};
