// TimeoutManager.h: the interface through which timeouts arm their timers.
//
// The event base implements it; every call happens on the manager's thread.
#pragma once

#include <chrono>

namespace mossbank {

class AsyncTimeout;

class TimeoutManager {
public:
    enum class InternalEnum {
        INTERNAL = 0, // the timer does not keep the loop running
        NORMAL = 1,
    };

    virtual ~TimeoutManager();

    /// Binds the timeout's timer to this manager.
    virtual void attachTimeoutManager(AsyncTimeout* timeout, InternalEnum internal) = 0;
    /// Cancels the timeout and unbinds its timer.
    virtual void detachTimeoutManager(AsyncTimeout* timeout) = 0;
    /// Arms the timer `timeout` from now; false when it could not be armed.
    virtual bool scheduleTimeout(AsyncTimeout* timeout, std::chrono::milliseconds interval) = 0;
    virtual void cancelTimeout(AsyncTimeout* timeout) = 0;
    /// Marks the start of work of the current loop iteration; true when
    /// this call set it.
    virtual bool bumpHandlingTime() = 0;
    virtual bool isInTimeoutManagerThread() = 0;
};

} // namespace mossbank
