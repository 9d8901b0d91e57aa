#include <ti/quintar/lib/http/session/HTTPTransaction.h>

#include <glog/logging.h>

#include <algorithm>
#include <limits>
#include <ostream>

namespace halvora::quintar {

namespace {
// An unchunked body goes out in pieces of at most this size per write turn.
constexpr size_t kMaxBodyPieceSize = 4096;
// The handler is asked to pause once this much body waits in the transaction.
constexpr size_t kMaxBufferedEgressBody = 8192;

int32_t windowAmount(uint64_t bytes)
{
    // Window arithmetic refuses negative amounts, so anything too large is
    // refused by the window rather than wrapped into range.
    return bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? -1 : static_cast<int32_t>(bytes);
}
} // namespace

HTTPTransaction::DestructorGuard::DestructorGuard(HTTPTransaction* txn)
    : txn_(txn)
{
    ++txn_->guardCount_;
}

HTTPTransaction::DestructorGuard::DestructorGuard(const DestructorGuard& other)
    : DestructorGuard(other.txn_)
{
}

HTTPTransaction::DestructorGuard::~DestructorGuard()
{
    CHECK_GT(txn_->guardCount_, 0u);
    if (--txn_->guardCount_ == 0)
        txn_->checkForCompletion();
}

HTTPTransaction::HTTPTransaction(TransportDirection direction, HTTPCodec::StreamID id, uint32_t seqNo,
    Transport& transport, TxnEgressQueue& egressQueue, apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts,
    bool useFlowControl, uint32_t receiveInitialWindowSize, uint32_t sendInitialWindowSize, int8_t priority,
    HTTPCodec::StreamID assocId)
    : direction_(direction)
    , id_(id)
    , seqNo_(seqNo)
    , transport_(transport)
    , transactionTimeouts_(transactionTimeouts)
    , recvWindow_(receiveInitialWindowSize)
    , sendWindow_(sendInitialWindowSize)
    , egressQueue_(egressQueue)
    , assocTxnId_(assocId)
    , priority_(static_cast<uint32_t>(static_cast<int32_t>(priority)) << 2)
    , useFlowControl_(useFlowControl)
    , ingressEOMSeen_(false)
    , ingressEOMQueued_(false)
    , ingressPaused_(false)
    , lastByteSent_(false)
    , egressEOMQueued_(false)
    , egressPaused_(false)
    , handlerEgressPaused_(false)
    , aborted_(false)
    , ingressComplete_(false)
    , egressComplete_(false)
    , deleting_(false)
    , firstByteSent_(false)
    , enqueued_(false)
    , firstHeaderByteSent_(false)
{
    refreshTimeout();
}

HTTPTransaction::~HTTPTransaction()
{
    if (enqueued_) {
        egressQueue_.erase(queueHandle_);
        enqueued_ = false;
    }
}

std::ostream& operator<<(std::ostream& os, const HTTPTransaction& txn)
{
    txn.getTransport().describe(os);
    return os << "txnID=" << txn.getID();
}

void HTTPTransaction::timeoutExpired() noexcept
{
    transport_.transactionTimeout(this);
}

bool HTTPTransaction::extraResponseExpected() const
{
    return lastResponseStatus_ >= 100 && lastResponseStatus_ < 200 && lastResponseStatus_ != 101;
}

bool HTTPTransaction::testAndSetFirstHeaderByteSent()
{
    bool was = firstHeaderByteSent_;
    firstHeaderByteSent_ = true;
    return was;
}

bool HTTPTransaction::testAndSetFirstByteSent()
{
    bool was = firstByteSent_;
    firstByteSent_ = true;
    return was;
}

bool HTTPTransaction::testAndSetLastByteSent()
{
    bool was = lastByteSent_;
    lastByteSent_ = true;
    return was;
}

// Completion

void HTTPTransaction::checkForCompletion()
{
    if (deleting_)
        return;
    if (egressComplete_ && ingressEOMSeen_)
        ingressComplete_ = true;
    if (!ingressComplete_ || !egressComplete_ || enqueued_)
        return;
    VLOG(4) << "destroying transaction " << *this;
    deleting_ = true;
    if (handler_ != nullptr) {
        HTTPTransactionHandler* handler = handler_;
        handler->detachTransaction();
        handler_ = nullptr;
    }
    transportCallback_ = nullptr;
    // Deferred bytes never delivered are still credited to the connection.
    uint32_t undelivered = recvWindow_.getOutstanding();
    if (undelivered > 0)
        transport_.notifyIngressBodyProcessed(undelivered);
    transport_.detach(this);
    delete this;
}

void HTTPTransaction::markIngressComplete()
{
    VLOG(4) << "Marking ingress complete on " << *this;
    ingressComplete_ = true;
    deferredIngress_.reset();
    cancelTimeout();
}

void HTTPTransaction::markEgressComplete()
{
    deferredEgressBody_.move();
    if (enqueued_) {
        egressQueue_.erase(queueHandle_);
        queueHandle_ = nullptr;
        enqueued_ = false;
    }
    egressComplete_ = true;
}

// Timeouts

void HTTPTransaction::refreshTimeout()
{
    if (transactionTimeouts_ != nullptr)
        transactionTimeouts_->scheduleTimeout(this);
}

bool HTTPTransaction::isExpectingIngress() const
{
    return !ingressPaused_ && !ingressComplete_
        && (!ingressEOMSeen_ || (useFlowControl_ && sendWindow_.getSize() <= 0));
}

void HTTPTransaction::updateReadTimeout()
{
    if (isExpectingIngress())
        refreshTimeout();
    else
        cancelTimeout();
}

void HTTPTransaction::onIngressTimeout()
{
    if (ingressComplete_)
        return;
    DestructorGuard g(this);
    VLOG(4) << "ingress timeout on " << *this;
    pauseIngress();
    markIngressComplete();
    if (handler_ != nullptr) {
        HTTPException ex(HTTPException::INGRESS);
        ex.setQuintarError(QuintarError::Timeout);
        handler_->onError(ex);
    } else {
        markEgressComplete();
    }
}

// Ingress

bool HTTPTransaction::mustQueueIngress() const
{
    return ingressPaused_ || (deferredIngress_ && !deferredIngress_->empty());
}

void HTTPTransaction::queueIngress(std::unique_ptr<HTTPEvent> event)
{
    if (!deferredIngress_)
        deferredIngress_ = std::make_unique<std::deque<std::unique_ptr<HTTPEvent>>>();
    deferredIngress_->push_back(std::move(event));
}

void HTTPTransaction::onIngressHeadersComplete(std::unique_ptr<HTTPMessage> msg)
{
    msg->setSeqNo(static_cast<int32_t>(seqNo_));
    if (transportCallback_ != nullptr)
        transportCallback_->headerBytesReceived(msg->getIngressHeaderSize());
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::HEADERS_COMPLETE;
        queueIngress(std::make_unique<HTTPEvent>(id_, std::move(msg)));
        return;
    }
    processIngressHeadersComplete(std::move(msg));
}

void HTTPTransaction::processIngressHeadersComplete(std::unique_ptr<HTTPMessage> msg)
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    refreshTimeout();
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onHeaders))
        return;
    if (isUpstream() && !isPushed())
        lastResponseStatus_ = msg->getStatusCode();
    if (handler_ != nullptr && !ingressComplete_)
        handler_->onHeaders(std::move(msg));
}

void HTTPTransaction::onIngressBody(std::unique_ptr<mossbank::IOBuf> chain)
{
    const size_t len = chain ? chain->chainDataLength() : 0;
    if (ingressEOMSeen_ || ingressEOMQueued_) {
        // The session counted these bytes as buffered; give them back.
        if (len > 0)
            transport_.notifyIngressBodyProcessed(static_cast<uint32_t>(len));
        sendAbort(ErrorCode::STREAM_ALREADY_CLOSED);
        return;
    }
    if (len == 0)
        return;
    if (transportCallback_ != nullptr)
        transportCallback_->bodyBytesReceived(static_cast<uint32_t>(len));
    if (mustQueueIngress()) {
        if (!recvWindow_.reserve(windowAmount(len), useFlowControl_)) {
            transport_.notifyIngressBodyProcessed(static_cast<uint32_t>(len));
            sendAbort(ErrorCode::FLOW_CONTROL_ERROR);
            return;
        }
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::BODY << " size=" << len;
        queueIngress(std::make_unique<HTTPEvent>(id_, std::move(chain)));
        return;
    }
    processIngressBody(std::move(chain), len);
}

void HTTPTransaction::processIngressBody(std::unique_ptr<mossbank::IOBuf> chain, size_t len)
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    refreshTimeout();
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onBody)) {
        transport_.notifyIngressBodyProcessed(static_cast<uint32_t>(len));
        return;
    }
    transport_.notifyIngressBodyProcessed(static_cast<uint32_t>(len));
    if (handler_ == nullptr)
        return;
    if (!ingressComplete_)
        handler_->onBody(std::move(chain));
    if (useFlowControl_ && !ingressEOMQueued_) {
        recvToAck_ += static_cast<int32_t>(len);
        if (recvToAck_ > 0) {
            VLOG(4) << *this << " recv_window is " << recvWindow_.getSize() << " / " << recvWindow_.getCapacity()
                    << " after acking " << recvToAck_;
            transport_.sendWindowUpdate(this, static_cast<uint32_t>(recvToAck_));
            recvToAck_ = 0;
        }
    }
}

void HTTPTransaction::onIngressChunkHeader(size_t length)
{
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::CHUNK_HEADER << " size=" << length;
        queueIngress(std::make_unique<HTTPEvent>(id_, static_cast<uint32_t>(length)));
        return;
    }
    processIngressChunkHeader(length);
}

void HTTPTransaction::processIngressChunkHeader(size_t length)
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    refreshTimeout();
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onChunkHeader))
        return;
    if (handler_ != nullptr && !ingressComplete_)
        handler_->onChunkHeader(length);
}

void HTTPTransaction::onIngressChunkComplete()
{
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::CHUNK_COMPLETE;
        queueIngress(std::make_unique<HTTPEvent>(id_, HTTPEvent::Type::CHUNK_COMPLETE));
        return;
    }
    processIngressChunkComplete();
}

void HTTPTransaction::processIngressChunkComplete()
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    refreshTimeout();
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onChunkComplete))
        return;
    if (handler_ != nullptr && !ingressComplete_)
        handler_->onChunkComplete();
}

void HTTPTransaction::onIngressTrailers(std::unique_ptr<HTTPHeaders> trailers)
{
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::TRAILERS_COMPLETE;
        queueIngress(std::make_unique<HTTPEvent>(id_, std::move(trailers)));
        return;
    }
    processIngressTrailers(std::move(trailers));
}

void HTTPTransaction::processIngressTrailers(std::unique_ptr<HTTPHeaders> trailers)
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    refreshTimeout();
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onTrailers))
        return;
    if (handler_ != nullptr && !ingressComplete_)
        handler_->onTrailers(std::move(trailers));
}

void HTTPTransaction::onIngressUpgrade(UpgradeProtocol protocol)
{
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::UPGRADE;
        queueIngress(std::make_unique<HTTPEvent>(id_, protocol));
        return;
    }
    processIngressUpgrade(protocol);
}

void HTTPTransaction::processIngressUpgrade(UpgradeProtocol protocol)
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onUpgrade))
        return;
    if (handler_ != nullptr && !ingressComplete_)
        handler_->onUpgrade(protocol);
}

void HTTPTransaction::onIngressEOM()
{
    if (mustQueueIngress()) {
        VLOG(4) << *this << " Queued ingress event of type " << HTTPEvent::Type::MESSAGE_COMPLETE;
        ingressEOMQueued_ = true;
        queueIngress(std::make_unique<HTTPEvent>(id_, HTTPEvent::Type::MESSAGE_COMPLETE));
        return;
    }
    processIngressEOM();
}

void HTTPTransaction::processIngressEOM()
{
    DestructorGuard g(this);
    if (aborted_)
        return;
    VLOG(4) << "ingress EOM on " << *this;
    if (isUpstream() && extraResponseExpected()) {
        VLOG(4) << "Ignoring EOM on initial 100 response on " << *this;
        return;
    }
    if (!HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onEOM))
        return;
    const bool wasComplete = ingressComplete_;
    // With flow control the transaction keeps waiting for window updates
    // until its egress is complete too.
    if (!useFlowControl_)
        markIngressComplete();
    ingressEOMSeen_ = true;
    if (handler_ != nullptr) {
        if (!wasComplete)
            handler_->onEOM();
    } else {
        markEgressComplete();
    }
    updateReadTimeout();
}

void HTTPTransaction::pauseIngress()
{
    VLOG(4) << *this << " pauseIngress request";
    DestructorGuard g(this);
    if (ingressPaused_) {
        VLOG(4) << *this << " can't pause ingress; ingressPaused=" << ingressPaused_;
        return;
    }
    ingressPaused_ = true;
    cancelTimeout();
    transport_.pauseIngress(this);
}

void HTTPTransaction::resumeIngress()
{
    VLOG(4) << *this << " resumeIngress request";
    DestructorGuard g(this);
    if (!ingressPaused_ || ingressComplete_) {
        VLOG(4) << *this << " can't resume ingress; ingressPaused=" << ingressPaused_
                << ", ingressComplete=" << ingressComplete_;
        return;
    }
    ingressPaused_ = false;
    transport_.resumeIngress(this);
    if (deferredIngress_ && deferredIngress_->size() >= maxDeferredIngress_)
        maxDeferredIngress_ = static_cast<uint32_t>(deferredIngress_->size());
    while (!ingressPaused_ && deferredIngress_ && !deferredIngress_->empty()) {
        // The event stays at the front while it is processed, so that
        // events arriving meanwhile queue behind it.
        HTTPEvent& event = *deferredIngress_->front();
        VLOG(4) << *this << " Processing deferred ingress callback of type " << event.getEvent();
        switch (event.getEvent()) {
        case HTTPEvent::Type::MESSAGE_BEGIN:
            LOG(FATAL) << "unreachable";
            break;
        case HTTPEvent::Type::HEADERS_COMPLETE:
            processIngressHeadersComplete(event.getHeaders());
            break;
        case HTTPEvent::Type::BODY: {
            std::unique_ptr<mossbank::IOBuf> body = event.getBody();
            const size_t len = body ? body->chainDataLength() : 0;
            CHECK(recvWindow_.free(windowAmount(len)));
            processIngressBody(std::move(body), len);
            break;
        }
        case HTTPEvent::Type::CHUNK_HEADER:
            processIngressChunkHeader(event.getChunkLength());
            break;
        case HTTPEvent::Type::CHUNK_COMPLETE:
            processIngressChunkComplete();
            break;
        case HTTPEvent::Type::TRAILERS_COMPLETE:
            processIngressTrailers(event.getTrailers());
            break;
        case HTTPEvent::Type::MESSAGE_COMPLETE:
            processIngressEOM();
            break;
        case HTTPEvent::Type::UPGRADE:
            processIngressUpgrade(event.getUpgradeProtocol());
            break;
        }
        if (deferredIngress_)
            deferredIngress_->pop_front();
    }
    updateReadTimeout();
}

void HTTPTransaction::onError(const HTTPException& error)
{
    DestructorGuard g(this);
    HTTPTransactionIngressSM::transit(ingressState_, HTTPTransactionIngressSM::Event::onError);
    const bool wasAborted = aborted_;
    const bool wasIngressComplete = ingressComplete_;
    const bool wasEgressComplete = egressComplete_;
    HTTPTransactionHandler* const handler = handler_;

    if (error.getQuintarError() == QuintarError::StreamAbort) {
        // The peer reset the stream; nothing is sent back.
        aborted_ = true;
    } else if (error.hasCodecStatusCode()) {
        sendAbort(error.getCodecStatusCode());
    }

    bool notify = true;
    switch (error.getDirection()) {
    case HTTPException::INGRESS:
        if (ingressEOMQueued_)
            return;
        markIngressComplete();
        notify = !wasIngressComplete;
        break;
    case HTTPException::EGRESS:
        markEgressComplete();
        notify = !wasEgressComplete;
        break;
    case HTTPException::INGRESS_AND_EGRESS:
        markEgressComplete();
        markIngressComplete();
        if (wasEgressComplete && wasIngressComplete)
            notify = error.getQuintarError() == QuintarError::WriteTimeout && !wasAborted;
        break;
    }
    if (notify && handler != nullptr)
        handler->onError(error);
}

void HTTPTransaction::onIngressWindowUpdate(uint32_t amount)
{
    if (!useFlowControl_)
        return;
    DestructorGuard g(this);
    VLOG(4) << *this << " Remote side ack'd " << amount << " bytes";
    updateReadTimeout();
    if (sendWindow_.free(windowAmount(amount)))
        notifyTransportPendingEgress();
    else
        sendAbort(ErrorCode::FLOW_CONTROL_ERROR);
}

void HTTPTransaction::onIngressSetSendWindow(uint32_t newWindowSize)
{
    if (!useFlowControl_)
        return;
    DestructorGuard g(this);
    updateReadTimeout();
    if (sendWindow_.setCapacity(newWindowSize))
        notifyTransportPendingEgress();
    else
        sendAbort(ErrorCode::FLOW_CONTROL_ERROR);
}

void HTTPTransaction::setReceiveWindow(uint32_t capacity)
{
    const int64_t delta = static_cast<int64_t>(capacity) - recvWindow_.getCapacity();
    if (!recvWindow_.setCapacity(capacity))
        return;
    recvToAck_ += static_cast<int32_t>(delta);
}

// Egress

void HTTPTransaction::sendHeaders(const HTTPMessage& headers)
{
    DestructorGuard g(this);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendHeaders));
    if (isDownstream() && !isPushed())
        lastResponseStatus_ = headers.getStatusCode();
    HTTPHeaderSize size;
    transport_.sendHeaders(this, headers, &size);
    if (transportCallback_ != nullptr)
        transportCallback_->headerBytesGenerated(size);
}

void HTTPTransaction::sendBody(std::unique_ptr<mossbank::IOBuf> body)
{
    DestructorGuard g(this);
    CHECK(!egressEOMQueued_);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendBody));
    deferredEgressBody_.appendChain(std::move(body));
    notifyTransportPendingEgress();
}

void HTTPTransaction::sendChunkHeader(size_t length)
{
    DestructorGuard g(this);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendChunkHeader));
    // SPDY has no chunk framing: only the state moves.
    if (!transport_.getCodec().supportsParallelRequests())
        chunkHeaders_.push_back(ChunkHeader { static_cast<uint32_t>(length), false });
}

void HTTPTransaction::sendChunkTerminator()
{
    DestructorGuard g(this);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendChunkTerminator));
}

void HTTPTransaction::sendTrailers(const HTTPHeaders& trailers)
{
    DestructorGuard g(this);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendTrailers));
    if (transport_.getCodec().supportsParallelRequests()) {
        size_t nbytes = transport_.sendTrailers(this, trailers);
        HTTPHeaderSize size;
        size.uncompressed = static_cast<uint32_t>(nbytes);
        if (transportCallback_ != nullptr)
            transportCallback_->headerBytesGenerated(size);
    } else {
        trailers_ = std::make_unique<HTTPHeaders>(trailers);
    }
}

void HTTPTransaction::sendEOM()
{
    DestructorGuard g(this);
    CHECK(!egressEOMQueued_);
    CHECK(HTTPTransactionEgressSM::transit(
        egressState_, HTTPTransactionEgressSM::Event::sendEOM));
    egressEOMQueued_ = true;
    if (deferredEgressBody_.chainLength() > 0 || !chunkHeaders_.empty()) {
        VLOG(4) << "Queued egress EOM on " << *this;
        notifyTransportPendingEgress();
    } else {
        CHECK(!isEnqueued());
        size_t nbytes = sendEOMNow();
        transport_.notifyPendingEgress();
        if (transportCallback_ != nullptr)
            transportCallback_->bodyBytesGenerated(static_cast<uint32_t>(nbytes));
    }
    if (ingressPaused_ && !ingressComplete_)
        resumeIngress();
}

void HTTPTransaction::sendAbort()
{
    sendAbort(isUpstream() ? ErrorCode::CANCEL : ErrorCode::PROTOCOL_ERROR);
}

void HTTPTransaction::sendAbort(ErrorCode statusCode)
{
    DestructorGuard g(this);
    markIngressComplete();
    markEgressComplete();
    if (aborted_) {
        VLOG(4) << "skipping redundant abort";
        return;
    }
    VLOG(4) << "aborting transaction " << *this;
    aborted_ = true;
    size_t nbytes = transport_.sendAbort(this, statusCode);
    if (transportCallback_ != nullptr) {
        HTTPHeaderSize size;
        size.uncompressed = static_cast<uint32_t>(nbytes);
        transportCallback_->headerBytesGenerated(size);
    }
}

void HTTPTransaction::pauseEgress()
{
    VLOG(4) << *this << " asked to pause egress";
    DestructorGuard g(this);
    if (egressPaused_) {
        VLOG(4) << *this << " already paused";
        return;
    }
    egressPaused_ = true;
    notifyTransportPendingEgress();
}

void HTTPTransaction::resumeEgress()
{
    VLOG(4) << *this << " asked to resume egress";
    DestructorGuard g(this);
    if (!egressPaused_) {
        VLOG(4) << *this << " not paused";
        return;
    }
    egressPaused_ = false;
    notifyTransportPendingEgress();
}

bool HTTPTransaction::isEgressEOMPending() const
{
    return deferredEgressBody_.chainLength() == 0 && egressEOMQueued_ && !egressComplete_;
}

void HTTPTransaction::notifyTransportPendingEgress()
{
    const bool hasWork = deferredEgressBody_.chainLength() > 0 || (egressEOMQueued_ && !egressComplete_);
    if (!egressPaused_ && hasWork && (!useFlowControl_ || sendWindow_.getSize() > 0)) {
        if (enqueued_) {
            // Alternate the two low bits so that equal priorities take turns.
            priority_ ^= 3;
            egressQueue_.update(queueHandle_->index);
        } else {
            queueHandle_ = egressQueue_.push(this);
            enqueued_ = true;
            transport_.notifyPendingEgress();
        }
    } else if (enqueued_) {
        egressQueue_.erase(queueHandle_);
        queueHandle_ = nullptr;
        enqueued_ = false;
    }
    updateHandlerPauseState();
}

void HTTPTransaction::updateHandlerPauseState()
{
    const bool pause = egressPaused_ || (useFlowControl_ && sendWindow_.getSize() < 1)
        || deferredEgressBody_.chainLength() >= kMaxBufferedEgressBody;
    if (handler_ == nullptr || pause == handlerEgressPaused_)
        return;
    handlerEgressPaused_ = pause;
    if (pause)
        handler_->onEgressPaused();
    else
        handler_->onEgressResumed();
}

bool HTTPTransaction::onWriteReady(uint32_t maxEgress)
{
    DestructorGuard g(this);
    priority_ |= 2;
    sendDeferredBody(maxEgress);
    return enqueued_;
}

size_t HTTPTransaction::sendDeferredBody(uint32_t maxEgress)
{
    uint32_t sendWindow = maxEgress;
    if (useFlowControl_)
        sendWindow = std::min(sendWindow, sendWindow_.getNonNegativeSize());
    CHECK((deferredEgressBody_.chainLength() > 0 || (egressEOMQueued_ && !egressComplete_)) && !egressPaused_ && sendWindow > 0);

    const size_t canSend = std::min<size_t>(sendWindow, deferredEgressBody_.chainLength());
    size_t nbytes = 0;
    if (!chunkHeaders_.empty()) {
        size_t toSend = canSend;
        while (toSend > 0) {
            ChunkHeader& chunk = chunkHeaders_.front();
            if (!chunk.headerSent) {
                nbytes += transport_.sendChunkHeader(this, chunk.length);
                chunk.headerSent = true;
            }
            const size_t curLen = std::min<size_t>(chunk.length, toSend);
            std::unique_ptr<mossbank::IOBuf> piece = deferredEgressBody_.split(curLen);
            VLOG(4) << "sending " << curLen << " fin=false";
            nbytes += sendBodyNow(std::move(piece), curLen, false);
            chunk.length -= static_cast<uint32_t>(curLen);
            toSend -= curLen;
            if (chunk.length == 0) {
                nbytes += transport_.sendChunkTerminator(this);
                chunkHeaders_.pop_front();
                if (chunkHeaders_.empty())
                    break;
            }
        }
        if (isEgressEOMPending())
            nbytes += sendEOMNow();
    } else {
        const size_t curLen = std::min(canSend, kMaxBodyPieceSize);
        std::unique_ptr<mossbank::IOBuf> piece = deferredEgressBody_.split(curLen);
        const bool willSendEOM = isEgressEOMPending();
        VLOG(4) << *this << " sending " << curLen << " fin=" << (willSendEOM ? "yes" : "no");
        if (curLen > 0) {
            if (willSendEOM && enqueued_) {
                egressQueue_.erase(queueHandle_);
                queueHandle_ = nullptr;
                enqueued_ = false;
            }
            nbytes += sendBodyNow(std::move(piece), curLen, willSendEOM);
        } else if (willSendEOM) {
            nbytes += sendEOMNow();
        }
    }
    notifyTransportPendingEgress();
    updateHandlerPauseState();
    if (transportCallback_ != nullptr)
        transportCallback_->bodyBytesGenerated(static_cast<uint32_t>(nbytes));
    return nbytes;
}

size_t HTTPTransaction::sendBodyNow(std::unique_ptr<mossbank::IOBuf> body, size_t bodyLen, bool eom)
{
    VLOG(4) << *this << " Sending " << bodyLen << " bytes of body.";
    if (useFlowControl_) {
        CHECK(sendWindow_.reserve(bodyLen));
        VLOG(4) << *this << " send_window is " << sendWindow_.getSize() << " / " << sendWindow_.getCapacity();
    }
    updateReadTimeout();
    egressComplete_ = eom;
    return transport_.sendBody(this, std::move(body), eom);
}

size_t HTTPTransaction::sendEOMNow()
{
    VLOG(4) << "egress EOM on " << *this;
    size_t nbytes = 0;
    if (trailers_) {
        VLOG(4) << "egress trailers on " << *this;
        nbytes += transport_.sendTrailers(this, *trailers_);
        trailers_.reset();
    }
    markEgressComplete();
    nbytes += transport_.sendEOM(this);
    return nbytes;
}

// Byte events and pushes

void HTTPTransaction::onEgressHeaderFirstByte()
{
    DestructorGuard g(this);
    if (transportCallback_ != nullptr)
        transportCallback_->firstHeaderByteFlushed();
}

void HTTPTransaction::onEgressBodyFirstByte()
{
    DestructorGuard g(this);
    if (transportCallback_ != nullptr)
        transportCallback_->firstByteFlushed();
}

void HTTPTransaction::onEgressBodyLastByte()
{
    DestructorGuard g(this);
    if (transportCallback_ != nullptr)
        transportCallback_->lastByteFlushed();
}

bool HTTPTransaction::onPushedTransaction(HTTPTransaction* pushTxn)
{
    DestructorGuard g(this);
    CHECK(pushTxn->assocTxnId_ == id_);
    if (handler_ == nullptr) {
        VLOG(1) << "Cannot add a pushed txn to an unhandled txn";
        return false;
    }
    handler_->onPushedTransaction(pushTxn);
    if (pushTxn->getHandler() == nullptr) {
        VLOG(1) << "Failed to create a handler for push transaction";
        return false;
    }
    pushTxn->egressComplete_ = true;
    return true;
}

} // namespace halvora::quintar
