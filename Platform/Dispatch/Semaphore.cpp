// Semaphore.cpp: counting semaphores.
#include <dispatch/semaphore.h>

#include "DispatchInternal.h"

namespace dispatch_detail {
namespace {

class Semaphore : public dispatch_semaphore_s {
public:
    explicit Semaphore(long value) : m_value(value) { }

    long wait(dispatch_time_t timeout) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        ++m_waiters;
        bool didTake = waitUntil(m_available, m_lock, timeout, [&]() REQUIRES(m_lock) { return m_value > 0; });
        --m_waiters;
        if (!didTake)
            return 1;
        --m_value;
        return 0;
    }

    long signal() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        ++m_value;
        if (m_waiters == 0)
            return 0;
        m_available.notifyOne();
        return 1;
    }

private:
    Lock m_lock;
    Condition m_available;
    long m_value GUARDED_BY(m_lock);
    long m_waiters GUARDED_BY(m_lock) { 0 };
};

Semaphore* asSemaphore(dispatch_semaphore_s* semaphore)
{
    if (!semaphore)
        crash("nil semaphore");
    return static_cast<Semaphore*>(semaphore);
}

}
}

using namespace dispatch_detail;

dispatch_semaphore_t dispatch_semaphore_create(long value)
{
    if (value < 0)
        return nullptr;
    return adopt<dispatch_semaphore_s>(new Semaphore(value));
}

long dispatch_semaphore_wait(dispatch_semaphore_s* semaphore, dispatch_time_t timeout)
{
    return asSemaphore(semaphore)->wait(timeout);
}

long dispatch_semaphore_signal(dispatch_semaphore_s* semaphore)
{
    return asSemaphore(semaphore)->signal();
}
