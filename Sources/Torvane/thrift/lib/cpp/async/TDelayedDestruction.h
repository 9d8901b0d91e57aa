// TDelayedDestruction.h: a base for objects that may be asked to destroy
// themselves from inside their own callbacks.
//
// While a DestructorGuard is held, `destroy` only marks the object; the last
// guard to go destroys it. Owners call `destroy` (or hold the object in a
// `std::unique_ptr<T, TDelayedDestruction::Destructor>`), never `delete`.
// Used on one thread; guards and the pending flag are not locked.
#pragma once

#include <cstdint>

namespace apache {
namespace thrift {

class TDelayedDestruction {
public:
    /// A deleter for owning pointers that calls `destroy`.
    class Destructor {
    public:
        void operator()(TDelayedDestruction* dd) const { dd->destroy(); }
    };

    /// Keeps the object alive for the guard's lifetime. Null is allowed.
    class DestructorGuard {
    public:
        explicit DestructorGuard(TDelayedDestruction* dd)
            : dd_(dd)
        {
            if (dd_ != nullptr)
                ++dd_->guardCount_;
        }
        DestructorGuard(const DestructorGuard& other)
            : DestructorGuard(other.dd_)
        {
        }
        DestructorGuard& operator=(const DestructorGuard&) = delete;
        ~DestructorGuard()
        {
            if (dd_ == nullptr)
                return;
            --dd_->guardCount_;
            if (dd_->guardCount_ == 0 && dd_->destroyPending_)
                dd_->destroyNow(true);
        }

    private:
        TDelayedDestruction* dd_;
    };

    TDelayedDestruction(const TDelayedDestruction&) = delete;
    TDelayedDestruction& operator=(const TDelayedDestruction&) = delete;

    /// Deletes the object now, or when the last guard goes.
    virtual void destroy()
    {
        if (guardCount_ != 0) {
            destroyPending_ = true;
            return;
        }
        destroyNow(false);
    }

    uint32_t getDestructorGuardCount() const { return guardCount_; }
    bool isDestroyPending() const { return destroyPending_; }

protected:
    TDelayedDestruction() = default;
    /// Deletes the object; `delayed` tells whether a guard's release did it.
    virtual void destroyNow(bool delayed) { delete this; }
    virtual ~TDelayedDestruction() = default;

private:
    uint32_t guardCount_ = 0;
    bool destroyPending_ = false;
};

} // namespace thrift
} // namespace apache
