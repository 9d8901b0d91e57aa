#include <ti/quintar/lib/http/Window.h>

#include <glog/logging.h>

#include <limits>

namespace halvora::quintar {

namespace {
constexpr int64_t kMaxWindow = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinWindow = std::numeric_limits<int32_t>::min();
} // namespace

Window::Window(uint32_t capacity)
{
    CHECK(setCapacity(capacity));
}

int32_t Window::getSize() const
{
    return static_cast<int32_t>(static_cast<int64_t>(capacity_) - outstanding_);
}

uint32_t Window::getNonNegativeSize() const
{
    int32_t size = getSize();
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

uint32_t Window::getCapacity() const
{
    return static_cast<uint32_t>(capacity_);
}

uint32_t Window::getOutstanding() const
{
    return outstanding_ > 0 ? static_cast<uint32_t>(outstanding_) : 0;
}

bool Window::reserve(int32_t amount, bool strict)
{
    if (amount < 0) {
        VLOG(3) << "Cannot shrink window by more than 2^31 - 1. "
                << "Attempted decrement of " << static_cast<uint32_t>(amount);
        return false;
    }
    if (outstanding_ > 0 && amount > kMaxWindow - outstanding_) {
        VLOG(3) << "Overflow detected. Window change failed.";
        return false;
    }
    int64_t newOutstanding = static_cast<int64_t>(outstanding_) + amount;
    if (strict && newOutstanding > capacity_) {
        VLOG(3) << "Outstanding bytes (" << newOutstanding << ") exceeded "
                << "window capacity (" << capacity_ << ")";
        return false;
    }
    outstanding_ = static_cast<int32_t>(newOutstanding);
    return true;
}

bool Window::free(int32_t amount)
{
    if (amount < 0) {
        VLOG(3) << "Cannot expand window by more than 2^31 - 1. "
                << "Attempted increment of " << static_cast<uint32_t>(amount);
        return false;
    }
    int64_t newOutstanding = static_cast<int64_t>(outstanding_) - amount;
    if (outstanding_ < 0 && newOutstanding < kMinWindow) {
        VLOG(3) << "Underflow detected. Window change failed.";
        return false;
    }
    if (newOutstanding < static_cast<int64_t>(capacity_) - kMaxWindow) {
        VLOG(3) << "Window exceeded 2^31 - 1. Window change failed.";
        return false;
    }
    outstanding_ = static_cast<int32_t>(newOutstanding);
    return true;
}

bool Window::setCapacity(uint32_t capacity)
{
    if (capacity > kMaxWindow) {
        VLOG(3) << "Cannot set initial window > 2^31 -1.";
        return false;
    }
    if (static_cast<int64_t>(capacity) > capacity_
        && static_cast<int64_t>(capacity) - outstanding_ > kMaxWindow) {
        VLOG(3) << "Increasing the capacity overflowed the window";
        return false;
    }
    capacity_ = static_cast<int32_t>(capacity);
    return true;
}

} // namespace halvora::quintar
