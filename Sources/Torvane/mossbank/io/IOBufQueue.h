// IOBufQueue.h: a queue of bytes held in an IOBuf chain.
//
// Chains and byte runs are appended at the tail; byte counts are split off
// the front. Used by one thread at a time.
#pragma once

#include <mossbank/io/IOBuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace mossbank {

class IOBufQueue {
public:
    struct Options {
        /// Keep the byte count up to date on every change, so that
        /// `chainLength` may be asked.
        bool cacheChainLength = false;
    };
    static Options cacheChainLength()
    {
        Options options;
        options.cacheChainLength = true;
        return options;
    }

    IOBufQueue();
    explicit IOBufQueue(const Options& options);
    IOBufQueue(const IOBufQueue&) = delete;
    IOBufQueue& operator=(const IOBufQueue&) = delete;

    /// Takes over `chain` and links it at the end; null is ignored.
    void appendChain(std::unique_ptr<IOBuf>&& chain);
    /// Copies `length` bytes to the end, into the last buffer while it is
    /// unshared and has room, else into new buffers of 2,000 to 8,000 bytes.
    void appendBytes(const void* bytes, size_t length);

    /// Writable room at the end: the last buffer's tailroom when it holds at
    /// least `minimum` bytes, else a new buffer of max(minimum,
    /// `newAllocationSize`) bytes. Returns the start and min(`maximum`, room).
    std::pair<void*, uint64_t> preallocate(uint64_t minimum, uint64_t newAllocationSize,
        uint64_t maximum = UINT64_MAX);
    /// Accounts for `count` bytes written at the place `preallocate` gave.
    void postallocate(uint64_t count);

    /// Removes `count` bytes from the front and returns them as a chain (null
    /// for 0). Throws std::underflow_error when the queue holds fewer.
    std::unique_ptr<IOBuf> split(size_t count);
    /// Drops `count` bytes from the front. Throws std::underflow_error when
    /// the queue holds fewer.
    void trimStart(size_t count);
    /// Takes the whole chain; the queue is empty afterwards.
    std::unique_ptr<IOBuf> move();

    /// The first buffer of the chain, null when empty.
    const IOBuf* front() const { return head_.get(); }
    /// True when the queue holds no buffer or only empty ones.
    bool empty() const;
    /// Bytes held. Throws std::invalid_argument unless the length is cached.
    size_t chainLength() const;
    const Options& options() const { return options_; }

private:
    Options options_;
    size_t chainLength_ = 0;
    std::unique_ptr<IOBuf> head_;
};

} // namespace mossbank
