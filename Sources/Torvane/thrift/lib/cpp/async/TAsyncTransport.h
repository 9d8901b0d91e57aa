// TAsyncTransport.h: the transport interface between sockets and sessions.
#pragma once

#include "thrift/lib/cpp/async/TDelayedDestruction.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/uio.h>

namespace mossbank {
class EventBase;
class IOBuf;
} // namespace mossbank

namespace apache::thrift::transport {
class TSocketAddress;
class TTransportException;
} // namespace apache::thrift::transport

namespace apache::thrift::async {

/// Flags of a write, passed down to the socket's gather write.
enum class WriteFlags : uint32_t {
    NONE = 0x00,
    /// More data follows at once.
    CORK = 0x01,
    /// The write ends an application record.
    EOR = 0x02,
};

inline WriteFlags operator|(WriteFlags a, WriteFlags b)
{
    return static_cast<WriteFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

inline WriteFlags operator&(WriteFlags a, WriteFlags b)
{
    return static_cast<WriteFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

inline WriteFlags operator~(WriteFlags a)
{
    return static_cast<WriteFlags>(~static_cast<uint32_t>(a));
}

inline bool isSet(WriteFlags flags, WriteFlags flag)
{
    return (flags & flag) == flag;
}

/// A byte stream driven by one event base. Every operation runs on that
/// event base's thread; outcomes reach the read and write callbacks, each
/// exactly once per accepted operation, possibly before the operation that
/// caused them returns. The transport ends through `destroy`, never delete.
class TAsyncTransport : public TDelayedDestruction {
public:
    class ReadCallback {
    public:
        virtual ~ReadCallback() = default;
        /// Where the next read goes: at most `*lenReturn` bytes at `*bufReturn`.
        virtual void getReadBuffer(void** bufReturn, size_t* lenReturn) = 0;
        /// `len` bytes were read into the buffer of the last getReadBuffer.
        virtual void readDataAvailable(size_t len) noexcept = 0;
        /// The peer ended its stream or the transport closed locally; the
        /// callback was uninstalled first.
        virtual void readEOF() noexcept = 0;
        /// Reading failed; the callback was uninstalled first.
        virtual void readError(const transport::TTransportException& ex) noexcept = 0;
    };

    class WriteCallback {
    public:
        virtual ~WriteCallback() = default;
        /// Every byte of the write was handed to the system.
        virtual void writeSuccess() noexcept = 0;
        /// The write failed after `bytesWritten` of its bytes were sent.
        virtual void writeError(uint32_t bytesWritten, const transport::TTransportException& ex) noexcept = 0;
    };

    virtual void setReadCallback(ReadCallback* callback) = 0;
    virtual ReadCallback* getReadCallback() const = 0;
    virtual void write(WriteCallback* callback, const void* buf, size_t bytes) = 0;
    virtual void writev(WriteCallback* callback, const iovec* vec, size_t count) = 0;
    /// The chain belongs to the transport from the call on.
    virtual void writeChain(WriteCallback* callback, std::unique_ptr<mossbank::IOBuf>&& buf,
        WriteFlags flags = WriteFlags::NONE)
        = 0;
    /// Closes after the pending writes.
    virtual void close() = 0;
    virtual void closeNow() = 0;
    /// Closes so that the peer sees a connection reset.
    virtual void closeWithReset() = 0;
    /// Shuts the sending side after the pending writes.
    virtual void shutdownWrite() = 0;
    virtual void shutdownWriteNow() = 0;
    virtual bool isUsable() const = 0;
    virtual bool hasReadableData() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool hasFailed() const = 0;
    virtual void attachEventBase(mossbank::EventBase* eventBase) = 0;
    virtual void detachEventBase() = 0;
    virtual bool canDetach() const = 0;
    virtual mossbank::EventBase* getEventBase() const = 0;
    /// 0 turns the send timeout off.
    virtual void setSendTimeout(uint32_t milliseconds) = 0;
    virtual uint32_t getSendTimeout() const = 0;
    /// Both throw TTransportException when the system cannot tell.
    virtual void getLocalAddress(transport::TSocketAddress* address) const = 0;
    virtual void getPeerAddress(transport::TSocketAddress* address) const = 0;
    virtual void setEorTracking(bool track) = 0;
    virtual uint32_t getAppBytesWritten() const = 0;
    virtual uint32_t getRawBytesWritten() const = 0;
    virtual uint32_t getAppBytesReceived() const = 0;
    virtual uint32_t getRawBytesReceived() const = 0;

protected:
    ~TAsyncTransport() override = default;
};

} // namespace apache::thrift::async
