// AsyncTimeout.h: an object that owns one timer on a timeout manager and is
// told when it expires.
//
// Lives on its manager's thread (or the owning thread while no loop runs).
// `timeoutExpired` runs with the request context that was current when the
// timeout was last scheduled, and may destroy the timeout.
#pragma once

#include <mossbank/io/async/TimeoutManager.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

struct event;

namespace mossbank {

class EventBase;
class RequestContext;

class AsyncTimeout {
public:
    using InternalEnum = TimeoutManager::InternalEnum;

    /// `timeoutManager` must not be null; the timer keeps the loop running.
    explicit AsyncTimeout(TimeoutManager* timeoutManager);
    explicit AsyncTimeout(EventBase* eventBase);
    AsyncTimeout(TimeoutManager* timeoutManager, InternalEnum internal);
    /// Cancels a scheduled timer; does not detach.
    virtual ~AsyncTimeout();
    AsyncTimeout(const AsyncTimeout&) = delete;
    AsyncTimeout& operator=(const AsyncTimeout&) = delete;

    /// Called on the loop thread when the timer fires. Must not throw.
    virtual void timeoutExpired() noexcept = 0;

    /// Arms (or re-arms) the timer `milliseconds` from now; false when the
    /// manager could not arm it.
    bool scheduleTimeout(uint32_t milliseconds);
    bool scheduleTimeout(std::chrono::milliseconds timeout);
    void cancelTimeout();
    bool isScheduled() const;

    /// Binds a timeout that has no manager.
    void attachTimeoutManager(TimeoutManager* timeoutManager, InternalEnum internal = InternalEnum::NORMAL);
    void attachEventBase(EventBase* eventBase, InternalEnum internal = InternalEnum::NORMAL);
    /// Unbinds from the manager; fatal when scheduled.
    void detachTimeoutManager();
    void detachEventBase() { detachTimeoutManager(); }

    TimeoutManager* getTimeoutManager() const { return timeoutManager_; }
    /// The libevent timer, for the manager.
    struct event* getEvent();

private:
    void prepareEvent();
    static void libeventCallback(int fd, short events, void* arg);

    static constexpr size_t kEventSize = 128;
    alignas(8) unsigned char event_[kEventSize];
    TimeoutManager* timeoutManager_ = nullptr;
    std::shared_ptr<RequestContext> context_;
};

} // namespace mossbank
