// TAsyncSocket.cpp
#include "thrift/lib/cpp/async/TAsyncSocket.h"

#include "mossbank/io/IOBuf.h"
#include "mossbank/io/async/EventBase.h"
#include "thrift/lib/cpp/ShutdownSocketSet.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <typeinfo>

#include <event2/event.h>
#include <glog/logging.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;
using mossbank::EventBase;
using mossbank::IOBuf;

namespace apache::thrift::async {

const TAsyncSocket::SocketOptionMap TAsyncSocket::emptySocketOptions;

const TSocketAddress& TAsyncSocket::anyBindAddress()
{
    static const TSocketAddress* address = [] {
        auto* any = new TSocketAddress();
        any->setFromIpPort("0.0.0.0", 0);
        return any;
    }();
    return *address;
}

// One pending write: the header and then its iovec entries, in one block.
class TAsyncSocket::WriteRequest {
public:
    static WriteRequest* newRequest(WriteCallback* callback, const iovec* ops, uint32_t opCount,
        std::unique_ptr<IOBuf>&& ioBuf, WriteFlags flags)
    {
        void* block = malloc(sizeof(WriteRequest) + sizeof(iovec) * opCount);
        if (!block)
            throw std::bad_alloc();
        auto* request = new (block) WriteRequest(callback, opCount, std::move(ioBuf), flags);
        memcpy(request->ops(), ops, sizeof(iovec) * opCount);
        return request;
    }

    void destroy()
    {
        this->~WriteRequest();
        free(this);
    }

    iovec* ops() { return reinterpret_cast<iovec*>(this + 1); }
    const iovec* remainingOps() { return ops() + opIndex_; }
    uint32_t remainingOpCount() const { return opCount_ - opIndex_; }
    WriteCallback* callback() const { return callback_; }
    uint32_t bytesWritten() const { return bytesWritten_; }
    WriteFlags flags() const { return flags_; }
    WriteRequest* next() const { return next_; }
    void setNext(WriteRequest* next) { next_ = next; }

    // Records progress: `wholeOps` more entries done, `partialBytes` of the
    // next one sent, `totalBytes` in all.
    void consume(uint32_t wholeOps, uint32_t partialBytes, uint32_t totalBytes)
    {
        opIndex_ += wholeOps;
        // Buffers released here are always sent or empty: writeChain gives
        // empty buffers no entry, so the first wholeOps buffers hold at most
        // the first wholeOps entries.
        for (uint32_t i = 0; i < wholeOps && ioBuf_; ++i)
            ioBuf_ = ioBuf_->pop();
        if (opIndex_ < opCount_) {
            iovec& current = ops()[opIndex_];
            current.iov_base = static_cast<uint8_t*>(current.iov_base) + partialBytes;
            current.iov_len -= partialBytes;
        }
        bytesWritten_ += totalBytes;
    }

private:
    WriteRequest(WriteCallback* callback, uint32_t opCount, std::unique_ptr<IOBuf>&& ioBuf, WriteFlags flags)
        : callback_(callback)
        , opCount_(opCount)
        , flags_(flags)
        , ioBuf_(std::move(ioBuf))
    {
    }
    ~WriteRequest() = default;

    WriteRequest* next_ { nullptr };
    WriteCallback* callback_;
    uint32_t bytesWritten_ { 0 };
    uint32_t opCount_;
    uint32_t opIndex_ { 0 };
    WriteFlags flags_;
    std::unique_ptr<IOBuf> ioBuf_;
};

static_assert(sizeof(TAsyncSocket::SocketOptionMap::mapped_type) == 4);

TAsyncSocket::TAsyncSocket(EventBase* eventBase)
    : state_(INITIAL)
    , fd_(-1)
    , eventBase_(eventBase)
    , writeTimeout_(this, eventBase)
    , ioHandler_(this, eventBase)
{
    VLOG(5) << "new TAsyncSocket(" << this << ", evb=" << eventBase << ")";
}

TAsyncSocket::TAsyncSocket(EventBase* eventBase, int fd)
    : state_(ESTABLISHED)
    , fd_(fd)
    , eventBase_(eventBase)
    , writeTimeout_(this, eventBase)
    , ioHandler_(this, eventBase, fd)
{
    VLOG(5) << "new TAsyncSocket(" << this << ", evb=" << eventBase << ", fd=" << fd << ")";
}

TAsyncSocket::~TAsyncSocket()
{
    VLOG(7) << "actual destruction of TAsyncSocket(this=" << this << ", evb=" << eventBase_ << ", fd=" << fd_
            << ", state=" << int(state_) << ")";
}

std::string TAsyncSocket::logPrefix() const
{
    std::ostringstream out;
    out << "TAsyncSocket(this=" << this << ", fd=" << fd_ << ", state=" << int(state_)
        << " host=" << addr_.describe();
    return out.str();
}

void TAsyncSocket::destroy()
{
    VLOG(5) << "TAsyncSocket::destroy(this=" << this << ", evb=" << eventBase_ << ", fd=" << fd_
            << ", state=" << int(state_);
    closeNow();
    TDelayedDestruction::destroy();
}

int TAsyncSocket::detachFd()
{
    VLOG(6) << "TAsyncSocket::detachFd(this=" << this << ", fd=" << fd_ << ", evb=" << eventBase_
            << ", state=" << int(state_) << ", events=" << std::hex << eventFlags_ << std::dec << ")";
    if (shutdownSocketSet_)
        shutdownSocketSet_->remove(fd_);
    int fd = fd_;
    fd_ = -1;
    // Everything pending hears "socket closed locally"; the descriptor stays
    // open since fd_ is already -1.
    closeNow();
    ioHandler_.changeHandlerFD(-1);
    return fd;
}

void TAsyncSocket::connect(ConnectCallback* callback, const TSocketAddress& address, int timeout,
    const SocketOptionMap& options, const TSocketAddress& bindAddr)
{
    DestructorGuard guard(this);
    addr_ = address;

    if (state_ != INITIAL) {
        failInvalidState(callback);
        return;
    }
    state_ = CONNECTING;
    connectCallback_ = callback;

    try {
        // Non-blocking and close-on-exec from the start.
        fd_ = ::socket(address.getFamily(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            int errnoCopy = errno;
            throw TTransportException(TTransportException::INTERNAL_ERROR,
                describeWithAddresses("failed to create socket"), errnoCopy);
        }
        if (shutdownSocketSet_)
            shutdownSocketSet_->add(fd_);
        ioHandler_.changeHandlerFD(fd_);

        // Linux has no per-descriptor no-SIGPIPE flag: every send of this
        // class passes MSG_NOSIGNAL instead.

        if (address.getFamily() != AF_UNIX)
            (void)setNoDelay(true);

        VLOG(5) << "TAsyncSocket::connect(this=" << this << ", evb=" << eventBase_ << ", fd=" << fd_
                << ", host=" << address.describe();

        if (!(bindAddr == anyBindAddress())) {
            int one = 1;
            if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
                int errnoCopy = errno;
                closeDescriptor();
                throw TTransportException(TTransportException::NOT_OPEN,
                    "failed to setsockopt prior to bind on " + bindAddr.describe(), errnoCopy);
            }
            if (::bind(fd_, bindAddr.getAddress(), bindAddr.getActualSize()) != 0) {
                int errnoCopy = errno;
                closeDescriptor();
                throw TTransportException(TTransportException::NOT_OPEN,
                    "failed to bind to async socket: " + bindAddr.describe(), errnoCopy);
            }
        }

        for (const auto& [key, value] : options) {
            if (::setsockopt(fd_, key.level, key.optname, &value, sizeof(value)) != 0) {
                int errnoCopy = errno;
                throw TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to set socket option"), errnoCopy);
            }
        }

        int result = ::connect(fd_, address.getAddress(), address.getActualSize());
        if (result < 0) {
            if (errno != EINPROGRESS) {
                int errnoCopy = errno;
                throw TTransportException(TTransportException::NOT_OPEN, "connect failed (immediately)", errnoCopy);
            }
            if (timeout > 0 && !writeTimeout_.scheduleTimeout(static_cast<uint32_t>(timeout))) {
                throw TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to schedule TAsyncSocket connect timeout"));
            }
            // One-shot: libevent drops the registration when it fires.
            eventFlags_ = EV_WRITE;
            if (!ioHandler_.registerHandler(EV_WRITE)) {
                throw TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to register TAsyncSocket connect handler"));
            }
            return;
        }
    } catch (const TTransportException& ex) {
        failConnecting("connect", ex);
        return;
    } catch (const std::exception& ex) {
        VLOG(4) << "TAsyncSocket::connect(this=" << this << ", fd=" << fd_ << "): unexpected "
                << typeid(ex).name() << " exception: " << ex.what();
        TTransportException tex(TTransportException::INTERNAL_ERROR,
            describeWithAddresses(std::string("unexpected exception: ") + ex.what()));
        failConnecting("connect", tex);
        return;
    }

    VLOG(8) << "TAsyncSocket::connect succeeded immediately; this=" << this;
    state_ = ESTABLISHED;
    if (connectCallback_) {
        ConnectCallback* callbackCopy = connectCallback_;
        connectCallback_ = nullptr;
        callbackCopy->connectSuccess();
    }
}

void TAsyncSocket::setSendTimeout(uint32_t milliseconds)
{
    sendTimeout_ = milliseconds;
    if ((eventFlags_ & EV_WRITE) && state_ != CONNECTING) {
        if (sendTimeout_ == 0) {
            writeTimeout_.cancelTimeout();
        } else if (!writeTimeout_.scheduleTimeout(sendTimeout_)) {
            failWriting("setSendTimeout",
                TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to reschedule send timeout in setSendTimeout")));
        }
    }
}

void TAsyncSocket::setReadCallback(ReadCallback* callback)
{
    VLOG(6) << "TAsyncSocket::setReadCallback() this=" << this << ", fd=" << fd_ << ", callback=" << callback
            << ", state=" << int(state_);

    // Removing a callback that is already gone is allowed also without an
    // event base.
    if (callback == readCallback_)
        return;

    if (shutdownFlags_ & SHUT_READ) {
        if (callback)
            failInvalidState(callback);
        else
            readCallback_ = nullptr;
        return;
    }

    DestructorGuard guard(this);
    switch (state_) {
    case CONNECTING:
        // Registered once the connection is established.
        readCallback_ = callback;
        return;
    case ESTABLISHED: {
        readCallback_ = callback;
        uint16_t oldFlags = eventFlags_;
        if (readCallback_)
            eventFlags_ |= EV_READ;
        else
            eventFlags_ &= ~EV_READ;
        if (eventFlags_ != oldFlags)
            (void)updateEventRegistration();
        if (readCallback_)
            checkForBufferedRead();
        return;
    }
    case INITIAL:
    case CLOSED:
    case FAILED:
        failInvalidState(callback);
        return;
    }
    failInvalidState(callback);
}

void TAsyncSocket::writeChain(WriteCallback* callback, std::unique_ptr<IOBuf>&& buf, WriteFlags flags)
{
    if (!buf) {
        writeImpl(callback, nullptr, 0, nullptr, flags);
        return;
    }
    constexpr size_t kSmallSizeMax = 64;
    size_t count = buf->countChainElements();
    iovec small[kSmallSizeMax];
    std::unique_ptr<iovec[]> large;
    iovec* vec = small;
    if (count > kSmallSizeMax) {
        large.reset(new iovec[count]);
        vec = large.get();
    }
    size_t used = 0;
    const IOBuf* current = buf.get();
    do {
        if (current->length() > 0) {
            vec[used].iov_base = const_cast<uint8_t*>(current->data());
            vec[used].iov_len = current->length();
            ++used;
        }
        current = current->next();
    } while (current != buf.get());
    writeImpl(callback, vec, used, std::move(buf), flags);
}

void TAsyncSocket::write(WriteCallback* callback, const void* buf, size_t bytes, WriteFlags flags)
{
    iovec op;
    op.iov_base = const_cast<void*>(buf);
    op.iov_len = bytes;
    writeImpl(callback, &op, 1, nullptr, flags);
}

void TAsyncSocket::writev(WriteCallback* callback, const iovec* vec, size_t count, WriteFlags flags)
{
    writeImpl(callback, vec, count, nullptr, flags);
}

void TAsyncSocket::writeImpl(WriteCallback* callback, const iovec* vec, size_t count,
    std::unique_ptr<IOBuf>&& buf, WriteFlags flags)
{
    VLOG(6) << "TAsyncSocket::writev() this=" << this << ", fd=" << fd_ << ", callback=" << callback
            << ", count=" << count << ", state=" << int(state_);
    DestructorGuard guard(this);
    std::unique_ptr<IOBuf> ioBuf(std::move(buf));

    if (shutdownFlags_ & (SHUT_WRITE | SHUT_WRITE_PENDING)) {
        failInvalidState(callback);
        return;
    }

    uint32_t countWritten = 0;
    uint32_t partialWritten = 0;
    ssize_t bytesWritten = 0;
    bool mustRegister = false;
    if (state_ == ESTABLISHED && !isConnecting()) {
        if (!writeReqHead_) {
            bytesWritten = writeFromBuffers(vec, static_cast<uint32_t>(count), flags, &countWritten, &partialWritten);
            if (bytesWritten < 0) {
                int errnoCopy = errno;
                failWriting("writeImpl", callback, 0,
                    TTransportException(TTransportException::INTERNAL_ERROR, describeWithAddresses("writev failed"),
                        errnoCopy));
                return;
            }
            if (countWritten == count) {
                if (callback)
                    callback->writeSuccess();
                return;
            }
            mustRegister = true;
        }
    } else if (!isConnecting()) {
        failInvalidState(callback);
        return;
    }

    WriteRequest* request;
    try {
        request = WriteRequest::newRequest(callback, vec + countWritten, static_cast<uint32_t>(count - countWritten),
            std::move(ioBuf), flags);
    } catch (const std::exception& ex) {
        failWriting("writeImpl", callback, static_cast<uint32_t>(bytesWritten),
            TTransportException(TTransportException::INTERNAL_ERROR,
                describeWithAddresses(std::string("failed to append new WriteRequest: ") + ex.what())));
        return;
    }
    request->consume(0, partialWritten, static_cast<uint32_t>(bytesWritten));

    if (!writeReqTail_) {
        writeReqHead_ = writeReqTail_ = request;
    } else {
        writeReqTail_->setNext(request);
        writeReqTail_ = request;
    }

    if (mustRegister) {
        if (!updateEventRegistration(EV_WRITE, 0))
            return;
        if (sendTimeout_ > 0 && !writeTimeout_.scheduleTimeout(sendTimeout_)) {
            failWriting("writeImpl",
                TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to schedule send timeout")));
        }
    }
}

void TAsyncSocket::close()
{
    VLOG(5) << "TAsyncSocket::close(): this=" << this << ", fd_=" << fd_ << ", state=" << int(state_)
            << ", shutdownFlags=" << std::hex << int(shutdownFlags_) << std::dec;

    if (!writeReqHead_ || (state_ != CONNECTING && state_ != ESTABLISHED)) {
        closeNow();
        return;
    }

    DestructorGuard guard(this);
    shutdownFlags_ |= (SHUT_READ | SHUT_WRITE_PENDING);
    if (readCallback_) {
        if (!updateEventRegistration(0, EV_READ))
            return;
        ReadCallback* callback = readCallback_;
        readCallback_ = nullptr;
        callback->readEOF();
    }
}

static const TTransportException& socketClosedLocally()
{
    static const TTransportException* ex
        = new TTransportException(TTransportException::END_OF_FILE, "socket closed locally");
    return *ex;
}

static const TTransportException& socketShutdownForWrites()
{
    static const TTransportException* ex
        = new TTransportException(TTransportException::END_OF_FILE, "socket shutdown for writes");
    return *ex;
}

void TAsyncSocket::closeNow()
{
    VLOG(5) << "TAsyncSocket::closeNow(): this=" << this << ", fd_=" << fd_ << ", state=" << int(state_)
            << ", shutdownFlags=" << std::hex << int(shutdownFlags_) << std::dec;
    DestructorGuard guard(this);

    switch (state_) {
    case CONNECTING:
    case ESTABLISHED: {
        shutdownFlags_ |= (SHUT_READ | SHUT_WRITE);
        state_ = CLOSED;
        writeTimeout_.cancelTimeout();
        if (eventFlags_ != 0) {
            eventFlags_ = 0;
            (void)updateEventRegistration();
        }
        if (fd_ >= 0) {
            ioHandler_.changeHandlerFD(-1);
            closeDescriptor();
        }
        if (connectCallback_) {
            ConnectCallback* callback = connectCallback_;
            connectCallback_ = nullptr;
            callback->connectError(socketClosedLocally());
        }
        failPendingWrites(socketClosedLocally());
        if (readCallback_) {
            ReadCallback* callback = readCallback_;
            readCallback_ = nullptr;
            callback->readEOF();
        }
        return;
    }
    case CLOSED:
    case FAILED:
        // A close from inside a callback of an earlier close or failure.
        return;
    case INITIAL:
        shutdownFlags_ |= (SHUT_READ | SHUT_WRITE);
        state_ = CLOSED;
        return;
    }
    LOG(ERROR) << "TAsyncSocket::closeNow() (this=" << this << ", fd=" << fd_ << ") called in unknown state "
               << int(state_);
}

void TAsyncSocket::closeWithReset()
{
    if (fd_ >= 0) {
        struct linger optLinger = { 1, 0 };
        if (::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &optLinger, sizeof(optLinger)) != 0) {
            VLOG(2) << "TAsyncSocket::closeWithReset(): error setting SO_LINGER "
                    << "on " << fd_ << ": errno=" << errno;
        }
    }
    closeNow();
}

void TAsyncSocket::shutdownWrite()
{
    VLOG(5) << "TAsyncSocket::shutdownWrite(): this=" << this << ", fd=" << fd_ << ", state=" << int(state_)
            << ", shutdownFlags=" << std::hex << int(shutdownFlags_) << std::dec;
    if (writeReqHead_) {
        // Carried out when the last queued write is sent.
        shutdownFlags_ |= SHUT_WRITE_PENDING;
        return;
    }
    shutdownWriteNow();
}

void TAsyncSocket::shutdownWriteNow()
{
    VLOG(5) << "TAsyncSocket::shutdownWriteNow(): this=" << this << ", fd=" << fd_ << ", state=" << int(state_)
            << ", shutdownFlags=" << std::hex << int(shutdownFlags_) << std::dec;
    if (shutdownFlags_ & SHUT_WRITE)
        return;
    if (shutdownFlags_ & SHUT_READ) {
        closeNow();
        return;
    }

    DestructorGuard guard(this);
    switch (state_) {
    case ESTABLISHED:
        shutdownFlags_ |= SHUT_WRITE;
        writeTimeout_.cancelTimeout();
        if (!updateEventRegistration(0, EV_WRITE))
            return;
        ::shutdown(fd_, SHUT_WR);
        failPendingWrites(socketShutdownForWrites());
        return;
    case CONNECTING:
        // handleConnect shuts the sending side once connected.
        shutdownFlags_ |= SHUT_WRITE_PENDING;
        failPendingWrites(socketShutdownForWrites());
        return;
    case INITIAL:
        shutdownFlags_ |= SHUT_WRITE_PENDING;
        return;
    case CLOSED:
    case FAILED:
        VLOG(4) << "TAsyncSocket::shutdownWriteNow() (this=" << this << ", fd=" << fd_ << ") in unexpected state "
                << int(state_) << " with SHUT_WRITE not set (" << std::hex << int(shutdownFlags_) << std::dec << ")";
        return;
    }
    LOG(ERROR) << "TAsyncSocket::shutdownWriteNow() (this=" << this << ", fd=" << fd_ << ") called in unknown state "
               << int(state_);
}

bool TAsyncSocket::isUsable() const
{
    return (state_ == CONNECTING || state_ == ESTABLISHED) && shutdownFlags_ == 0 && eventBase_ != nullptr;
}

bool TAsyncSocket::hasReadableData() const
{
    if (fd_ == -1)
        return false;
    struct pollfd fds[1];
    fds[0].fd = fd_;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    return ::poll(fds, 1, 0) == 1;
}

void TAsyncSocket::attachEventBase(EventBase* eventBase)
{
    VLOG(5) << "TAsyncSocket::attachEventBase(this=" << this << ", fd=" << fd_ << ", old evb=" << eventBase_
            << ", new evb=" << eventBase << ", state=" << int(state_) << ", events=" << std::hex << eventFlags_
            << std::dec << ")";
    CHECK(eventBase_ == nullptr) << "attachEventBase() on a socket that has an event base";
    eventBase_ = eventBase;
    // initHandler binds the unregistered handler whatever base it was on
    // before (detaching leaves the handler's old base pointer in place).
    ioHandler_.initHandler(eventBase, fd_);
    writeTimeout_.attachEventBase(eventBase);
}

void TAsyncSocket::detachEventBase()
{
    VLOG(5) << "TAsyncSocket::detachEventBase(this=" << this << ", fd=" << fd_ << ", old evb=" << eventBase_
            << ", state=" << int(state_) << ", events=" << std::hex << eventFlags_ << std::dec << ")";
    CHECK(canDetach()) << "detachEventBase() on a socket with registered events or timeouts";
    eventBase_ = nullptr;
    ioHandler_.detachEventBase();
    writeTimeout_.detachEventBase();
}

bool TAsyncSocket::canDetach() const
{
    return !ioHandler_.isHandlerRegistered() && !writeTimeout_.isScheduled();
}

void TAsyncSocket::getLocalAddress(TSocketAddress* address) const
{
    address->setFromLocalAddress(fd_);
}

void TAsyncSocket::getPeerAddress(TSocketAddress* address) const
{
    if (!addr_.isInitialized())
        addr_.setFromPeerAddress(fd_);
    *address = addr_;
}

int TAsyncSocket::setNoDelay(bool noDelay)
{
    if (fd_ < 0) {
        VLOG(4) << "TAsyncSocket::setNoDelay() called on non-open socket " << this << "(state=" << int(state_)
                << ")";
        return EINVAL;
    }
    int value = noDelay ? 1 : 0;
    if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) != 0) {
        int errnoCopy = errno;
        VLOG(2) << "failed to update TCP_NODELAY option on TAsyncSocket " << this << " (fd=" << fd_
                << ", state=" << int(state_) << "): " << errnoText(errnoCopy);
        return errnoCopy;
    }
    return 0;
}

void TAsyncSocket::ioRead(uint16_t events) noexcept
{
    VLOG(7) << "TAsyncSocket::ioRead() this=" << this << ", fd" << fd_ << ", events=" << std::hex << events
            << std::dec << ", state=" << int(state_);
    DestructorGuard guard(this);
    uint16_t relevant = events & (EV_READ | EV_WRITE);
    if (relevant == EV_READ) {
        handleRead();
    } else if (relevant == EV_WRITE) {
        handleWrite();
    } else if (relevant == (EV_READ | EV_WRITE)) {
        EventBase* originalBase = eventBase_;
        handleWrite();
        if (eventBase_ != originalBase)
            return;
        if (readCallback_)
            handleRead();
    } else {
        VLOG(4) << "TAsyncSocket::ioRead() called with unexpected events " << std::hex << events << std::dec
                << "(this=" << this << ")";
        LOG(FATAL) << "TAsyncSocket::ioRead() called with unexpected events " << std::hex << events;
    }
}

void TAsyncSocket::handleRead() noexcept
{
    VLOG(5) << "TAsyncSocket::handleRead() this=" << this << ", fd=" << fd_ << ", state=" << int(state_);
    EventBase* originalBase = eventBase_;
    uint16_t numReads = 0;
    while (readCallback_ && eventBase_ == originalBase) {
        void* buf = nullptr;
        size_t buflen = 0;
        try {
            readCallback_->getReadBuffer(&buf, &buflen);
        } catch (const TTransportException& ex) {
            failReading("handleRead", ex);
            return;
        } catch (const std::exception& ex) {
            failReading("handleRead",
                TTransportException(TTransportException::BAD_ARGS,
                    std::string("ReadCallback::getReadBuffer() threw exception: ") + ex.what()));
            return;
        } catch (...) {
            failReading("handleRead",
                TTransportException(TTransportException::BAD_ARGS,
                    "ReadCallback::getReadBuffer() threw non-exception type"));
            return;
        }
        // getReadBuffer may have closed the socket or removed itself.
        if (!readCallback_ || eventBase_ != originalBase)
            return;
        if (!buf || buflen == 0) {
            failReading("handleRead",
                TTransportException(TTransportException::BAD_ARGS,
                    "ReadCallback::getReadBuffer() returned empty buffer"));
            return;
        }

        ssize_t bytesRead = readIntoBuffer(buf, buflen);
        if (bytesRead > 0) {
            readCallback_->readDataAvailable(static_cast<size_t>(bytesRead));
            // A short read means the socket is drained for now.
            if (static_cast<size_t>(bytesRead) < buflen)
                return;
            if (readsPerEventLimit_ && ++numReads >= readsPerEventLimit_)
                return;
            continue;
        }
        if (bytesRead == READ_WOULD_BLOCK)
            return;
        if (bytesRead == READ_FAILED) {
            int errnoCopy = errno;
            failReading("handleRead",
                TTransportException(TTransportException::INTERNAL_ERROR, describeWithAddresses("recv() failed"),
                    errnoCopy));
            return;
        }
        // End of stream: a half close, writing goes on.
        shutdownFlags_ |= SHUT_READ;
        if (!updateEventRegistration(0, EV_READ))
            return;
        ReadCallback* callback = readCallback_;
        readCallback_ = nullptr;
        callback->readEOF();
        return;
    }
}

ssize_t TAsyncSocket::readIntoBuffer(void* buf, size_t buflen)
{
    ssize_t bytes = ::recv(fd_, buf, buflen, MSG_DONTWAIT);
    if (bytes < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return READ_WOULD_BLOCK;
        return READ_FAILED;
    }
    appBytesReceived_ += static_cast<uint32_t>(bytes);
    return bytes;
}

void TAsyncSocket::handleWrite() noexcept
{
    VLOG(5) << "TAsyncSocket::handleWrite() this=" << this << ", fd=" << fd_ << ", state=" << int(state_);
    if (state_ == CONNECTING) {
        handleConnect();
        return;
    }

    EventBase* originalBase = eventBase_;
    while (writeReqHead_ && eventBase_ == originalBase) {
        WriteRequest* head = writeReqHead_;
        WriteFlags flags = head->flags();
        if (head->next())
            flags = flags | WriteFlags::CORK;
        uint32_t countWritten = 0;
        uint32_t partialWritten = 0;
        ssize_t bytesWritten
            = writeFromBuffers(head->remainingOps(), head->remainingOpCount(), flags, &countWritten, &partialWritten);
        if (bytesWritten < 0) {
            int errnoCopy = errno;
            failWriting("handleWrite",
                TTransportException(TTransportException::INTERNAL_ERROR, describeWithAddresses("writev() failed"),
                    errnoCopy));
            return;
        }

        if (countWritten == head->remainingOpCount()) {
            writeReqHead_ = head->next();
            if (!writeReqHead_) {
                writeReqTail_ = nullptr;
                if (eventFlags_ & EV_WRITE) {
                    if (!updateEventRegistration(0, EV_WRITE))
                        return;
                    writeTimeout_.cancelTimeout();
                }
                if (shutdownFlags_ & SHUT_WRITE_PENDING) {
                    shutdownFlags_ |= SHUT_WRITE;
                    if (shutdownFlags_ & SHUT_READ) {
                        // The last write after close(): finish closing.
                        state_ = CLOSED;
                        ioHandler_.changeHandlerFD(-1);
                        closeDescriptor();
                    } else {
                        ::shutdown(fd_, SHUT_WR);
                    }
                }
            }
            WriteCallback* callback = head->callback();
            head->destroy();
            if (callback)
                callback->writeSuccess();
            continue;
        }

        // Partial write: wait for writability before the next attempt.
        head->consume(countWritten, partialWritten, static_cast<uint32_t>(bytesWritten));
        if (!(eventFlags_ & EV_WRITE)) {
            if (!updateEventRegistration(EV_WRITE, 0))
                return;
        }
        if (sendTimeout_ > 0 && !writeTimeout_.scheduleTimeout(sendTimeout_)) {
            failWriting("handleWrite",
                TTransportException(TTransportException::INTERNAL_ERROR,
                    describeWithAddresses("failed to reschedule write timeout")));
        }
        return;
    }
}

ssize_t TAsyncSocket::writeFromBuffers(const iovec* vec, uint32_t count, WriteFlags flags, uint32_t* countWritten,
    uint32_t* partialWritten)
{
    struct msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_iov = const_cast<iovec*>(vec);
    msg.msg_iovlen = count > 1024 ? 1024 : count;
    int msgFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
    if (isSet(flags, WriteFlags::EOR))
        msgFlags |= MSG_EOR;
    ssize_t totalWritten = ::sendmsg(fd_, &msg, msgFlags);
    if (totalWritten < 0) {
        *countWritten = 0;
        *partialWritten = 0;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }

    appBytesWritten_ += static_cast<uint32_t>(totalWritten);
    size_t remaining = static_cast<size_t>(totalWritten);
    for (uint32_t i = 0; i < count; ++i) {
        if (vec[i].iov_len > remaining) {
            *countWritten = i;
            *partialWritten = static_cast<uint32_t>(remaining);
            return totalWritten;
        }
        remaining -= vec[i].iov_len;
    }
    *countWritten = count;
    *partialWritten = 0;
    return totalWritten;
}

void TAsyncSocket::handleConnect() noexcept
{
    VLOG(5) << "TAsyncSocket::handleConnect() this=" << this << ", fd=" << fd_ << ", state=" << int(state_);
    writeTimeout_.cancelTimeout();
    // libevent has already dropped the one-shot registration.
    eventFlags_ = 0;

    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        int errnoCopy = errno;
        TTransportException ex(TTransportException::INTERNAL_ERROR,
            describeWithAddresses("error calling getsockopt() after connect"), errnoCopy);
        VLOG(4) << "TAsyncSocket::handleConnect(this=" << this << ", fd=" << fd_ << " host=" << addr_.describe()
                << ") exception:" << ex.what();
        failConnecting("handleConnect", ex);
        return;
    }
    if (error != 0) {
        TTransportException ex(TTransportException::NOT_OPEN, "connect failed", error);
        VLOG(1) << "TAsyncSocket::handleConnect(this=" << this << ", fd=" << fd_ << " host=" << addr_.describe()
                << ") exception: " << ex.what();
        failConnecting("handleConnect", ex);
        return;
    }

    state_ = ESTABLISHED;
    if ((shutdownFlags_ & SHUT_WRITE_PENDING) && !writeReqHead_) {
        ::shutdown(fd_, SHUT_WR);
        shutdownFlags_ |= SHUT_WRITE;
    }
    VLOG(7) << "TAsyncSocket " << this << ": fd " << fd_ << "successfully connected; state=" << int(state_);

    EventBase* originalBase = eventBase_;
    if (connectCallback_) {
        ConnectCallback* callback = connectCallback_;
        connectCallback_ = nullptr;
        callback->connectSuccess();
    }
    if (eventBase_ != originalBase)
        return;
    startInitialReadWrite();
}

void TAsyncSocket::startInitialReadWrite() noexcept
{
    DestructorGuard guard(this);
    if (readCallback_) {
        if (!(eventFlags_ & EV_READ)) {
            if (!updateEventRegistration(EV_READ, 0))
                return;
            checkForBufferedRead();
        }
    } else if (!updateEventRegistration(0, EV_READ)) {
        return;
    }

    if (writeReqHead_) {
        if (!(eventFlags_ & EV_WRITE))
            handleWrite();
    } else {
        (void)updateEventRegistration(0, EV_WRITE);
    }
}

void TAsyncSocket::timeoutExpired() noexcept
{
    VLOG(7) << "TAsyncSocket " << this << ", fd " << fd_ << ": timeout expired: "
            << "state=" << int(state_) << ", events=" << std::hex << eventFlags_ << std::dec;
    DestructorGuard guard(this);
    if (state_ == CONNECTING) {
        failConnecting("timeoutExpired", TTransportException(TTransportException::TIMED_OUT, "connect timed out"));
        return;
    }
    failWriting("timeoutExpired", TTransportException(TTransportException::TIMED_OUT, "write timed out"));
}

bool TAsyncSocket::updateEventRegistration()
{
    VLOG(5) << "TAsyncSocket::updateEventRegistration(this=" << this << ", fd=" << fd_ << ", evb=" << eventBase_
            << ", state=" << int(state_) << ", events=" << std::hex << eventFlags_ << std::dec;
    if (eventFlags_ == 0) {
        ioHandler_.unregisterHandler();
        return true;
    }
    if (!ioHandler_.registerHandler(static_cast<uint16_t>(eventFlags_ | EV_PERSIST))) {
        eventFlags_ = 0;
        failSocket("updateEventRegistration",
            TTransportException(TTransportException::INTERNAL_ERROR,
                describeWithAddresses("failed to update TAsyncSocket event registration")));
        return false;
    }
    return true;
}

bool TAsyncSocket::updateEventRegistration(uint16_t enable, uint16_t disable)
{
    uint16_t oldFlags = eventFlags_;
    eventFlags_ = static_cast<uint16_t>((eventFlags_ | enable) & ~disable);
    if (eventFlags_ == oldFlags)
        return true;
    return updateEventRegistration();
}

void TAsyncSocket::beginFailure()
{
    state_ = FAILED;
    shutdownFlags_ |= (SHUT_READ | SHUT_WRITE);
    if (eventFlags_ != 0) {
        eventFlags_ = 0;
        ioHandler_.unregisterHandler();
    }
    writeTimeout_.cancelTimeout();
    if (fd_ >= 0) {
        ioHandler_.changeHandlerFD(-1);
        closeDescriptor();
    }
}

void TAsyncSocket::finishFailure()
{
    TTransportException ex(TTransportException::INTERNAL_ERROR, describeWithAddresses("socket closing after error"));
    if (connectCallback_) {
        ConnectCallback* callback = connectCallback_;
        connectCallback_ = nullptr;
        callback->connectError(ex);
    }
    failPendingWrites(ex);
    if (readCallback_) {
        ReadCallback* callback = readCallback_;
        readCallback_ = nullptr;
        callback->readError(ex);
    }
}

void TAsyncSocket::failConnecting(const char* fn, const TTransportException& ex)
{
    VLOG(5) << logPrefix() << "): failed while connecting in " << fn << "(): " << ex.what();
    DestructorGuard guard(this);
    beginFailure();
    if (connectCallback_) {
        ConnectCallback* callback = connectCallback_;
        connectCallback_ = nullptr;
        callback->connectError(ex);
    }
    finishFailure();
}

void TAsyncSocket::failSocket(const char* fn, const TTransportException& ex)
{
    VLOG(4) << logPrefix() << "): failed in " << fn << "(): " << ex.what();
    DestructorGuard guard(this);
    beginFailure();
    finishFailure();
}

void TAsyncSocket::failReading(const char* fn, const TTransportException& ex)
{
    VLOG(5) << logPrefix() << "): failed while reading in " << fn << "(): " << ex.what();
    DestructorGuard guard(this);
    beginFailure();
    if (readCallback_) {
        ReadCallback* callback = readCallback_;
        readCallback_ = nullptr;
        callback->readError(ex);
    }
    finishFailure();
}

void TAsyncSocket::failWriting(const char* fn, const TTransportException& ex)
{
    VLOG(5) << logPrefix() << "): failed while writing in " << fn << "(): " << ex.what();
    DestructorGuard guard(this);
    beginFailure();
    if (writeReqHead_) {
        WriteRequest* request = writeReqHead_;
        writeReqHead_ = request->next();
        if (!writeReqHead_)
            writeReqTail_ = nullptr;
        WriteCallback* callback = request->callback();
        uint32_t bytesWritten = request->bytesWritten();
        request->destroy();
        if (callback)
            callback->writeError(bytesWritten, ex);
    }
    finishFailure();
}

void TAsyncSocket::failWriting(const char* fn, WriteCallback* callback, uint32_t bytesWritten,
    const TTransportException& ex)
{
    VLOG(4) << logPrefix() << "): failed while writing in " << fn << "(): " << ex.what();
    DestructorGuard guard(this);
    beginFailure();
    if (callback)
        callback->writeError(bytesWritten, ex);
    finishFailure();
}

void TAsyncSocket::failPendingWrites(const TTransportException& ex)
{
    DestructorGuard guard(this);
    while (writeReqHead_) {
        WriteRequest* request = writeReqHead_;
        writeReqHead_ = request->next();
        WriteCallback* callback = request->callback();
        uint32_t bytesWritten = request->bytesWritten();
        request->destroy();
        if (callback)
            callback->writeError(bytesWritten, ex);
    }
    writeReqTail_ = nullptr;
}

void TAsyncSocket::failInvalidState(ConnectCallback* callback)
{
    VLOG(5) << "TAsyncSocket(this=" << this << ", fd=" << fd_ << "): connect() called in invalid state "
            << int(state_);
    TTransportException ex(TTransportException::ALREADY_OPEN, "connect() called with socket in invalid state");
    if (state_ == CLOSED || state_ == FAILED) {
        if (callback)
            callback->connectError(ex);
        return;
    }
    DestructorGuard guard(this);
    beginFailure();
    if (callback)
        callback->connectError(ex);
    finishFailure();
}

void TAsyncSocket::failInvalidState(ReadCallback* callback)
{
    VLOG(4) << "TAsyncSocket(this=" << this << ", fd=" << fd_ << "): setReadCallback(" << callback
            << ") called in invalid state " << int(state_);
    TTransportException ex(TTransportException::NOT_OPEN, "setReadCallback() called with socket in invalid state");
    if (state_ == CLOSED || state_ == FAILED) {
        if (callback)
            callback->readError(ex);
        return;
    }
    DestructorGuard guard(this);
    beginFailure();
    if (callback)
        callback->readError(ex);
    finishFailure();
}

void TAsyncSocket::failInvalidState(WriteCallback* callback)
{
    VLOG(4) << "TAsyncSocket(this=" << this << ", fd=" << fd_ << "): write() called in invalid state "
            << int(state_);
    TTransportException ex(TTransportException::NOT_OPEN,
        describeWithAddresses("write() called with socket in invalid state"));
    if (state_ == CLOSED || state_ == FAILED) {
        if (callback)
            callback->writeError(0, ex);
        return;
    }
    DestructorGuard guard(this);
    beginFailure();
    if (callback)
        callback->writeError(0, ex);
    finishFailure();
}

std::string TAsyncSocket::describeWithAddresses(const std::string& message) const
{
    TSocketAddress peer;
    TSocketAddress local;
    try {
        getPeerAddress(&peer);
        getLocalAddress(&local);
    } catch (const TTransportException&) {
        // Whatever could not be read stays "<uninitialized address>".
    }
    return message + " (peer=" + peer.describe() + ", local=" + local.describe() + ")";
}

void TAsyncSocket::closeDescriptor()
{
    if (fd_ == -1)
        return;
    if (shutdownSocketSet_)
        shutdownSocketSet_->close(fd_);
    else
        ::close(fd_);
    fd_ = -1;
}

} // namespace apache::thrift::async
