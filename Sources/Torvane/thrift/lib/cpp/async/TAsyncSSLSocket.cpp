// TAsyncSSLSocket.cpp
#include "thrift/lib/cpp/async/TAsyncSSLSocket.h"

#include "mossbank/io/async/EventBase.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <event2/event.h>
#include <glog/logging.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using apache::thrift::transport::SSLContext;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;
using mossbank::EventBase;

namespace apache::thrift::async {

namespace {

// Combined writes stay within one TCP segment's worth of payload.
constexpr size_t kCombineLimit = 1500;

// State of the socket's write BIO: its descriptor and, while end-of-record
// tracking is on, the socket.
struct EorBioState {
    int fd { -1 };
    TAsyncSSLSocket* socket { nullptr };
};

EorBioState* bioState(BIO* bio)
{
    return static_cast<EorBioState*>(BIO_get_data(bio));
}

int eorBioCreate(BIO* bio)
{
    BIO_set_data(bio, new EorBioState());
    BIO_set_init(bio, 0);
    return 1;
}

int eorBioDestroy(BIO* bio)
{
    if (!bio)
        return 0;
    EorBioState* state = bioState(bio);
    if (state && BIO_get_shutdown(bio) && BIO_get_init(bio) && state->fd >= 0)
        ::close(state->fd);
    delete state;
    BIO_set_data(bio, nullptr);
    BIO_set_init(bio, 0);
    return 1;
}

long eorBioCtrl(BIO* bio, int cmd, long num, void* ptr)
{
    EorBioState* state = bioState(bio);
    switch (cmd) {
    case BIO_C_SET_FD:
        state->fd = *static_cast<int*>(ptr);
        BIO_set_shutdown(bio, static_cast<int>(num));
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD:
        if (!BIO_get_init(bio))
            return -1;
        if (ptr)
            *static_cast<int*>(ptr) = state->fd;
        return state->fd;
    case BIO_CTRL_GET_CLOSE:
        return BIO_get_shutdown(bio);
    case BIO_CTRL_SET_CLOSE:
        BIO_set_shutdown(bio, static_cast<int>(num));
        return 1;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

std::string currentTimeText(int* milliseconds)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    char text[32];
    ctime_r(&seconds, text);
    text[24] = '\0';
    *milliseconds = static_cast<int>(now.tv_usec / 1000);
    return text;
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

TSSLException::TSSLException(int sslError, int errnoCopy)
    : TTransportException(TTransportException::SSL_ERROR, "", sslError == SSL_ERROR_SYSCALL ? errnoCopy : 0)
    , sslError_(sslError)
{
    // OpenSSL's text for the code, without the errno suffix of the base.
    char buffer[256];
    ERR_error_string_n(static_cast<unsigned long>(sslError), buffer, sizeof(buffer));
    message_ = buffer;
}

// Connects over TCP and then runs the client handshake, both within the
// caller's timeout. Deletes itself once it has reported.
class TAsyncSSLSocketConnector : public TAsyncSocket::ConnectCallback, public TAsyncSSLSocket::HandshakeCallback {
public:
    TAsyncSSLSocketConnector(TAsyncSSLSocket* sslSocket, TAsyncSocket::ConnectCallback* callback, int timeout)
        : sslSocket_(sslSocket)
        , callback_(callback)
        , timeout_(timeout)
        , startTime_(nowMilliseconds())
    {
    }

    void connectSuccess() noexcept override
    {
        int64_t remaining = 0;
        if (timeout_ > 0) {
            remaining = timeout_ - (nowMilliseconds() - startTime_);
            if (remaining <= 0) {
                fail(TTransportException(TTransportException::TIMED_OUT, "SSL connect timed out"));
                delete this;
                return;
            }
        }
        sslSocket_->sslConnect(this, static_cast<uint64_t>(remaining), false);
    }

    void connectError(const TTransportException& ex) noexcept override
    {
        sslSocket_->logSSLErrorLine(__LINE__, "TCP connect failed: %s", ex.what());
        fail(ex);
        delete this;
    }

    bool handshakeVerify(TAsyncSSLSocket*, X509_STORE_CTX*) noexcept override
    {
        // Never asked: this path does not verify.
        return false;
    }

    void handshakeSuccess(TAsyncSSLSocket*) noexcept override
    {
        if (callback_) {
            TAsyncSocket::ConnectCallback* callback = callback_;
            callback_ = nullptr;
            callback->connectSuccess();
        }
        delete this;
    }

    void handshakeError(TAsyncSSLSocket*, const TTransportException& ex) noexcept override
    {
        sslSocket_->logSSLErrorLine(__LINE__, "client handshakeError: %s", ex.what());
        fail(ex);
        delete this;
    }

private:
    static int64_t nowMilliseconds()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    void fail(const TTransportException& ex)
    {
        if (!callback_)
            return;
        TAsyncSocket::ConnectCallback* callback = callback_;
        callback_ = nullptr;
        callback->connectError(ex);
        sslSocket_->closeNow();
    }

    TAsyncSSLSocket* sslSocket_;
    TAsyncSocket::ConnectCallback* callback_;
    int timeout_;
    int64_t startTime_;
};

TAsyncSSLSocket::TAsyncSSLSocket(const std::shared_ptr<SSLContext>& context, EventBase* eventBase)
    : TAsyncSocket(eventBase)
    , server_(false)
    , ctx_(context)
    , handshakeTimeout_(this, eventBase)
{
    init();
}

TAsyncSSLSocket::TAsyncSSLSocket(const std::shared_ptr<SSLContext>& context, EventBase* eventBase, int fd,
    bool server)
    : TAsyncSocket(eventBase, fd)
    , server_(server)
    , ctx_(context)
    , handshakeTimeout_(this, eventBase)
{
    init();
    if (server)
        SSL_CTX_set_info_callback(ctx_->getSSLCtx(), sslInfoCallback);
}

TAsyncSSLSocket::~TAsyncSSLSocket()
{
    VLOG(7) << "actual destruction of TAsyncSSLSocket(this=" << this << ", evb=" << eventBase_ << ", fd=" << fd_
            << ", state=" << int(state_) << ", sslState=" << sslState_ << ")";
}

void TAsyncSSLSocket::init()
{
    SSL_CTX_set_mode(ctx_->getSSLCtx(),
        SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
}

void TAsyncSSLSocket::logSSLErrorLine(int line, const char* format, ...) const
{
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    int milliseconds = 0;
    std::string timeText = currentTimeText(&milliseconds);
    fprintf(stderr, "[%s,%d] [%s, %d ms] ERROR: %s \n", __FILE__, line, timeText.c_str(), milliseconds, message);
}

int TAsyncSSLSocket::getSSLExDataIndex()
{
    // Registered once; the initialisation of a local static is serialised
    // across threads.
    static const int index
        = SSL_get_ex_new_index(0, const_cast<char*>("AsyncSSLSocket data index"), nullptr, nullptr, nullptr);
    return index;
}

BIO_METHOD* TAsyncSSLSocket::eorAwareBioMethod()
{
    // A socket write BIO whose sends carry MSG_NOSIGNAL (Linux has no
    // per-descriptor no-SIGPIPE flag) and, while end-of-record tracking is
    // on, MSG_EOR on the send that completes a record. Every TLS
    // connection's write BIO uses it; tracking only switches the socket in.
    static BIO_METHOD* method = [] {
        BIO_METHOD* created = BIO_meth_new(eorBioType(), "eor-aware socket");
        CHECK(created) << "BIO_meth_new failed";
        BIO_meth_set_write(created, eorAwareBioWrite);
        BIO_meth_set_ctrl(created, eorBioCtrl);
        BIO_meth_set_create(created, eorBioCreate);
        BIO_meth_set_destroy(created, eorBioDestroy);
        return created;
    }();
    return method;
}

int TAsyncSSLSocket::eorBioType()
{
    static const int type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR;
    return type;
}

int TAsyncSSLSocket::eorAwareBioWrite(BIO* bio, const char* buf, int len)
{
    EorBioState* state = bioState(bio);
    int flags = MSG_NOSIGNAL;
    TAsyncSSLSocket* socket = state->socket;
    if (socket && socket->minEorRawByteNo_ != 0
        && BIO_number_written(bio) + static_cast<uint64_t>(len) >= socket->minEorRawByteNo_) {
        flags |= MSG_EOR;
    }
    struct iovec vec;
    vec.iov_base = const_cast<char*>(buf);
    vec.iov_len = static_cast<size_t>(len);
    struct msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_iov = &vec;
    msg.msg_iovlen = 1;
    errno = 0;
    ssize_t result = ::sendmsg(state->fd, &msg, flags);
    BIO_clear_retry_flags(bio);
    if (result <= 0 && BIO_sock_should_retry(static_cast<int>(result)))
        BIO_set_retry_write(bio);
    return static_cast<int>(result);
}

bool TAsyncSSLSocket::setUpConnection(const char* operation)
{
    try {
        ssl_ = ctx_->createSSL();
    } catch (const std::exception& ex) {
        sslState_ = SSL_FAILED;
        logSSLErrorLine(__LINE__, "TAsyncSSLSocket::%s(this=%p, fd=%d): %s", operation, static_cast<void*>(this),
            fd_, ex.what());
        failHandshake(TTransportException(TTransportException::INTERNAL_ERROR, "error calling SSLContext::createSSL()"));
        return false;
    }
    BIO* readBio = BIO_new_socket(fd_, BIO_NOCLOSE);
    BIO* writeBio = BIO_new(eorAwareBioMethod());
    if (!readBio || !writeBio) {
        BIO_free(readBio);
        BIO_free(writeBio);
        sslState_ = SSL_FAILED;
        failHandshake(TTransportException(TTransportException::INTERNAL_ERROR, "error creating the TLS BIOs"));
        return false;
    }
    BIO_set_fd(writeBio, fd_, BIO_NOCLOSE);
    SSL_set_bio(ssl_, readBio, writeBio);
    SSL_set_ex_data(ssl_, getSSLExDataIndex(), this);
    return true;
}

void TAsyncSSLSocket::sslConnect(HandshakeCallback* callback, uint64_t timeout, bool verifyPeer)
{
    DestructorGuard guard(this);
    verifyPeer_ = verifyPeer;
    if (server_ || sslState_ != SSL_INITIAL || handshakeCallback_) {
        failInvalidSSLState(callback);
        return;
    }
    sslState_ = SSL_CONNECTING;
    handshakeCallback_ = callback;

    if (!setUpConnection("sslConnect"))
        return;

    if (verifyPeer) {
        SSL_set_verify(ssl_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        // Replaces OpenSSL's own chain verification for every connection of
        // the context: the handshake callback decides.
        SSL_CTX_set_cert_verify_callback(ctx_->getSSLCtx(), sslVerifyCallback, nullptr);
    }
    if (timeout > 0)
        handshakeTimeout_.scheduleTimeout(std::chrono::milliseconds(timeout));
    handleConnect();
}

void TAsyncSSLSocket::sslAccept(HandshakeCallback* callback, uint32_t timeout, bool verifyPeer, bool requirePeerCert)
{
    DestructorGuard guard(this);
    verifyPeer_ = verifyPeer;
    requirePeerCert_ = requirePeerCert;
    if (!server_ || sslState_ != SSL_INITIAL || handshakeCallback_) {
        failInvalidSSLState(callback);
        return;
    }
    sslState_ = SSL_ACCEPTING;
    handshakeCallback_ = callback;
    if (timeout > 0)
        handshakeTimeout_.scheduleTimeout(timeout);
    // The handshake advances from handleRead.
    (void)updateEventRegistration(EV_READ, EV_WRITE);
}

void TAsyncSSLSocket::handleAccept() noexcept
{
    if (!ssl_) {
        if (!setUpConnection("sslAccept"))
            return;
        if (verifyPeer_) {
            SSL_set_verify(ssl_, requirePeerCert_ ? (SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT) : SSL_VERIFY_PEER,
                nullptr);
            SSL_CTX_set_cert_verify_callback(ctx_->getSSLCtx(), sslVerifyCallback, nullptr);
        }
    }
    errno = 0;
    int ret = SSL_accept(ssl_);
    if (ret <= 0) {
        int sslError = 0;
        if (handshakeWouldBlock(ret, &sslError))
            return;
        int errnoCopy = errno;
        sslState_ = SSL_FAILED;
        failHandshake(TSSLException(sslError, errnoCopy));
        return;
    }
    handshakeFinished();
}

void TAsyncSSLSocket::handleConnect() noexcept
{
    if (state_ == INITIAL || state_ == CONNECTING) {
        TAsyncSocket::handleConnect();
        return;
    }
    errno = 0;
    int ret = SSL_connect(ssl_);
    if (ret <= 0) {
        int sslError = 0;
        if (handshakeWouldBlock(ret, &sslError))
            return;
        int errnoCopy = errno;
        sslState_ = SSL_FAILED;
        failHandshake(TSSLException(sslError, errnoCopy));
        return;
    }
    handshakeFinished();
}

void TAsyncSSLSocket::handshakeFinished()
{
    handshakeComplete_ = true;
    if (!updateEventRegistration(0, EV_READ | EV_WRITE))
        return;
    sslState_ = SSL_ESTABLISHED;
    EventBase* originalBase = eventBase_;
    finishHandshake();
    // Start reading for an installed read callback and send the writes that
    // waited for the handshake.
    if (eventBase_ == originalBase && state_ == ESTABLISHED)
        TAsyncSocket::startInitialReadWrite();
}

bool TAsyncSSLSocket::handshakeWouldBlock(int ret, int* sslErrorOut)
{
    int error = SSL_get_error(ssl_, ret);
    *sslErrorOut = error;
    if (error == SSL_ERROR_WANT_WRITE) {
        (void)updateEventRegistration(EV_WRITE, EV_READ);
        return true;
    }
    if (error == SSL_ERROR_WANT_READ) {
        (void)updateEventRegistration(EV_READ, EV_WRITE);
        return true;
    }
    int errnoCopy = errno;
    unsigned long code = ERR_get_error();
    VLOG(6) << "TAsyncSSLSocket(fd=" << fd_ << ", state=" << int(state_) << ", sslState=" << sslState_
            << ", events=" << std::hex << eventFlags_ << std::dec << "): "
            << "SSL error: " << error << ", errno: " << errnoCopy << ", ret: " << ret
            << ", read: " << getRawBytesReceived() << ", written: " << getRawBytesWritten()
            << ", func: " << orEmpty(ERR_lib_error_string(code)) << ", reason: " << orEmpty(ERR_reason_error_string(code));
    if (error != SSL_ERROR_SYSCALL) {
        if (error == SSL_ERROR_SSL)
            *sslErrorOut = static_cast<int>(code);
        errno = code >= 0x8000 ? static_cast<int>(code) : ENOSYS;
    } else {
        errno = errnoCopy;
    }
    ERR_clear_error();
    return false;
}

void TAsyncSSLSocket::failHandshake(const TTransportException& ex)
{
    DestructorGuard guard(this);
    beginFailure();
    if (handshakeTimeout_.isScheduled())
        handshakeTimeout_.cancelTimeout();
    if (handshakeCallback_) {
        HandshakeCallback* callback = handshakeCallback_;
        handshakeCallback_ = nullptr;
        callback->handshakeError(this, ex);
    }
    finishFailure();
}

void TAsyncSSLSocket::finishHandshake()
{
    if (handshakeTimeout_.isScheduled())
        handshakeTimeout_.cancelTimeout();
    if (handshakeCallback_) {
        HandshakeCallback* callback = handshakeCallback_;
        handshakeCallback_ = nullptr;
        callback->handshakeSuccess(this);
    }
}

void TAsyncSSLSocket::handshakeTimeoutExpired() noexcept
{
    DestructorGuard guard(this);
    const char* message = sslState_ == SSL_CONNECTING ? "SSL connect timed out" : "SSL accept timed out";
    failHandshake(TTransportException(TTransportException::TIMED_OUT, message));
}

void TAsyncSSLSocket::failInvalidSSLState(HandshakeCallback* callback)
{
    logSSLErrorLine(__LINE__,
        "TAsyncSSLSocket(this=%p, fd=%d, state=%d, sslState=%d, events=%#x, server=%hd): sslAccept/Connect() called "
        "in invalid state, handshake callback %p, new callback %p",
        static_cast<void*>(this), fd_, int(state_), int(sslState_), unsigned(eventFlags_), short(server_),
        static_cast<void*>(handshakeCallback_), static_cast<void*>(callback));
    sslState_ = SSL_FAILED;
    TTransportException ex(TTransportException::INVALID_STATE, "sslAccept() called with socket in invalid state");
    if (callback)
        callback->handshakeError(this, ex);
    failHandshake(ex);
}

int TAsyncSSLSocket::sslVerifyCallback(X509_STORE_CTX* storeContext, void*)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(storeContext, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<TAsyncSSLSocket*>(SSL_get_ex_data(ssl, getSSLExDataIndex())) : nullptr;
    if (!self || !self->handshakeCallback_) {
        LOG(ERROR) << "handshakeCallback_ should not be null";
        X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    bool accepted = self->handshakeCallback_->handshakeVerify(self, storeContext);
    // A refusal that left no chain error still needs one, so the handshake
    // reports why it failed.
    if (!accepted && X509_STORE_CTX_get_error(storeContext) == X509_V_OK)
        X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

void TAsyncSSLSocket::sslInfoCallback(const SSL* ssl, int where, int)
{
    auto* self = static_cast<TAsyncSSLSocket*>(SSL_get_ex_data(ssl, getSSLExDataIndex()));
    if (self && self->handshakeComplete_ && (where & SSL_CB_HANDSHAKE_START))
        self->renegotiateAttempted_ = true;
}

void TAsyncSSLSocket::handleRead() noexcept
{
    if (state_ == INITIAL || state_ == CONNECTING) {
        TAsyncSocket::handleRead();
        return;
    }
    if (sslState_ == SSL_CONNECTING) {
        handleConnect();
        return;
    }
    if (sslState_ == SSL_ACCEPTING) {
        handleAccept();
        return;
    }
    TAsyncSocket::handleRead();
}

void TAsyncSSLSocket::handleWrite() noexcept
{
    if (state_ == INITIAL || state_ == CONNECTING) {
        TAsyncSocket::handleWrite();
        return;
    }
    if (sslState_ == SSL_CONNECTING) {
        handleConnect();
        return;
    }
    if (sslState_ == SSL_ACCEPTING) {
        handleAccept();
        return;
    }
    TAsyncSocket::handleWrite();
}

void TAsyncSSLSocket::closeNow()
{
    if (ssl_ && fd_ != -1) {
        // Sends the close notify; nothing waits for the peer's.
        int rc = SSL_shutdown(ssl_);
        if (rc == 0)
            rc = SSL_shutdown(ssl_);
        if (rc < 0)
            ERR_clear_error();
    }
    sslState_ = SSL_CLOSED;
    if (handshakeTimeout_.isScheduled())
        handshakeTimeout_.cancelTimeout();

    DestructorGuard guard(this);
    if (handshakeCallback_) {
        HandshakeCallback* callback = handshakeCallback_;
        handshakeCallback_ = nullptr;
        callback->handshakeError(this,
            TTransportException(TTransportException::END_OF_FILE, "SSL connection closed locally"));
    }
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    TAsyncSocket::closeNow();
}

void TAsyncSSLSocket::shutdownWrite()
{
    // TLS has no half close.
    close();
}

void TAsyncSSLSocket::shutdownWriteNow()
{
    closeNow();
}

bool TAsyncSSLSocket::isUsable() const
{
    return TAsyncSocket::isUsable()
        && (sslState_ == SSL_ACCEPTING || sslState_ == SSL_CONNECTING || sslState_ == SSL_ESTABLISHED);
}

bool TAsyncSSLSocket::isConnecting() const
{
    if (server_)
        return false;
    if (TAsyncSocket::isConnecting())
        return true;
    return TAsyncSocket::isUsable() && (sslState_ == SSL_INITIAL || sslState_ == SSL_CONNECTING);
}

void TAsyncSSLSocket::attachEventBase(EventBase* eventBase)
{
    TAsyncSocket::attachEventBase(eventBase);
    handshakeTimeout_.attachEventBase(eventBase);
}

void TAsyncSSLSocket::detachEventBase()
{
    TAsyncSocket::detachEventBase();
    handshakeTimeout_.detachEventBase();
}

void TAsyncSSLSocket::connect(ConnectCallback* callback, const TSocketAddress& address, int timeout,
    const SocketOptionMap& options, const TSocketAddress& bindAddr)
{
    auto* connector = new TAsyncSSLSocketConnector(this, callback, timeout);
    TAsyncSocket::connect(connector, address, timeout, options, bindAddr);
}

void TAsyncSSLSocket::getNegotiatedProtocol(const unsigned char** protoName, unsigned* protoLen) const
{
    if (!tryGetNegotiatedProtocol(protoName, protoLen))
        throw TTransportException(TTransportException::NOT_SUPPORTED, "NPN not supported");
}

bool TAsyncSSLSocket::tryGetNegotiatedProtocol(const unsigned char** protoName, unsigned* protoLen) const
{
    *protoName = nullptr;
    *protoLen = 0;
    if (ssl_)
        SSL_get0_next_proto_negotiated(ssl_, protoName, protoLen);
    return true;
}

uint32_t TAsyncSSLSocket::getRawBytesWritten() const
{
    if (!ssl_)
        return 0;
    BIO* bio = SSL_get_wbio(ssl_);
    return bio ? static_cast<uint32_t>(BIO_number_written(bio)) : 0;
}

uint32_t TAsyncSSLSocket::getRawBytesReceived() const
{
    if (!ssl_)
        return 0;
    BIO* bio = SSL_get_rbio(ssl_);
    return bio ? static_cast<uint32_t>(BIO_number_read(bio)) : 0;
}

void TAsyncSSLSocket::setEorTracking(bool track)
{
    BIO* bio = ssl_ ? SSL_get_wbio(ssl_) : nullptr;
    if (!bio) {
        throw TTransportException(TTransportException::INVALID_STATE,
            "setting EOR tracking without an initialized BIO");
    }
    CHECK(BIO_method_type(bio) == eorBioType())
        << "Check failed: the write BIO is not the socket's own";
    EorBioState* state = bioState(bio);
    if (track) {
        if (state->socket)
            return;
        state->socket = this;
        appEorByteNo_ = 0;
        minEorRawByteNo_ = 0;
        return;
    }
    if (!state->socket)
        return;
    state->socket = nullptr;
    appEorByteNo_ = 0;
    minEorRawByteNo_ = 0;
}

void TAsyncSSLSocket::checkForBufferedRead()
{
    // Decrypted bytes inside OpenSSL raise no readiness event.
    if (ssl_ && SSL_pending(ssl_) > 0)
        TAsyncSocket::handleRead();
}

ssize_t TAsyncSSLSocket::readIntoBuffer(void* buf, size_t buflen)
{
    errno = 0;
    int length = static_cast<int>(std::min<size_t>(buflen, INT_MAX));
    int bytes = SSL_read(ssl_, buf, length);
    if (server_ && renegotiateAttempted_) {
        logSSLErrorLine(__LINE__,
            "TAsyncSSLSocket(fd=%d, state=%d, sslState=%d, events=%#x): client intitiated SSL renegotiation not "
            "permitted",
            fd_, int(state_), int(sslState_), unsigned(eventFlags_));
        errno = static_cast<int>(kErrorClientRenegotiation);
        ERR_clear_error();
        return READ_FAILED;
    }
    if (bytes > 0) {
        appBytesReceived_ += static_cast<uint32_t>(bytes);
        return bytes;
    }
    int errnoCopy = errno;
    int error = SSL_get_error(ssl_, bytes);
    if (error == SSL_ERROR_WANT_READ)
        return READ_WOULD_BLOCK;
    if (error == SSL_ERROR_WANT_WRITE) {
        logSSLErrorLine(__LINE__,
            "TAsyncSSLSocket(fd=%d, state=%d, sslState=%d, events=%#x): unsupported SSL renegotiation during read",
            fd_, int(state_), int(sslState_), unsigned(eventFlags_));
        errno = static_cast<int>(kErrorRenegotiationDuringRead);
        ERR_clear_error();
        return READ_FAILED;
    }
    unsigned long code = ERR_get_error();
    VLOG(6) << "TAsyncSSLSocket(fd=" << fd_ << ", state=" << int(state_) << ", sslState=" << sslState_
            << ", events=" << std::hex << eventFlags_ << std::dec << "): "
            << "bytes: " << bytes << ", error: " << error << ", errno: " << errnoCopy
            << ", func: " << orEmpty(ERR_lib_error_string(code)) << ", reason: " << orEmpty(ERR_reason_error_string(code));
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN)
        return bytes;
    if (bytes == 0 && errnoCopy == 0)
        return 0;
    if (error == SSL_ERROR_SYSCALL) {
        errno = errnoCopy;
        return READ_FAILED;
    }
    errno = code >= 0x8000 ? static_cast<int>(code) : ENOSYS;
    return READ_FAILED;
}

int TAsyncSSLSocket::sslWrite(SSL* ssl, const void* buf, int n)
{
    return SSL_write(ssl, buf, n);
}

int TAsyncSSLSocket::writeWithEorTracking(SSL* ssl, const void* buf, size_t n, bool eor)
{
    BIO* bio = SSL_get_wbio(ssl);
    bool tracking = bio && bioState(bio)->socket == this;
    if (eor && tracking) {
        if (appEorByteNo_) {
            CHECK(appEorByteNo_ == appBytesWritten_ + n) << "appEorByteNo_ == appBytesWritten_ + n";
        } else {
            appEorByteNo_ = appBytesWritten_ + static_cast<uint32_t>(n);
        }
        // A lower bound: the record adds its own overhead.
        minEorRawByteNo_ = getRawBytesWritten() + static_cast<uint32_t>(n);
    }

    int written = sslWrite(ssl, buf, static_cast<int>(n));
    if (written > 0) {
        appBytesWritten_ += static_cast<uint32_t>(written);
        if (appEorByteNo_) {
            if (getRawBytesWritten() >= minEorRawByteNo_)
                minEorRawByteNo_ = 0;
            if (appBytesWritten_ == appEorByteNo_)
                appEorByteNo_ = 0;
            else
                CHECK(appBytesWritten_ < appEorByteNo_) << "appBytesWritten_ < appEorByteNo_";
        }
    }
    return written;
}

ssize_t TAsyncSSLSocket::writeFromBuffers(const iovec* vec, uint32_t count, WriteFlags flags, uint32_t* countWritten,
    uint32_t* partialWritten)
{
    if (sslState_ != SSL_ESTABLISHED) {
        logSSLErrorLine(__LINE__,
            "TAsyncSSLSocket(fd=%d, state=%d, sslState=%d, events=%#x): TODO: TAsyncSSLSocket currently does not "
            "support calling write() before the handshake has fully completed",
            fd_, int(state_), int(sslState_), unsigned(eventFlags_));
        errno = static_cast<int>(kErrorWriteBeforeHandshake);
        return -1;
    }

    *countWritten = 0;
    *partialWritten = 0;
    if (count == 0)
        return 0;
    bool eor = isSet(flags, WriteFlags::EOR);

    ssize_t totalWritten = 0;
    size_t carry = 0; // bytes of vec[i] already sent inside an earlier combined write
    for (uint32_t i = 0; i < count;) {
        size_t offset = carry;
        size_t len = vec[i].iov_len - offset;
        if (len == 0) {
            ++*countWritten;
            carry = 0;
            ++i;
            continue;
        }
        const auto* start = static_cast<const uint8_t*>(vec[i].iov_base) + offset;

        errno = 0;
        uint32_t buffersStolen = 0;
        int bytes;
        if (len < kCombineLimit && i + 1 < count) {
            // Keep small pieces in one TLS record.
            uint8_t combined[kCombineLimit];
            memcpy(combined, start, len);
            do {
                const iovec& next = vec[i + buffersStolen + 1];
                size_t take = std::min(kCombineLimit - len, next.iov_len);
                memcpy(combined + len, next.iov_base, take);
                len += take;
                if (take < next.iov_len) {
                    carry = take;
                    break;
                }
                carry = 0;
                ++buffersStolen;
            } while (i + buffersStolen + 1 < count && len < kCombineLimit);
            bytes = writeWithEorTracking(ssl_, combined, len, eor && i + buffersStolen + 1 == count);
        } else {
            carry = 0;
            bytes = writeWithEorTracking(ssl_, start, len, eor && i + 1 == count);
        }

        if (bytes <= 0) {
            int errnoCopy = errno;
            int error = SSL_get_error(ssl_, bytes);
            if (error == SSL_ERROR_WANT_WRITE) {
                // The plain socket retries from here with the same bytes.
                *partialWritten = static_cast<uint32_t>(offset);
                return totalWritten;
            }
            if (error == SSL_ERROR_WANT_READ) {
                logSSLErrorLine(__LINE__,
                    "TAsyncSSLSocket(fd=%d, state=%d, sslState=%d, events=%#x): unsupported SSL renegotiation during "
                    "write",
                    fd_, int(state_), int(sslState_), unsigned(eventFlags_));
                errno = static_cast<int>(kErrorRenegotiationDuringWrite);
                ERR_clear_error();
                return -1;
            }
            unsigned long code = ERR_get_error();
            logSSLErrorLine(__LINE__,
                "TAsyncSSLSocket(fd=%d, state=%d, sslState=%d, events=%#x): SSL error: %d, errno: %d, func: %s, "
                "reason: %s",
                fd_, int(state_), int(sslState_), unsigned(eventFlags_), error, errnoCopy,
                orEmpty(ERR_lib_error_string(code)), orEmpty(ERR_reason_error_string(code)));
            if (error != SSL_ERROR_SYSCALL)
                errnoCopy = code >= 0x8000 ? static_cast<int>(code) : ENOSYS;
            ERR_clear_error();
            errno = errnoCopy;
            if (error != SSL_ERROR_ZERO_RETURN && !(bytes == 0 && errnoCopy == 0))
                return -1;
            bytes = 0;
        }

        totalWritten += bytes;
        if (static_cast<size_t>(bytes) == len) {
            *countWritten += buffersStolen + 1;
            i += buffersStolen + 1;
            continue;
        }

        // Partial progress: find where the sent bytes end.
        size_t remaining = static_cast<size_t>(bytes) + offset;
        while (i < count && remaining >= vec[i].iov_len) {
            remaining -= vec[i].iov_len;
            ++*countWritten;
            ++i;
        }
        *partialWritten = static_cast<uint32_t>(remaining);
        return totalWritten;
    }
    return totalWritten;
}

} // namespace apache::thrift::async
