// HTTPTransactionAdaptor.cpp: one request over a new connection.
#include "ti/quintar/httpclient/HTTPTransactionAdaptor.h"

#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/ParsedURL.h>
#include <ti/quintar/lib/http/codec/EgressChecks.h>
#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>
#include <ti/quintar/lib/http/codec/SPDYCodec.h>
#include <ti/quintar/lib/http/codec/SPDYVersionSettings.h>
#include <ti/quintar/lib/http/session/HTTPUpstreamSession.h>
#include <ti/quintar/lib/utils/Time.h>

#include <thrift/lib/cpp/transport/TSocketAddress.h>

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace halvora::quintar::httpclient {

using apache::thrift::transport::TSocketAddress;

namespace {

// Ids of the adaptors' trace events, process-wide.
uint32_t nextTraceEventId()
{
    static std::atomic<uint32_t> counter { 0 };
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string toStd(const mossbank::hvstring& s) { return std::string(s.data(), s.size()); }

} // namespace

HTTPSessionPool::~HTTPSessionPool() = default;

// Keeps the adaptor alive across a call that may destroy it.
class HTTPTransactionAdaptor::DestructionGuard {
public:
    explicit DestructionGuard(HTTPTransactionAdaptor* adaptor)
        : adaptor_(adaptor)
    {
        ++adaptor_->guardCount_;
    }
    ~DestructionGuard()
    {
        if (--adaptor_->guardCount_ == 0 && adaptor_->destroyPending_)
            delete adaptor_;
    }
    DestructionGuard(const DestructionGuard&) = delete;
    DestructionGuard& operator=(const DestructionGuard&) = delete;

private:
    HTTPTransactionAdaptor* adaptor_;
};

HTTPTransactionAdaptor::HTTPTransactionAdaptor(ResponseHandler* downstream, AsyncTransportFactory* transportFactory,
    TAsyncSSLSocketTransportFactory* secureTransportFactory, HTTPSessionPool* sessionPool,
    TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslCallbacks,
    apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts, TimeUtil* timeUtil)
    : RequestHandler(downstream)
    , transactionTimeouts_(transactionTimeouts)
    , currentEvent_("", nextTraceEventId())
    , timeUtil_(timeUtil)
    , transportFactory_(transportFactory)
    , secureTransportFactory_(secureTransportFactory)
    , sessionPool_(sessionPool)
    , sslCallbacks_(sslCallbacks)
{
    CHECK(timeUtil_) << "'timeUtil' Must be non NULL";
    downstream_->setRequestHandler(this);
}

HTTPTransactionAdaptor::~HTTPTransactionAdaptor() = default;

void HTTPTransactionAdaptor::destroy()
{
    if (guardCount_ > 0) {
        destroyPending_ = true;
        return;
    }
    delete this;
}

void HTTPTransactionAdaptor::openEvent(const char* name)
{
    currentEvent_ = TraceEvent(name, nextTraceEventId());
    currentEvent_.start(*timeUtil_);
}

void HTTPTransactionAdaptor::closeEvent()
{
    currentEvent_.end(*timeUtil_);
    traceEvents_.push_back(currentEvent_);
}

void HTTPTransactionAdaptor::failBeforeResponse(std::exception_ptr ex)
{
    ResponseHandler* handler = downstream_;
    downstream_ = nullptr;
    TransactionInfo info = info_;
    std::vector<TraceEvent> events = std::move(traceEvents_);
    destroy();
    if (handler)
        handler->onError(ex, info, std::move(events));
}

void HTTPTransactionAdaptor::reportError(std::exception_ptr ex)
{
    ResponseHandler* handler = downstream_;
    downstream_ = nullptr;
    if (handler)
        handler->onError(ex, info_, std::move(traceEvents_));
}

bool HTTPTransactionAdaptor::sendHeaders(Request& request)
{
    request_.method = std::move(request.method);
    request_.url = std::move(request.url);

    ParsedURL url(request_.url);
    if (!url.valid()) {
        failBeforeResponse(std::make_exception_ptr(std::invalid_argument("invalid uri: " + request_.url)));
        return false;
    }
    std::string scheme = toStd(url.scheme());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    bool secure;
    uint16_t defaultPort;
    if (scheme == "https") {
        secure = true;
        defaultPort = 443;
    } else if (scheme == "http") {
        secure = false;
        defaultPort = 80;
    } else {
        failBeforeResponse(std::make_exception_ptr(std::invalid_argument("unsupported scheme: " + scheme)));
        return false;
    }

    // The message is made once, here; what the codec would refuse to write
    // is refused before connecting.
    message_.setHTTPVersion(1, 1);
    messageMade_ = messageFromRequest(url, request.headers, message_);
    if (messageMade_) {
        try {
            checkEgressMessage(message_, true);
        } catch (const HTTPException& refusal) {
            failBeforeResponse(std::make_exception_ptr(std::invalid_argument(refusal.what())));
            return false;
        }
    }

    const std::string host = toStd(url.hostNoBrackets());
    TSocketAddress address;
    try {
        openEvent("dns_resolution");
        // Blocks the loop thread for the lookup; the event measures it.
        address.setFromHostPort(host, url.port() != 0 ? url.port() : defaultPort);
        closeEvent();
    } catch (const std::exception& ex) {
        VLOG(4) << "resolving " << host << " failed: " << ex.what();
        failBeforeResponse(std::make_exception_ptr(std::exception()));
        return false;
    }
    info_.peerAddress = address;

    if (sessionPool_ && sessionPool_->reuseSession(address, this)) {
        info_.connected = 1;
        info_.newConnection = 0;
        return true;
    }

    info_.newConnection = 1;
    if (secure) {
        CHECK(secureTransportFactory_) << "'secureTransportFactory_' Must be non NULL";
        connector_ = secureTransportFactory_->newConnector(this, host, { address }, this);
    } else {
        CHECK(transportFactory_) << "'transportFactory_' Must be non NULL";
        connector_ = transportFactory_->newConnector(this, host, { address });
    }
    openEvent("transport_connect");
    DestructionGuard guard(this);
    // The connector may report before connect returns; a failure reported
    // there makes this call answer false, so the caller knows the adaptor is
    // gone and calls nothing more on it.
    connector_->connect(kConnectTimeoutMs);
    return !destroyPending_;
}

bool HTTPTransactionAdaptor::sendBody(std::unique_ptr<mossbank::IOBuf> body)
{
    if (pendingBody_)
        pendingBody_->appendChain(std::move(body));
    else
        pendingBody_ = std::move(body);
    if (txn_)
        txn_->sendBody(std::move(pendingBody_));
    return true;
}

bool HTTPTransactionAdaptor::sendEOM()
{
    eomPending_ = true;
    if (txn_)
        txn_->sendEOM();
    return true;
}

void HTTPTransactionAdaptor::cancel()
{
    downstream_ = nullptr;
    if (connector_) {
        AsyncTransportFactory::Connector* connector = connector_;
        connector_ = nullptr;
        connector->cancel();
    }
    if (txn_) {
        HTTPTransaction* txn = txn_;
        txn_ = nullptr;
        txn->setHandler(nullptr);
        txn->setTransportCallback(nullptr);
        txn->sendAbort();
    }
    destroy();
}

void HTTPTransactionAdaptor::connectSuccess(AsyncTransportFactory::TransportPtr&& transport) noexcept
{
    DestructionGuard guard(this);
    connector_ = nullptr;
    info_.connected = 1;
    closeEvent();

    std::unique_ptr<HTTPCodec> codec;
    if (nextProtocol_.empty() || nextProtocol_ == "http/1.0" || nextProtocol_ == "http/1.1") {
        codec = std::make_unique<HTTP1xCodec>(TransportDirection::UPSTREAM);
    } else {
        SPDYVersion version;
        if (!versionFromProtocolString(nextProtocol_, version)) {
            transport.reset();
            connectError(std::make_exception_ptr(std::runtime_error("Unknown NPN protocol: " + nextProtocol_)));
            return;
        }
        codec = std::make_unique<SPDYCodec>(TransportDirection::UPSTREAM, version);
    }

    TSocketAddress localAddress;
    TSocketAddress peerAddress;
    try {
        transport->getLocalAddress(&localAddress);
        transport->getPeerAddress(&peerAddress);
    } catch (const std::exception& ex) {
        // The connection failed between the handshake and now.
        transport.reset();
        connectError(std::current_exception());
        return;
    }

    auto* session = new HTTPUpstreamSession(transactionTimeouts_, std::move(transport), localAddress, peerAddress,
        std::move(codec), transportInfo_, nullptr);
    HTTPTransaction* txn = session->newTransaction(this, -1);
    if (sessionPool_)
        sessionPool_->addSession(session);
    else
        session->drain();

    if (requestRejected_) {
        // The session has returned: the transaction may now go.
        if (rejectedTxn_) {
            HTTPTransaction* rejected = rejectedTxn_;
            rejectedTxn_ = nullptr;
            rejected->sendAbort();
        }
        LOG(ERROR) << "messageFromRequest() failed";
        failBeforeResponse(std::make_exception_ptr(std::invalid_argument("bad request")));
        return;
    }
    if (!txn && downstream_ && !txn_)
        failBeforeResponse(std::make_exception_ptr(std::runtime_error("session refused a new transaction")));
}

void HTTPTransactionAdaptor::connectError(std::exception_ptr ex) noexcept
{
    connector_ = nullptr;
    closeEvent();
    failBeforeResponse(ex);
}

void HTTPTransactionAdaptor::connectAttempt(const TSocketAddress&) noexcept
{
}

bool HTTPTransactionAdaptor::verifyPeerCertificate(const std::string& host, const TSocketAddress& peerAddress,
    X509_STORE_CTX* storeContext)
{
    if (!sslCallbacks_) {
        LOG(ERROR) << "Callback delegate should not be null";
        return false;
    }
    return sslCallbacks_->verifyPeerCertificate(host, peerAddress, storeContext);
}

void HTTPTransactionAdaptor::nextProtocolNegotiated(const std::string& protocol)
{
    nextProtocol_ = protocol;
    if (sslCallbacks_)
        sslCallbacks_->nextProtocolNegotiated(protocol);
}

bool HTTPTransactionAdaptor::messageFromRequest(const ParsedURL& url, const HTTPHeaders& headers, HTTPMessage& message)
{
    if (request_.method.empty())
        return false;
    message.setMethod(request_.method);

    const mossbank::hvstring& path = url.path();
    const mossbank::hvstring& query = url.query();
    std::string target;
    if (!path.empty()) {
        target.reserve(path.size() + (query.empty() ? 0 : query.size() + 1));
        target.append(path.data(), path.size());
        if (!query.empty()) {
            target.push_back('?');
            target.append(query.data(), query.size());
        }
    } else if (!query.empty()) {
        target = "/?" + toStd(query);
    } else {
        target = "/";
    }
    message.setURL(std::move(target));

    headers.copyTo(message.getHeaders());
    if (message.getHeaders().existsByCode(HEADER_HOST))
        return true;
    if (url.valid() && !url.host().empty()) {
        message.getHeaders().addByCode(HEADER_HOST, toStd(url.host()));
        return true;
    }
    return false;
}

void HTTPTransactionAdaptor::setTransaction(HTTPTransaction* txn) noexcept
{
    CHECK(txn) << "'txn' Must be non NULL";
    if (!messageMade_) {
        // The session is still inside newTransaction: stop hearing from the
        // transaction now, abort it once the session returned.
        requestRejected_ = true;
        rejectedTxn_ = txn;
        txn->setHandler(nullptr);
        return;
    }
    txn_ = txn;
    info_.protocol = TransactionInfo::protocolFromName(txn_->getTransport().getCodec().getCodecProtocolString());
    txn_->setTransportCallback(this);
    DestructionGuard guard(this);
    txn_->sendHeaders(message_);
    if (!downstream_) {
        // Refused by the codec; the error was reported from inside
        // sendHeaders.
        return;
    }
    info_.headersSent = 1;
    if (pendingBody_)
        txn_->sendBody(std::move(pendingBody_));
    if (eomPending_)
        txn_->sendEOM();
}

void HTTPTransactionAdaptor::detachTransaction() noexcept
{
    txn_ = nullptr;
    if (downstream_) {
        // The transaction ended without a response end or an error: it
        // aborted its stream itself.
        reportError(std::make_exception_ptr(std::runtime_error("transaction ended before the end of the response")));
    }
    destroy();
}

void HTTPTransactionAdaptor::onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    info_.headersReceived = 1;
    response_.statusCode = msg->getStatusCode();
    response_.statusMessage = msg->getStatusMessage();
    // The message goes with this call: its headers move.
    response_.headers = std::move(msg->getHeaders());
    downstream_->onHeaders(response_);
}

void HTTPTransactionAdaptor::onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    downstream_->onBody(std::move(chain));
}

void HTTPTransactionAdaptor::onChunkHeader(size_t) noexcept
{
}

void HTTPTransactionAdaptor::onChunkComplete() noexcept
{
}

void HTTPTransactionAdaptor::onTrailers(std::unique_ptr<HTTPHeaders>) noexcept
{
}

void HTTPTransactionAdaptor::onEOM() noexcept
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    ResponseHandler* handler = downstream_;
    downstream_ = nullptr;
    handler->onEOM(info_, std::move(traceEvents_));
}

void HTTPTransactionAdaptor::onUpgrade(UpgradeProtocol) noexcept
{
}

void HTTPTransactionAdaptor::onError(const HTTPException& error) noexcept
{
    reportError(std::make_exception_ptr(std::runtime_error(exceptionToString(error))));
}

void HTTPTransactionAdaptor::onEgressPaused() noexcept
{
}

void HTTPTransactionAdaptor::onEgressResumed() noexcept
{
}

void HTTPTransactionAdaptor::onPushedTransaction(HTTPTransaction* txn) noexcept
{
    // Pushed streams are not asked for; refuse them.
    if (txn)
        txn->sendAbort();
}

void HTTPTransactionAdaptor::firstHeaderByteFlushed() noexcept
{
}

void HTTPTransactionAdaptor::firstByteFlushed() noexcept
{
}

void HTTPTransactionAdaptor::lastByteFlushed() noexcept
{
}

void HTTPTransactionAdaptor::lastByteAcked(std::chrono::milliseconds) noexcept
{
}

void HTTPTransactionAdaptor::headerBytesGenerated(HTTPHeaderSize& size) noexcept
{
    info_.headerBytesSent += size.uncompressed;
}

void HTTPTransactionAdaptor::headerBytesReceived(const HTTPHeaderSize& size) noexcept
{
    info_.headerBytesReceived += size.uncompressed;
}

void HTTPTransactionAdaptor::bodyBytesGenerated(uint32_t nbytes) noexcept
{
    info_.bodyBytesSent += nbytes;
}

void HTTPTransactionAdaptor::bodyBytesReceived(uint32_t size) noexcept
{
    info_.bodyBytesReceived += size;
}

} // namespace halvora::quintar::httpclient
