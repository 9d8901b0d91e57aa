// TAsyncSocket.h: a non-blocking TCP socket driven by one event base.
#pragma once

#include "mossbank/io/async/AsyncTimeout.h"
#include "mossbank/io/async/EventHandler.h"
#include "thrift/lib/cpp/async/TAsyncTransport.h"
#include "thrift/lib/cpp/transport/TSocketAddress.h"
#include "thrift/lib/cpp/transport/TTransportException.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace apache::thrift {
class ShutdownSocketSet;
}

namespace apache::thrift::async {

/// A TCP connection on one event base. Every operation, callback and
/// timeout runs on that event base's thread. Outcomes of connect, read and
/// write reach callbacks as TTransportException values, never as throws;
/// only the two address queries throw. Callbacks may call any operation of
/// the socket, `destroy` included: every operation that calls out holds a
/// DestructorGuard. The socket ends through `destroy`, which closes first.
class TAsyncSocket : public TAsyncTransport {
public:
    using UniquePtr = std::unique_ptr<TAsyncSocket, Destructor>;

    class ConnectCallback {
    public:
        virtual ~ConnectCallback() = default;
        virtual void connectSuccess() noexcept = 0;
        virtual void connectError(const transport::TTransportException& ex) noexcept = 0;
    };

    /// Level and option name of a socket option.
    struct SocketOptionKey {
        int level;
        int optname;
        bool operator<(const SocketOptionKey& other) const
        {
            return level < other.level || (level == other.level && optname < other.optname);
        }
    };
    using SocketOptionMap = std::map<SocketOptionKey, int>;

    static const SocketOptionMap emptySocketOptions;
    /// "0.0.0.0" port 0: bind nothing.
    static const transport::TSocketAddress& anyBindAddress();

    enum StateEnum : uint8_t {
        INITIAL = 0,
        CONNECTING = 1,
        ESTABLISHED = 2,
        CLOSED = 3,
        FAILED = 4,
    };

    enum ShutdownFlags : uint8_t {
        SHUT_WRITE_PENDING = 0x01,
        SHUT_WRITE = 0x02,
        SHUT_READ = 0x04,
    };

    /// An unconnected socket (INITIAL).
    explicit TAsyncSocket(mossbank::EventBase* eventBase);
    /// A socket over a connected descriptor (ESTABLISHED); the descriptor is
    /// taken as it is.
    TAsyncSocket(mossbank::EventBase* eventBase, int fd);

    static UniquePtr newSocket(mossbank::EventBase* eventBase) { return UniquePtr(new TAsyncSocket(eventBase)); }

    void destroy() override;

    // TAsyncTransport
    void setReadCallback(ReadCallback* callback) override;
    ReadCallback* getReadCallback() const override { return readCallback_; }
    void write(WriteCallback* callback, const void* buf, size_t bytes) override
    {
        write(callback, buf, bytes, WriteFlags::NONE);
    }
    void writev(WriteCallback* callback, const iovec* vec, size_t count) override
    {
        writev(callback, vec, count, WriteFlags::NONE);
    }
    void writeChain(WriteCallback* callback, std::unique_ptr<mossbank::IOBuf>&& buf,
        WriteFlags flags = WriteFlags::NONE) override;
    void close() override;
    void closeNow() override;
    void closeWithReset() override;
    void shutdownWrite() override;
    void shutdownWriteNow() override;
    bool isUsable() const override;
    bool hasReadableData() const override;
    bool isConnecting() const override { return state_ == CONNECTING; }
    bool hasFailed() const override { return state_ == FAILED; }
    void attachEventBase(mossbank::EventBase* eventBase) override;
    void detachEventBase() override;
    bool canDetach() const override;
    mossbank::EventBase* getEventBase() const override { return eventBase_; }
    void setSendTimeout(uint32_t milliseconds) override;
    uint32_t getSendTimeout() const override { return sendTimeout_; }
    void getLocalAddress(transport::TSocketAddress* address) const override;
    void getPeerAddress(transport::TSocketAddress* address) const override;
    void setEorTracking(bool) override { }
    uint32_t getAppBytesWritten() const override { return appBytesWritten_; }
    uint32_t getRawBytesWritten() const override { return getAppBytesWritten(); }
    uint32_t getAppBytesReceived() const override { return appBytesReceived_; }
    uint32_t getRawBytesReceived() const override { return getAppBytesReceived(); }

    virtual int getFd() const { return fd_; }
    /// Returns the descriptor still open and leaves the socket CLOSED.
    virtual int detachFd();
    /// `timeout` in milliseconds, 0 or less for none. The callback (may be
    /// null) hears exactly once, possibly before connect returns.
    virtual void connect(ConnectCallback* callback, const transport::TSocketAddress& address, int timeout = 0,
        const SocketOptionMap& options = emptySocketOptions,
        const transport::TSocketAddress& bindAddr = anyBindAddress());
    virtual void write(WriteCallback* callback, const void* buf, size_t bytes, WriteFlags flags);
    virtual void writev(WriteCallback* callback, const iovec* vec, size_t count, WriteFlags flags);
    virtual bool hasPendingReadEvent() const { return ioHandler_.isPending(); }

    /// 0, EINVAL without descriptor, else the errno of setsockopt.
    int setNoDelay(bool noDelay);

    StateEnum state() const { return state_; }
    uint8_t shutdownFlags() const { return shutdownFlags_; }
    uint16_t eventFlags() const { return eventFlags_; }
    void setShutdownSocketSet(ShutdownSocketSet* set) { shutdownSocketSet_ = set; }
    /// Bounds the reads of one readiness event; 0 (the default) is no bound.
    void setMaxReadsPerEvent(uint16_t maxReads) { readsPerEventLimit_ = maxReads; }

    enum ReadResult : ssize_t {
        READ_FAILED = -1,
        READ_WOULD_BLOCK = -2,
    };

protected:
    ~TAsyncSocket() override;

    class IoHandler : public mossbank::EventHandler {
    public:
        IoHandler(TAsyncSocket* socket, mossbank::EventBase* eventBase, int fd = -1)
            : EventHandler(eventBase, fd)
            , socket_(socket)
        {
        }
        void handlerReady(uint16_t events) noexcept override { socket_->ioRead(events); }

    private:
        TAsyncSocket* socket_;
    };

    class WriteTimeout : public mossbank::AsyncTimeout {
    public:
        WriteTimeout(TAsyncSocket* socket, mossbank::EventBase* eventBase)
            : AsyncTimeout(eventBase)
            , socket_(socket)
        {
        }
        void timeoutExpired() noexcept override { socket_->timeoutExpired(); }

    private:
        TAsyncSocket* socket_;
    };

    class WriteRequest;

    virtual void checkForBufferedRead() { }
    virtual void startInitialReadWrite() noexcept;
    virtual void handleRead() noexcept;
    virtual void handleWrite() noexcept;
    virtual void handleConnect() noexcept;
    virtual ssize_t readIntoBuffer(void* buf, size_t buflen);
    virtual ssize_t writeFromBuffers(const iovec* vec, uint32_t count, WriteFlags flags, uint32_t* countWritten,
        uint32_t* partialWritten);

    void ioRead(uint16_t events) noexcept;
    void timeoutExpired() noexcept;

    bool updateEventRegistration();
    bool updateEventRegistration(uint16_t enable, uint16_t disable);

    void writeImpl(WriteCallback* callback, const iovec* vec, size_t count, std::unique_ptr<mossbank::IOBuf>&& buf,
        WriteFlags flags);

    void beginFailure();
    void finishFailure();
    void failConnecting(const char* fn, const transport::TTransportException& ex);
    void failSocket(const char* fn, const transport::TTransportException& ex);
    void failReading(const char* fn, const transport::TTransportException& ex);
    void failWriting(const char* fn, const transport::TTransportException& ex);
    void failWriting(const char* fn, WriteCallback* callback, uint32_t bytesWritten,
        const transport::TTransportException& ex);
    void failPendingWrites(const transport::TTransportException& ex);
    void failInvalidState(ConnectCallback* callback);
    void failInvalidState(ReadCallback* callback);
    void failInvalidState(WriteCallback* callback);
    std::string describeWithAddresses(const std::string& message) const;
    void closeDescriptor();
    /// The socket's own description for log lines.
    std::string logPrefix() const;

    StateEnum state_;
    uint8_t shutdownFlags_ { 0 };
    uint16_t eventFlags_ { 0 };
    int fd_;
    mutable transport::TSocketAddress addr_;
    uint32_t sendTimeout_ { 0 };
    uint16_t readsPerEventLimit_ { 0 };
    mossbank::EventBase* eventBase_;
    WriteTimeout writeTimeout_;
    IoHandler ioHandler_;
    ConnectCallback* connectCallback_ { nullptr };
    ReadCallback* readCallback_ { nullptr };
    WriteRequest* writeReqHead_ { nullptr };
    WriteRequest* writeReqTail_ { nullptr };
    ShutdownSocketSet* shutdownSocketSet_ { nullptr };
    uint32_t appBytesReceived_ { 0 };
    uint32_t appBytesWritten_ { 0 };
};

} // namespace apache::thrift::async
