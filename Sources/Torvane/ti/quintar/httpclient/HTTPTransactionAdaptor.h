// HTTPTransactionAdaptor.h: turns one client request into one HTTP
// transaction on a newly connected upstream session, and the transaction's
// events back into calls on the client's response handler.
#pragma once

#include "ti/quintar/httpclient/RequestHandler.h"

#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/session/HTTPTransaction.h>
#include <ti/quintar/lib/http/session/TransportInfo.h>
#include <ti/quintar/lib/transport/AsyncTransportFactory.h>
#include <ti/quintar/lib/transport/TAsyncSSLSocketTransportFactory.h>
#include <ti/quintar/lib/utils/TraceEvent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace apache::thrift::async {
class TAsyncTimeoutSet;
}

namespace halvora::quintar {
class HTTPUpstreamSession;
class ParsedURL;
class TimeUtil;
}

namespace halvora::quintar::httpclient {

/// Keeps upstream sessions for reuse. No factory of this library installs
/// one: every request connects anew.
class HTTPSessionPool {
public:
    /// Takes over a new session.
    virtual void addSession(HTTPUpstreamSession* session) = 0;
    /// Opens a transaction with `handler` on a pooled session to `address`
    /// (the session calls the handler's setTransaction); false when none.
    virtual bool reuseSession(const apache::thrift::transport::TSocketAddress& address,
        HTTPTransactionHandler* handler)
        = 0;
    virtual ~HTTPSessionPool();
};

/// The last request handler of every chain. Resolves the host, connects a
/// plain or TLS transport, picks the codec from the protocol negotiated in
/// the TLS handshake, opens one transaction on a new upstream session and
/// sends the request as soon as the transaction exists. Body and end of
/// message given earlier are buffered until then.
///
/// Owns itself: it is destroyed on `cancel`, after every failure it reports
/// and when its transaction detaches; callers never delete it. Everything
/// runs on the thread of the event base of its factory.
class HTTPTransactionAdaptor : public RequestHandler,
                               private AsyncTransportFactory::Callback,
                               private TAsyncSSLSocketTransportFactory::SSLTransportCallbacks,
                               private HTTPTransactionHandler,
                               private HTTPTransaction::TransportCallback {
public:
    /// Bound of the TCP connect and TLS handshake together.
    static constexpr uint64_t kConnectTimeoutMs = 60000;

    /// Collaborators are not owned and must outlive the adaptor; the pool
    /// and the TLS callbacks delegate may be null. Tells `downstream` its
    /// request handler as the last step.
    HTTPTransactionAdaptor(ResponseHandler* downstream, AsyncTransportFactory* transportFactory,
        TAsyncSSLSocketTransportFactory* secureTransportFactory, HTTPSessionPool* sessionPool,
        TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslCallbacks,
        apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts, TimeUtil* timeUtil);

    /// True while a connection attempt is under way (or a pooled session
    /// took the transaction); false after an error has been reported to the
    /// response handler and the adaptor destroyed, also when the connect
    /// failed before this call returned. A request the codec could not
    /// write (a method or header name that is not a token, a header value
    /// with a control character other than tab, a target with a space or
    /// control character; see EgressChecks.h) is reported before resolving
    /// as a std::invalid_argument naming the part.
    bool sendHeaders(Request& request) override;
    bool sendBody(std::unique_ptr<mossbank::IOBuf> body) override;
    bool sendEOM() override;
    void cancel() override;

private:
    class DestructionGuard;

    ~HTTPTransactionAdaptor() override;

    // Destroys now, or when the last guard goes.
    void destroy();

    // AsyncTransportFactory::Callback
    void connectSuccess(AsyncTransportFactory::TransportPtr&& transport) noexcept override;
    void connectError(std::exception_ptr ex) noexcept override;
    void connectAttempt(const apache::thrift::transport::TSocketAddress& address) noexcept override;

    // TAsyncSSLSocketTransportFactory::SSLTransportCallbacks
    bool verifyPeerCertificate(const std::string& host, const apache::thrift::transport::TSocketAddress& peerAddress,
        X509_STORE_CTX* storeContext) override;
    void nextProtocolNegotiated(const std::string& protocol) override;

    // HTTPTransactionHandler
    void setTransaction(HTTPTransaction* txn) noexcept override;
    void detachTransaction() noexcept override;
    void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept override;
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept override;
    void onChunkHeader(size_t length) noexcept override;
    void onChunkComplete() noexcept override;
    void onTrailers(std::unique_ptr<HTTPHeaders> trailers) noexcept override;
    void onEOM() noexcept override;
    void onUpgrade(UpgradeProtocol protocol) noexcept override;
    void onError(const HTTPException& error) noexcept override;
    void onEgressPaused() noexcept override;
    void onEgressResumed() noexcept override;
    void onPushedTransaction(HTTPTransaction* txn) noexcept override;

    // HTTPTransaction::TransportCallback
    void firstHeaderByteFlushed() noexcept override;
    void firstByteFlushed() noexcept override;
    void lastByteFlushed() noexcept override;
    void lastByteAcked(std::chrono::milliseconds latency) noexcept override;
    void headerBytesGenerated(HTTPHeaderSize& size) noexcept override;
    void headerBytesReceived(const HTTPHeaderSize& size) noexcept override;
    void bodyBytesGenerated(uint32_t nbytes) noexcept override;
    void bodyBytesReceived(uint32_t size) noexcept override;

    // Fills `message` from request_'s method, `url` and `headers`; false
    // when the request cannot be sent.
    bool messageFromRequest(const ParsedURL& url, const HTTPHeaders& headers, HTTPMessage& message);
    // Reports an error to the response handler after destroying the adaptor.
    void failBeforeResponse(std::exception_ptr ex);
    // Reports an error to the response handler, which is then forgotten.
    void reportError(std::exception_ptr ex);
    void openEvent(const char* name);
    void closeEvent();

    apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts_;
    // Bound by setTransaction; valid until detachTransaction.
    HTTPTransaction* txn_ { nullptr };
    // Method and URL of the request; its headers went into message_.
    Request request_;
    // The request as sent, made by sendHeaders; messageMade_ is false when
    // it could not be made (reported once a transaction exists).
    HTTPMessage message_;
    bool messageMade_ { false };
    std::unique_ptr<mossbank::IOBuf> pendingBody_;
    bool eomPending_ { false };
    Response response_;
    TransportInfo transportInfo_;
    TransactionInfo info_;
    TraceEvent currentEvent_;
    std::vector<TraceEvent> traceEvents_;
    TimeUtil* timeUtil_;
    AsyncTransportFactory* transportFactory_;
    TAsyncSSLSocketTransportFactory* secureTransportFactory_;
    // The connect attempt in progress; it deletes itself when it reports.
    AsyncTransportFactory::Connector* connector_ { nullptr };
    HTTPSessionPool* sessionPool_;
    TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslCallbacks_;
    std::string nextProtocol_;

    // A transaction handed over while the request could not be made into a
    // message: released once the session's newTransaction has returned.
    HTTPTransaction* rejectedTxn_ { nullptr };
    bool requestRejected_ { false };
    uint32_t guardCount_ { 0 };
    bool destroyPending_ { false };
};

} // namespace halvora::quintar::httpclient
