// Window.h: flow-control window arithmetic shared by streams and the
// connection.
//
// A window has a capacity and a count of outstanding bytes (sent or
// received and not yet returned); its size is the difference and may be
// negative after the capacity shrank. No size, capacity or outstanding
// count may pass 2^31-1. A refused change returns false and leaves the
// window unchanged.
#pragma once

#include <cstdint>

namespace halvora::quintar {

class Window {
public:
    /// Stops the process when `capacity` exceeds 2^31-1.
    explicit Window(uint32_t capacity);

    int32_t getSize() const;
    /// The size, 0 when negative.
    uint32_t getNonNegativeSize() const;
    uint32_t getCapacity() const;
    /// The outstanding count, 0 when negative.
    uint32_t getOutstanding() const;

    /// Takes `amount` bytes from the window. With `strict`, the outstanding
    /// count may not pass the capacity.
    bool reserve(int32_t amount, bool strict = true);
    /// Returns `amount` bytes to the window.
    bool free(int32_t amount);
    /// Changes the capacity; the outstanding count is kept, so shrinking
    /// may make the size negative.
    bool setCapacity(uint32_t capacity);

private:
    int32_t outstanding_ = 0;
    int32_t capacity_ = 0;
};

} // namespace halvora::quintar
