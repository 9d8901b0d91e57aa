// HTTPTransaction.h: one request/response exchange on one stream of a
// session.
//
// A transaction sits between its session (the Transport, which owns the
// connection, the codec and the write buffer) and one handler. Ingress
// events are checked against the ingress state machine and delivered to the
// handler, or held in a deferred queue while ingress is paused. Egress calls
// are checked against the egress state machine: headers, trailers and aborts
// go to the session at once; body bytes wait in the transaction until the
// session's egress queue gives it a turn, within the stream's send window.
//
// Lifetime: the session creates a transaction with `new`; the transaction
// deletes itself once both directions are complete and no call on it is
// running (a handler callback may end it from inside any call). The handler
// and the transport callback are not owned. Loop thread only.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaderSize.h>
#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/Window.h>
#include <ti/quintar/lib/http/codec/ErrorCode.h>
#include <ti/quintar/lib/http/codec/HTTPCodec.h>
#include <ti/quintar/lib/http/codec/TransportDirection.h>
#include <ti/quintar/lib/http/session/HTTPEvent.h>
#include <ti/quintar/lib/http/session/HTTPTransactionEgressSM.h>
#include <ti/quintar/lib/http/session/HTTPTransactionIngressSM.h>
#include <ti/quintar/lib/http/session/TransportInfo.h>
#include <ti/quintar/lib/http/session/TxnEgressQueue.h>

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/IOBufQueue.h>
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <memory>

namespace apache::thrift::transport {
class TSocketAddress;
}

namespace halvora::quintar {

class HTTPTransaction;

/// Receives the events of one transaction.
class HTTPTransactionHandler {
public:
    /// The session stored this handler in a new transaction.
    virtual void setTransaction(HTTPTransaction* txn) noexcept = 0;
    /// The transaction is about to delete itself; the last call received.
    virtual void detachTransaction() noexcept = 0;
    virtual void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept = 0;
    virtual void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept = 0;
    virtual void onChunkHeader(size_t length) noexcept = 0;
    virtual void onChunkComplete() noexcept = 0;
    virtual void onTrailers(std::unique_ptr<HTTPHeaders> trailers) noexcept = 0;
    virtual void onEOM() noexcept = 0;
    virtual void onUpgrade(UpgradeProtocol protocol) noexcept = 0;
    /// `detachTransaction` may still follow.
    virtual void onError(const HTTPException& error) noexcept = 0;
    /// Stop producing body until `onEgressResumed`.
    virtual void onEgressPaused() noexcept = 0;
    virtual void onEgressResumed() noexcept = 0;
    /// A pushed transaction arrived; the handler is expected to give it a
    /// handler.
    virtual void onPushedTransaction(HTTPTransaction* txn) noexcept = 0;
    virtual ~HTTPTransactionHandler() = default;
};

class HTTPTransaction : public apache::thrift::async::TAsyncTimeoutSet::Callback {
public:
    /// What a transaction needs from its session.
    class Transport {
    public:
        virtual void pauseIngress(HTTPTransaction* txn) noexcept = 0;
        virtual void resumeIngress(HTTPTransaction* txn) noexcept = 0;
        virtual void transactionTimeout(HTTPTransaction* txn) noexcept = 0;
        /// Encodes a header block; `size` receives its sizes.
        virtual void sendHeaders(HTTPTransaction* txn, const HTTPMessage& headers, HTTPHeaderSize* size) noexcept = 0;
        virtual size_t sendBody(HTTPTransaction* txn, std::unique_ptr<mossbank::IOBuf> chain, bool eom) noexcept = 0;
        virtual size_t sendChunkHeader(HTTPTransaction* txn, size_t length) noexcept = 0;
        virtual size_t sendChunkTerminator(HTTPTransaction* txn) noexcept = 0;
        virtual size_t sendTrailers(HTTPTransaction* txn, const HTTPHeaders& trailers) noexcept = 0;
        virtual size_t sendEOM(HTTPTransaction* txn) noexcept = 0;
        virtual size_t sendAbort(HTTPTransaction* txn, ErrorCode statusCode) noexcept = 0;
        virtual size_t sendWindowUpdate(HTTPTransaction* txn, uint32_t bytes) noexcept = 0;
        /// Schedules a write; queued transactions get `onWriteReady`.
        virtual void notifyPendingEgress() noexcept = 0;
        /// Forgets the transaction, which is about to delete itself.
        virtual void detach(HTTPTransaction* txn) noexcept = 0;
        virtual void notifyIngressBodyProcessed(uint32_t bytes) noexcept = 0;
        virtual const apache::thrift::transport::TSocketAddress& getLocalAddress() const noexcept = 0;
        virtual const apache::thrift::transport::TSocketAddress& getPeerAddress() const noexcept = 0;
        virtual void describe(std::ostream& os) const = 0;
        virtual const TransportInfo& getSetupTransportInfo() const noexcept = 0;
        virtual bool getCurrentTransportInfo(TransportInfo* tinfo) const = 0;
        virtual const HTTPCodec& getCodec() const noexcept = 0;
        virtual HTTPTransaction* newPushedTransaction(HTTPCodec::StreamID assocStreamId,
            HTTPTransactionHandler* handler, int8_t priority) noexcept = 0;
        virtual ~Transport() = default;
    };

    /// An optional observer of bytes and byte events.
    class TransportCallback {
    public:
        virtual void firstHeaderByteFlushed() noexcept = 0;
        virtual void firstByteFlushed() noexcept = 0;
        virtual void lastByteFlushed() noexcept = 0;
        /// Never raised by this library.
        virtual void lastByteAcked(std::chrono::milliseconds latency) noexcept = 0;
        virtual void headerBytesGenerated(HTTPHeaderSize& size) noexcept = 0;
        virtual void headerBytesReceived(const HTTPHeaderSize& size) noexcept = 0;
        virtual void bodyBytesGenerated(uint32_t nbytes) noexcept = 0;
        virtual void bodyBytesReceived(uint32_t size) noexcept = 0;
        virtual ~TransportCallback() = default;
    };

    /// Made by a session only. Capacities above 2^31-1 stop the process.
    /// With a timeout set the timeout is armed at once.
    HTTPTransaction(TransportDirection direction, HTTPCodec::StreamID id, uint32_t seqNo, Transport& transport,
        TxnEgressQueue& egressQueue, apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts,
        bool useFlowControl, uint32_t receiveInitialWindowSize, uint32_t sendInitialWindowSize,
        int8_t priority, HTTPCodec::StreamID assocId = HTTPCodec::NoTransaction);

    ~HTTPTransaction() override;

    void timeoutExpired() noexcept override;

    /// An informational response other than 101 was the last one seen.
    virtual bool extraResponseExpected() const;

    virtual void sendHeaders(const HTTPMessage& headers);
    virtual void sendBody(std::unique_ptr<mossbank::IOBuf> body);
    virtual void sendChunkHeader(size_t length);
    virtual void sendChunkTerminator();
    virtual void sendTrailers(const HTTPHeaders& trailers);
    virtual void sendEOM();
    /// CANCEL upstream, PROTOCOL_ERROR downstream.
    virtual void sendAbort();
    virtual void pauseIngress();
    virtual void resumeIngress();
    virtual bool isEgressPaused() const { return handlerEgressPaused_; }

    // Called by the session.
    void onIngressHeadersComplete(std::unique_ptr<HTTPMessage> msg);
    void onIngressBody(std::unique_ptr<mossbank::IOBuf> chain);
    void onIngressChunkHeader(size_t length);
    void onIngressChunkComplete();
    void onIngressTrailers(std::unique_ptr<HTTPHeaders> trailers);
    void onIngressUpgrade(UpgradeProtocol protocol);
    void onIngressEOM();
    void onError(const HTTPException& error);
    void onIngressTimeout();
    void onIngressWindowUpdate(uint32_t amount);
    void onIngressSetSendWindow(uint32_t newWindowSize);
    void setReceiveWindow(uint32_t capacity);
    /// The write turn; returns whether the transaction is still queued.
    bool onWriteReady(uint32_t maxEgress);
    void sendAbort(ErrorCode statusCode);
    void pauseEgress();
    void resumeEgress();
    void onEgressHeaderFirstByte();
    void onEgressBodyFirstByte();
    void onEgressBodyLastByte();
    bool onPushedTransaction(HTTPTransaction* pushTxn);

    HTTPCodec::StreamID getID() const { return id_; }
    uint32_t getSequenceNumber() const { return seqNo_; }
    uint32_t getPriority() const { return priority_; }
    bool isUpstream() const { return direction_ == TransportDirection::UPSTREAM; }
    bool isDownstream() const { return direction_ == TransportDirection::DOWNSTREAM; }
    HTTPTransactionHandler* getHandler() { return handler_; }
    Transport& getTransport() { return transport_; }
    const Transport& getTransport() const { return transport_; }
    bool isIngressPaused() const { return ingressPaused_; }
    bool isIngressComplete() const { return ingressComplete_; }
    bool isEgressComplete() const { return egressComplete_; }
    bool isIngressEOMSeen() const { return ingressEOMSeen_; }
    bool isIngressEOMQueued() const { return ingressEOMQueued_; }
    bool isEnqueued() const { return enqueued_; }
    bool isPushed() const { return assocTxnId_ != HTTPCodec::NoTransaction; }
    HTTPCodec::StreamID getAssocTxnId() const { return assocTxnId_; }
    bool hasPendingBody() const { return !deferredEgressBody_.empty(); }
    uint32_t getMaxDeferredIngress() const { return maxDeferredIngress_; }
    HTTPTransactionEgressSM::State getEgressState() const { return egressState_; }
    HTTPTransactionIngressSM::State getIngressState() const { return ingressState_; }
    const Window& getReceiveWindow() const { return recvWindow_; }
    const Window& getSendWindow() const { return sendWindow_; }

    void setHandler(HTTPTransactionHandler* handler) { handler_ = handler; }
    void setTransportCallback(TransportCallback* callback) { transportCallback_ = callback; }

    bool testAndSetFirstHeaderByteSent();
    bool testAndSetFirstByteSent();
    bool testAndSetLastByteSent();

    /// Guards taken by byte events that keep the transaction alive.
    class DestructorGuard {
    public:
        explicit DestructorGuard(HTTPTransaction* txn);
        DestructorGuard(const DestructorGuard& other);
        DestructorGuard& operator=(const DestructorGuard&) = delete;
        ~DestructorGuard();

    private:
        HTTPTransaction* txn_;
    };

private:
    struct ChunkHeader {
        uint32_t length;
        bool headerSent;
    };

    bool mustQueueIngress() const;
    void processIngressHeadersComplete(std::unique_ptr<HTTPMessage> msg);
    void processIngressBody(std::unique_ptr<mossbank::IOBuf> chain, size_t length);
    void processIngressChunkHeader(size_t length);
    void processIngressChunkComplete();
    void processIngressTrailers(std::unique_ptr<HTTPHeaders> trailers);
    void processIngressUpgrade(UpgradeProtocol protocol);
    void processIngressEOM();
    void queueIngress(std::unique_ptr<HTTPEvent> event);

    void markIngressComplete();
    void markEgressComplete();
    void refreshTimeout();
    void updateReadTimeout();
    bool isExpectingIngress() const;
    void notifyTransportPendingEgress();
    void updateHandlerPauseState();
    size_t sendDeferredBody(uint32_t maxEgress);
    size_t sendBodyNow(std::unique_ptr<mossbank::IOBuf> body, size_t bodyLen, bool eom);
    size_t sendEOMNow();
    bool isEgressEOMPending() const;
    void checkForCompletion();

    std::unique_ptr<std::deque<std::unique_ptr<HTTPEvent>>> deferredIngress_;
    uint32_t maxDeferredIngress_ = 0;
    mossbank::IOBufQueue deferredEgressBody_ { mossbank::IOBufQueue::cacheChainLength() };
    TransportDirection direction_;
    HTTPCodec::StreamID id_;
    uint32_t seqNo_;
    HTTPTransactionHandler* handler_ = nullptr;
    Transport& transport_;
    HTTPTransactionEgressSM::State egressState_ = HTTPTransactionEgressSM::State::Start;
    HTTPTransactionIngressSM::State ingressState_ = HTTPTransactionIngressSM::State::Start;
    apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts_;
    Window recvWindow_;
    Window sendWindow_;
    TransportCallback* transportCallback_ = nullptr;
    uint32_t guardCount_ = 0;
    std::unique_ptr<HTTPHeaders> trailers_;
    std::list<ChunkHeader> chunkHeaders_;
    TxnEgressQueue& egressQueue_;
    TxnEgressQueue::Handle queueHandle_ = nullptr;
    int32_t recvToAck_ = 0;
    HTTPCodec::StreamID assocTxnId_;
    uint32_t priority_;
    uint16_t lastResponseStatus_ = 0;

    bool useFlowControl_ : 1;
    bool ingressEOMSeen_ : 1;
    bool ingressEOMQueued_ : 1;
    bool ingressPaused_ : 1;
    bool lastByteSent_ : 1;
    bool egressEOMQueued_ : 1;
    bool egressPaused_ : 1;
    bool handlerEgressPaused_ : 1;
    bool aborted_ : 1;
    bool ingressComplete_ : 1;
    bool egressComplete_ : 1;
    bool deleting_ : 1;
    bool firstByteSent_ : 1;
    bool enqueued_ : 1;
    bool firstHeaderByteSent_ : 1;
};

/// The session's description followed by "txnID=" and the id.
std::ostream& operator<<(std::ostream& os, const HTTPTransaction& txn);

} // namespace halvora::quintar
