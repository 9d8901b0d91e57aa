// TAsyncSSLSocket.h: a TAsyncSocket that runs TLS over its descriptor.
#pragma once

#include "thrift/lib/cpp/async/TAsyncSocket.h"
#include "thrift/lib/cpp/transport/SSLContext.h"

#include <memory>

typedef struct bio_st BIO;
typedef struct bio_method_st BIO_METHOD;

namespace apache::thrift::async {

/// The failure of a TLS handshake: kind SSL_ERROR, OpenSSL's text for the
/// error code as the message, errno only for SSL_ERROR_SYSCALL.
class TSSLException : public transport::TTransportException {
public:
    TSSLException(int sslError, int errnoCopy);
    int getSSLError() const { return sslError_; }

private:
    int sslError_;
};

/// TLS over a TAsyncSocket, as client (`sslConnect`) or server
/// (`sslAccept`). Lives on its event base's thread like the plain socket.
/// The handshake callback decides whether the peer's certificate chain is
/// accepted (`handshakeVerify`), and hears the outcome of the handshake
/// exactly once; it may destroy the socket from inside that call. Reads and
/// writes go through OpenSSL once the handshake is complete; writes made
/// before that wait in the queue.
class TAsyncSSLSocket : public TAsyncSocket {
public:
    using UniquePtr = std::unique_ptr<TAsyncSSLSocket, Destructor>;

    class HandshakeCallback {
    public:
        virtual ~HandshakeCallback() = default;
        /// Asked during a handshake with peer verification: true accepts the
        /// peer's chain, false fails the handshake. `storeContext` carries the
        /// peer certificate and the chain it sent.
        virtual bool handshakeVerify(TAsyncSSLSocket* socket, X509_STORE_CTX* storeContext) noexcept = 0;
        virtual void handshakeSuccess(TAsyncSSLSocket* socket) noexcept = 0;
        virtual void handshakeError(TAsyncSSLSocket* socket, const transport::TTransportException& ex) noexcept = 0;
    };

    class HandshakeTimeout : public mossbank::AsyncTimeout {
    public:
        HandshakeTimeout(TAsyncSSLSocket* socket, mossbank::EventBase* eventBase)
            : AsyncTimeout(eventBase)
            , sslSocket_(socket)
        {
        }
        void timeoutExpired() noexcept override { sslSocket_->handshakeTimeoutExpired(); }

    private:
        TAsyncSSLSocket* sslSocket_;
    };

    enum SSLStateEnum : int32_t {
        SSL_INITIAL = 0,
        SSL_ACCEPTING = 1,
        SSL_CONNECTING = 4,
        SSL_ESTABLISHED = 5,
        SSL_CLOSED = 9,
        SSL_FAILED = 10,
    };

    /// errno values of the TLS read and write paths.
    static constexpr uint32_t kErrorClientRenegotiation = 0x8005A384;
    static constexpr uint32_t kErrorRenegotiationDuringRead = 0x8005A385;
    static constexpr uint32_t kErrorRenegotiationDuringWrite = 0x8005B385;
    static constexpr uint32_t kErrorWriteBeforeHandshake = 0x8005B386;

    /// A client socket, unconnected.
    TAsyncSSLSocket(const std::shared_ptr<transport::SSLContext>& context, mossbank::EventBase* eventBase);
    /// A socket over a connected descriptor, client or server.
    TAsyncSSLSocket(const std::shared_ptr<transport::SSLContext>& context, mossbank::EventBase* eventBase, int fd,
        bool server);

    static UniquePtr newSocket(const std::shared_ptr<transport::SSLContext>& context, mossbank::EventBase* eventBase)
    {
        return UniquePtr(new TAsyncSSLSocket(context, eventBase));
    }

    void closeNow() override;
    void shutdownWrite() override;
    void shutdownWriteNow() override;
    bool isUsable() const override;
    bool isConnecting() const override;
    void attachEventBase(mossbank::EventBase* eventBase) override;
    void detachEventBase() override;
    /// TCP connect, then the client handshake (without peer verification),
    /// both within `timeout` milliseconds (0 or less: no limit).
    void connect(ConnectCallback* callback, const transport::TSocketAddress& address, int timeout = 0,
        const SocketOptionMap& options = emptySocketOptions,
        const transport::TSocketAddress& bindAddr = anyBindAddress()) override;
    void setEorTracking(bool track) override;
    uint32_t getRawBytesWritten() const override;
    uint32_t getRawBytesReceived() const override;

    virtual void sslAccept(HandshakeCallback* callback, uint32_t timeout = 0, bool verifyPeer = false,
        bool requirePeerCert = false);
    virtual void sslConnect(HandshakeCallback* callback, uint64_t timeout = 0, bool verifyPeer = false);
    /// Throws TTransportException NOT_SUPPORTED when unavailable.
    virtual void getNegotiatedProtocol(const unsigned char** protoName, unsigned* protoLen) const;
    /// Null and 0 when nothing was negotiated; valid after the handshake.
    virtual bool tryGetNegotiatedProtocol(const unsigned char** protoName, unsigned* protoLen) const;
    virtual int sslWrite(SSL* ssl, const void* buf, int n);

    SSLStateEnum sslState() const { return sslState_; }
    bool handshakeComplete() const { return handshakeComplete_; }
    const std::shared_ptr<transport::SSLContext>& sslContext() const { return ctx_; }
    SSL* getSSL() const { return ssl_; }

protected:
    ~TAsyncSSLSocket() override;

    void startInitialReadWrite() noexcept override { }
    void handleRead() noexcept override;
    void handleWrite() noexcept override;
    void handleConnect() noexcept override;
    void checkForBufferedRead() override;
    ssize_t readIntoBuffer(void* buf, size_t buflen) override;
    ssize_t writeFromBuffers(const iovec* vec, uint32_t count, WriteFlags flags, uint32_t* countWritten,
        uint32_t* partialWritten) override;

private:
    friend class TAsyncSSLSocketConnector;

    void init();
    void handleAccept() noexcept;
    bool setUpConnection(const char* operation);
    bool handshakeWouldBlock(int ret, int* sslErrorOut);
    void handshakeFinished();
    void failHandshake(const transport::TTransportException& ex);
    void finishHandshake();
    void failInvalidSSLState(HandshakeCallback* callback);
    void handshakeTimeoutExpired() noexcept;
    int writeWithEorTracking(SSL* ssl, const void* buf, size_t n, bool eor);
    void logSSLErrorLine(int line, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    static int sslVerifyCallback(X509_STORE_CTX* storeContext, void* arg);
    static void sslInfoCallback(const SSL* ssl, int where, int ret);
    static int eorAwareBioWrite(BIO* bio, const char* buf, int len);
    static BIO_METHOD* eorAwareBioMethod();
    static int eorBioType();
    static int getSSLExDataIndex();

    bool server_;
    bool handshakeComplete_ { false };
    bool renegotiateAttempted_ { false };
    SSLStateEnum sslState_ { SSL_INITIAL };
    std::shared_ptr<transport::SSLContext> ctx_;
    HandshakeCallback* handshakeCallback_ { nullptr };
    SSL* ssl_ { nullptr };
    HandshakeTimeout handshakeTimeout_;
    uint32_t appEorByteNo_ { 0 };
    uint32_t minEorRawByteNo_ { 0 };
    bool verifyPeer_ { false };
    bool requirePeerCert_ { false };
};

} // namespace apache::thrift::async
