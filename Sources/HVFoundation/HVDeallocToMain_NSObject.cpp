// HVDeallocToMain_NSObject.cpp: the step-of-two reference count and the hop
// to the main thread for destruction.
#include <HVFoundation/HVDeallocToMain_NSObject.h>

#include <Foundation/NSThread.h>
#include <dispatch/dispatch.h>

#include <cstdio>
#include <cstdlib>

OBJC_REGISTER_CLASS(HVDeallocToMain_NSObject)

namespace {

[[noreturn]] void stopProcess(const char* message)
{
    fprintf(stderr, "HVDeallocToMain_NSObject: %s\n", message);
    fflush(stderr);
    abort();
}

}

void HVDeallocToMain_NSObject::retain() const
{
    int32_t previous = m_retainCount.fetch_add(2, std::memory_order_seq_cst);
    if (previous < -2)
        stopProcess("retain of a destroyed object");
}

void HVDeallocToMain_NSObject::release() const
{
    int32_t previous = m_retainCount.fetch_sub(2, std::memory_order_seq_cst);
    if (previous > 0)
        return;
    if (previous < 0)
        stopProcess("object released too often");
    int32_t expected = -2;
    if (!m_retainCount.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
        stopProcess("object retained while its last reference went away");
    if (NSThread::isMainThread()) {
        destroy();
        return;
    }
    dispatch_barrier_async(dispatch_get_main_queue(), [this] { destroy(); });
}

bool HVDeallocToMain_NSObject::tryRetain() const
{
    int32_t value = m_retainCount.load(std::memory_order_seq_cst);
    while (true) {
        if ((value & 1) || value == -2)
            return false;
        if (value < -2)
            stopProcess("weak retain of a destroyed object");
        if (m_retainCount.compare_exchange_weak(value, value + 2, std::memory_order_seq_cst))
            return true;
    }
}

NSUInteger HVDeallocToMain_NSObject::retainCount() const
{
    return static_cast<NSUInteger>((m_retainCount.load(std::memory_order_seq_cst) + 2) / 2);
}

bool HVDeallocToMain_NSObject::isDeallocating() const
{
    int32_t value = m_retainCount.load(std::memory_order_seq_cst);
    if (value == -2)
        return true;
    if (value < -2)
        stopProcess("query of a destroyed object");
    return value & 1;
}

void HVDeallocToMain_NSObject::destroy() const
{
    // The root count has stayed at its single reference; dropping it hands
    // the object to the runtime, which clears weak references first.
    if (dropReference())
        objc_destroyObject(this);
}
