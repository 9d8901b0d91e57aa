// TAsyncTimeoutSet.h: many callbacks with the same timeout behind one timer.
//
// Callbacks sit in a list in scheduling order; only the head decides when
// the set's single timer fires. Schedule, cancel and fire are constant-time.
// Expirations follow the wall clock. Loop thread only.
//
// Destroy the set with `destroy`: scheduled callbacks are cancelled without
// running; a callback may destroy the set from inside `timeoutExpired`.
#pragma once

#include <mossbank/io/async/AsyncTimeout.h>
#include <thrift/lib/cpp/async/TDelayedDestruction.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace mossbank {
class RequestContext;
class TimeoutManager;
} // namespace mossbank

namespace apache {
namespace thrift {
namespace async {

class TAsyncTimeoutSet : private mossbank::AsyncTimeout, public TDelayedDestruction {
public:
    using UniquePtr = std::unique_ptr<TAsyncTimeoutSet, Destructor>;

    class Callback {
    public:
        Callback() = default;
        /// Cancels the callback when scheduled.
        virtual ~Callback();
        Callback(const Callback&) = delete;
        Callback& operator=(const Callback&) = delete;

        /// Called on the loop thread with the request context current when
        /// it was scheduled. Must not throw. May schedule again.
        virtual void timeoutExpired() noexcept = 0;

        void cancelTimeout();
        bool isScheduled() const { return timeoutSet_ != nullptr; }

    private:
        friend class TAsyncTimeoutSet;

        TAsyncTimeoutSet* timeoutSet_ = nullptr;
        int64_t expiration_ = 0;
        Callback* prev_ = nullptr;
        Callback* next_ = nullptr;
        std::shared_ptr<mossbank::RequestContext> context_;
    };

    /// A set on `timeoutManager` whose callbacks expire `interval` after
    /// being scheduled. Inside expiry processing the timer is never re-armed
    /// sooner than `atMostEveryN` (0: no bound).
    TAsyncTimeoutSet(mossbank::TimeoutManager* timeoutManager, std::chrono::milliseconds interval,
        std::chrono::milliseconds atMostEveryN = std::chrono::milliseconds(0));

    /// Schedules `callback` at the tail, `interval` from now; a callback
    /// scheduled anywhere is moved.
    void scheduleTimeout(Callback* callback);

    /// Cancels every scheduled callback without running it, then destroys
    /// the set (at once or when the last guard goes).
    void destroy() override;

    std::chrono::milliseconds getInterval() const { return std::chrono::milliseconds(interval_); }

    /// The set's clock: wall-clock milliseconds, rounded to nearest.
    static int64_t currentTimeMs();

protected:
    ~TAsyncTimeoutSet() override;

private:
    void timeoutExpired() noexcept override;
    void unlinkCallback(Callback* callback);
    void headChanged();

    int64_t interval_;
    int64_t atMostEveryN_;
    bool inTimeoutExpired_ = false;
    Callback* head_ = nullptr;
    Callback* tail_ = nullptr;
};

} // namespace async
} // namespace thrift
} // namespace apache
