// ShutdownSocketSet.h: a registry of socket descriptors shared between threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace apache::thrift {

/// One state byte per descriptor number below the capacity, each changed
/// only by compare-and-swap, so that another thread can shut registered
/// descriptors down while their owners close them. Descriptors at or above
/// the capacity are outside the set: `add` and `remove` ignore them and
/// `close` simply closes them.
class ShutdownSocketSet {
public:
    enum State : uint8_t {
        FREE = 0,
        IN_USE = 1,
        SHUTTING_DOWN = 2,
        SHUT_DOWN = 3,
        CLOSE_PENDING = 4,
    };

    explicit ShutdownSocketSet(size_t capacity);
    ShutdownSocketSet(const ShutdownSocketSet&) = delete;
    ShutdownSocketSet& operator=(const ShutdownSocketSet&) = delete;

    /// Registers a descriptor its owner just opened. Registering one twice is fatal.
    void add(int fd);
    /// Forgets a descriptor without closing it; waits while another thread shuts it down.
    void remove(int fd);
    /// Closes a descriptor (unless a shutdown is under way, which then closes
    /// it). Returns 0 or -1 like close, with EINTR counted as success.
    int close(int fd);

    State state(int fd) const;

private:
    size_t capacity_;
    std::unique_ptr<std::atomic<uint8_t>[]> data_;
};

} // namespace apache::thrift
