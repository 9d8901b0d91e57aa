#include <ti/quintar/lib/http/session/HTTPSession.h>

#include <ti/quintar/lib/http/codec/HTTPChecks.h>
#include <ti/quintar/lib/utils/Time.h>

#include <thrift/lib/cpp/async/TAsyncSocket.h>
#include <thrift/lib/cpp/transport/TTransportException.h>

#include <glog/logging.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>

using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncTimeoutSet;
using apache::thrift::async::WriteFlags;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace halvora::quintar {

uint32_t HTTPSession::kIngressBufferLimit = 65536;
uint32_t HTTPSession::kPendingWriteMax = 8192;

namespace {
// Reads land in the tail of the read buffer.
constexpr uint64_t kMinReadSize = 1460;
constexpr uint64_t kMaxReadSize = 4000;
// At most this many writes per loop callback.
constexpr uint32_t kMaxWritesPerLoop = 32;
// OpenSSL-style packed error codes carried in a transport error's errno.
constexpr uint32_t kSSLErrorLibrary = 20;
constexpr uint32_t kTLSSocketLibrary = 128;
constexpr uint32_t kClientRenegotiationReason = 900;

uint32_t errorLibrary(uint32_t code)
{
    return (code >> 24) & 0xff;
}

uint32_t errorReason(uint32_t code)
{
    return code & 0xfff;
}

HTTPException sessionError(HTTPException::Direction direction, QuintarError error)
{
    HTTPException ex(direction);
    ex.setQuintarError(error);
    return ex;
}
} // namespace

// Construction and destruction

HTTPSession::HTTPSession(TAsyncTimeoutSet* transactionTimeouts, TransportPtr sock, const TSocketAddress& localAddr,
    const TSocketAddress& peerAddr, Registry* registry, std::unique_ptr<HTTPCodec> codec, const TransportInfo& tinfo,
    InfoCallback* infoCallback)
    : localAddress_(localAddr)
    , peerAddress_(peerAddr)
    , connection_(std::move(sock))
    , registry_(registry)
    , codec_(std::move(codec))
    , infoCallback_(infoCallback)
    , transactionTimeouts_(CHECK_NOTNULL(transactionTimeouts))
    , setupTransportInfo_(tinfo)
    , started_(false)
    , readingPaused_(true)
    , readShutdown_(false)
    , writingPaused_(false)
    , writesShutdown_(false)
    , drainingWrites_(false)
    , resetWhenWritesDrained_(false)
    , ingressFailed_(false)
{
    codec_.addFilter(std::make_unique<HTTPChecks>());

    if (!codec_->supportsParallelRequests()) {
        incomingStreamLimit_ = 1;
        outgoingStreamLimit_ = codec_->getTransportDirection() == TransportDirection::UPSTREAM ? 1 : 0;
    }
    codec_->setMaxConcurrentIncomingStreams(static_cast<uint32_t>(incomingStreamLimit_));

    if (codec_->supportsSessionFlowControl()) {
        auto flowControl = std::make_unique<FlowControlFilter>(*this, writeBuf_, codec_.call(), kIngressBufferLimit);
        sessionFlowControl_ = flowControl.get();
        codec_.addFilter(std::move(flowControl));
    }

    localAddress_.tryConvertToIPv4();
    peerAddress_.tryConvertToIPv4();

    if (infoCallback_ != nullptr)
        infoCallback_->sessionCreated(this);
    codec_.setCallback(this);
    if (registry_ != nullptr)
        registry_->sessionAdded(this);
}

HTTPSession::~HTTPSession()
{
    VLOG(4) << *this << " closing";
    CHECK(transactions_.empty());
    CHECK(txnEgressQueue_.empty());
    if (infoCallback_ != nullptr)
        infoCallback_->sessionDestroyed(*this);
    if (registry_ != nullptr) {
        registry_->sessionRemoved(this);
        registry_ = nullptr;
    }
    // Events left when the session went without shutting writes down.
    pendingByteEvents_.clear_and_dispose([](ByteEvent* event) { delete event; });
    for (AckByteEvent* event : ackEvents_)
        delete event;
}

void HTTPSession::describe(std::ostream& os) const
{
    if (codec_->getTransportDirection() == TransportDirection::DOWNSTREAM)
        os << "[downstream = " << peerAddress_.describe() << ", " << localAddress_.describe() << " = local]";
    else
        os << "[local = " << localAddress_.describe() << ", " << peerAddress_.describe() << " = upstream]";
}

bool HTTPSession::isBusy() const
{
    return !transactions_.empty() || codec_->isBusy();
}

void HTTPSession::dumpConnectionState(uint8_t)
{
}

const HTTPCodec& HTTPSession::getCodec() const noexcept
{
    return *CHECK_NOTNULL(codec_.call());
}

bool HTTPSession::getCurrentTransportInfo(TransportInfo* tinfo) const
{
    auto* sock = dynamic_cast<const TAsyncSocket*>(connection_.get());
    if (sock == nullptr)
        return false;
    tinfo->initWithSocket(sock);
    tinfo->copySetupFields(setupTransportInfo_);
    return true;
}

void HTTPSession::setAckTracking(const AckTrackingConfig* config, TAsyncTimeoutSet* ackTimeouts)
{
    ackTracking_ = config;
    ackTimeouts_ = ackTimeouts;
}

// Reading

void HTTPSession::getReadBuffer(void** buf, size_t* bufSize)
{
    std::pair<void*, uint64_t> room = readBuf_.preallocate(kMinReadSize, kMaxReadSize);
    *buf = room.first;
    *bufSize = room.second;
}

void HTTPSession::readDataAvailable(size_t readSize) noexcept
{
    VLOG(10) << "read completed on " << *this << ", bytes=" << readSize;
    DestructorGuard dg(this);
    resetTimeout();
    readBuf_.postallocate(readSize);
    if (infoCallback_ != nullptr)
        infoCallback_->bytesRead(*this, static_cast<uint32_t>(readSize));
    parseBufferedIngress();
}

void HTTPSession::parseBufferedIngress()
{
    while (!readingPaused_ && !readShutdown_ && !ingressFailed_ && !readBuf_.empty()) {
        codec_->setParserPaused(false);
        size_t bytesParsed = codec_->onIngress(*readBuf_.front());
        if (bytesParsed == 0)
            break;
        readBuf_.trimStart(bytesParsed);
    }
}

void HTTPSession::pauseReads()
{
    codec_->setParserPaused(true);
    if (readingPaused_ || readShutdown_
        || (codec_->supportsParallelRequests() && pendingReadSize_ <= kIngressBufferLimit))
        return;
    VLOG(4) << *this << ": pausing reads";
    if (infoCallback_ != nullptr)
        infoCallback_->ingressPaused(*this);
    cancelTimeout();
    connection_->setReadCallback(nullptr);
    readingPaused_ = true;
}

void HTTPSession::resumeReads()
{
    if (!readingPaused_ || readShutdown_
        || (codec_->supportsParallelRequests() && pendingReadSize_ > kIngressBufferLimit))
        return;
    VLOG(4) << *this << ": resuming reads";
    resetTimeout();
    readingPaused_ = false;
    codec_->setParserPaused(false);
    if (!isLoopCallbackScheduled())
        getEventBase()->runInLoop(this);
}

void HTTPSession::readEOF() noexcept
{
    DestructorGuard guard(this);
    VLOG(4) << "EOF on " << *this;
    shutdownTransport(true, transactions_.empty());
}

void HTTPSession::readError(const TTransportException& ex) noexcept
{
    DestructorGuard guard(this);
    VLOG(4) << "read error on " << *this << ": " << ex.what();
    const auto code = static_cast<uint32_t>(ex.getErrno());
    if (errorLibrary(code) == kTLSSocketLibrary && errorReason(code) == kClientRenegotiationReason) {
        if (infoCallback_ != nullptr)
            infoCallback_->ingressError(*this, QuintarError::ClientRenegotiation);
    }
    if (errorLibrary(code) == kSSLErrorLibrary)
        setupTransportInfo_.sslError = static_cast<int32_t>(errorReason(code));
    shutdownTransport(true, transactions_.empty());
}

// Transactions

bool HTTPSession::isOutgoing(const HTTPTransaction* txn) const
{
    if (codec_->getTransportDirection() == TransportDirection::UPSTREAM)
        return !txn->isPushed();
    return txn->isPushed();
}

bool HTTPSession::addTransaction(HTTPTransaction* txn)
{
    if (transactions_.empty() && infoCallback_ != nullptr)
        infoCallback_->connectionActivated(*this);
    auto inserted = transactions_.emplace(txn->getID(), txn);
    if (!inserted.second)
        return false;
    VLOG(4) << *this << " adding txnID=" << txn->getID() << ", liveTransactions was " << liveTransactions_;
    ++liveTransactions_;
    if (isOutgoing(txn))
        ++outgoingStreamCount_;
    else
        ++incomingStreamCount_;
    return true;
}

void HTTPSession::decrementTransactionCount(HTTPTransaction* txn)
{
    if (isOutgoing(txn))
        --outgoingStreamCount_;
    else
        --incomingStreamCount_;
}

HTTPTransaction* HTTPSession::findTransaction(HTTPCodec::StreamID streamID)
{
    auto it = transactions_.find(streamID);
    return it == transactions_.end() ? nullptr : it->second;
}

HTTPTransaction* HTTPSession::createTransaction(HTTPCodec::StreamID streamID, HTTPCodec::StreamID assocStreamID,
    HTTPMessage* msg)
{
    VLOG(4) << "processing new message on " << *this << ", txnID=" << streamID;
    if (infoCallback_ != nullptr)
        infoCallback_->requestBegun(*this);
    if (HTTPTransaction* existing = findTransaction(streamID))
        return existing;

    HTTPTransaction* assocTxn = nullptr;
    if (assocStreamID != HTTPCodec::NoTransaction) {
        assocTxn = findTransaction(assocStreamID);
        if (assocTxn == nullptr || assocTxn->isIngressEOMSeen() || assocTxn->isIngressEOMQueued()) {
            VLOG(1) << "Can't find assoc txn=" << assocStreamID << ", or assoc txn cannot push";
            return nullptr;
        }
    }

    int8_t priority = 0;
    if (msg != nullptr) {
        priority = msg->getPriority();
        if (priority < 0)
            priority = static_cast<int8_t>(priority + (msg->getSPDYVersion() <= 2 ? 4 : 8));
    }
    auto* txn = new HTTPTransaction(codec_->getTransportDirection(), streamID, nextSeqNo_, *this, txnEgressQueue_,
        transactionTimeouts_, codec_->supportsStreamFlowControl(), streamReceiveCapacity_,
        codec_->getIngressInitialWindowSize(), priority, assocStreamID);
    txn->setReceiveWindow(streamReceiveWindow_);

    if (assocTxn != nullptr && !assocTxn->onPushedTransaction(txn)) {
        VLOG(1) << "Failed to add pushed transaction " << streamID << " on " << *this;
        delete txn;
        return nullptr;
    }
    if (!addTransaction(txn)) {
        VLOG(1) << "duplicate transaction ID " << streamID << " on " << *this;
        delete txn;
        return nullptr;
    }
    ++nextSeqNo_;
    if (codec_->supportsParallelRequests())
        return txn;
    // Pipelined messages wait until the one before them is done.
    if (transactions_.size() > 1) {
        HTTPTransaction* first = transactions_.begin()->second;
        if (!first->isIngressPaused())
            first->pauseIngress();
        txn->pauseIngress();
    }
    return txn;
}

void HTTPSession::transactionStarted(HTTPTransaction* txn)
{
    if (!writingPaused_)
        return;
    VLOG(4) << *this << " starting txnID=" << txn->getID() << " egress paused. pendingWriteSize_="
            << pendingWriteSize_ << ", numActiveWrites_=" << numActiveWrites_
            << ", kPendingWriteMax=" << kPendingWriteMax;
    txn->pauseEgress();
}

HTTPTransaction* HTTPSession::newPushedTransaction(HTTPCodec::StreamID assocStreamId,
    HTTPTransactionHandler* handler, int8_t priority) noexcept
{
    CHECK(codec_->getTransportDirection() == TransportDirection::DOWNSTREAM);
    CHECK_NOTNULL(handler);
    if (drainRequested_ || pushedTransactionCount_ >= pushTransactionLimit_)
        return nullptr;
    HTTPCodec::StreamID streamID = codec_->createStream();
    auto* txn = new HTTPTransaction(codec_->getTransportDirection(), streamID, nextSeqNo_, *this, txnEgressQueue_,
        transactionTimeouts_, codec_->supportsStreamFlowControl(), streamReceiveCapacity_,
        codec_->getIngressInitialWindowSize(), priority, assocStreamId);
    CHECK(addTransaction(txn));
    ++nextSeqNo_;
    txn->setReceiveWindow(streamReceiveWindow_);
    txn->setHandler(handler);
    handler->setTransaction(txn);
    transactionStarted(txn);
    return txn;
}

void HTTPSession::pauseIngress(HTTPTransaction* txn) noexcept
{
    VLOG(4) << *this << " pausing txnID=" << txn->getID() << ", liveTransactions_ was " << liveTransactions_;
    CHECK_GT(liveTransactions_, 0u);
    --liveTransactions_;
    if (liveTransactions_ == 0)
        pauseReads();
}

void HTTPSession::resumeIngress(HTTPTransaction* txn) noexcept
{
    VLOG(4) << *this << " resuming txnID=" << txn->getID() << ", liveTransactions_ was " << liveTransactions_;
    ++liveTransactions_;
    if (liveTransactions_ == 1)
        resumeReads();
}

void HTTPSession::transactionTimeout(HTTPTransaction* txn) noexcept
{
    VLOG(3) << "Transaction timeout for txnID=" << txn->getID();
    if (!codec_->supportsParallelRequests())
        ingressFailed_ = true;
    if (txn->getHandler() == nullptr && txn->getEgressState() == HTTPTransactionEgressSM::State::Start) {
        VLOG(4) << *this << " creating direct error handler";
        HTTPTransactionHandler* handler = makeTimeoutHandler(txn);
        if (handler != nullptr) {
            txn->setHandler(handler);
            handler->setTransaction(txn);
        }
        if (infoCallback_ != nullptr)
            infoCallback_->ingressError(*this, QuintarError::Timeout);
    }
    txn->onIngressTimeout();
}

// Incoming message events

void HTTPSession::onMessageBegin(HTTPCodec::StreamID streamID, HTTPMessage* msg)
{
    createTransaction(streamID, HTTPCodec::NoTransaction, msg);
}

void HTTPSession::onPushMessageBegin(HTTPCodec::StreamID streamID, HTTPCodec::StreamID assocStreamID,
    HTTPMessage* msg)
{
    createTransaction(streamID, assocStreamID, msg);
}

void HTTPSession::detectChrome(const HTTPMessage& msg)
{
    const std::string& agent = msg.getHeaders().getSingleValue(HEADER_USER_AGENT);
    static const std::string kChrome = "Chrome/";
    const size_t found = agent.find(kChrome);
    VLOG(4) << "The agent is " << agent << " and found is " << found;
    if (found == std::string::npos)
        return;
    const size_t p = found + kChrome.size();
    if (p + 3 >= agent.size())
        return;
    const bool version = (agent[p] == '1' && agent[p + 1] >= '0' && agent[p + 1] <= '9')
        || (agent[p] == '2' && agent[p + 1] >= '0' && agent[p + 1] <= '7');
    if (version && agent[p + 2] == '.') {
        VLOG(4) << *this << " Using chrome spdy GOAWAY workaround";
        chromeWorkaround_ = true;
    }
}

void HTTPSession::onHeadersComplete(HTTPCodec::StreamID streamID, std::unique_ptr<HTTPMessage> msg)
{
    VLOG(4) << "processing ingress headers complete for " << *this << ", txnID=" << streamID;
    if (infoCallback_ != nullptr)
        infoCallback_->ingressMessage(*this, *msg);
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    msg->setSecure(setupTransportInfo_.secure);
    if (txn->getSequenceNumber() == 0 && codec_->supportsParallelRequests())
        detectChrome(*msg);
    prepareIngressHeaders(txn, msg.get());
    if (txn->getHandler() != nullptr)
        txn->onIngressHeadersComplete(std::move(msg));
    else
        txn->sendAbort();
}

void HTTPSession::onBody(HTTPCodec::StreamID streamID, std::unique_ptr<mossbank::IOBuf> chain)
{
    DestructorGuard dg(this);
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    const uint32_t oldSize = pendingReadSize_;
    pendingReadSize_ += static_cast<uint32_t>(chain ? chain->chainDataLength() : 0);
    txn->onIngressBody(std::move(chain));
    if (pendingReadSize_ > oldSize) {
        VLOG(4) << *this << " Enqueued ingress. Ingress buffer uses " << pendingReadSize_ << " of "
                << kIngressBufferLimit << " bytes.";
        if (oldSize <= kIngressBufferLimit && pendingReadSize_ > kIngressBufferLimit) {
            VLOG(4) << *this << " pausing due to read limit exceeded.";
            if (infoCallback_ != nullptr)
                infoCallback_->ingressLimitExceeded(*this);
            pauseReads();
        }
    }
}

void HTTPSession::notifyIngressBodyProcessed(uint32_t bytes) noexcept
{
    CHECK_GE(pendingReadSize_, bytes);
    const uint32_t oldSize = pendingReadSize_;
    pendingReadSize_ -= bytes;
    VLOG(4) << *this << " Dequeued " << bytes << " bytes of ingress. "
            << "Ingress buffer uses " << pendingReadSize_ << " of " << kIngressBufferLimit << " bytes.";
    if (sessionFlowControl_ != nullptr && sessionFlowControl_->ingressBytesProcessed(writeBuf_, bytes))
        scheduleWriteCallback();
    if (oldSize > kIngressBufferLimit && pendingReadSize_ <= kIngressBufferLimit)
        resumeReads();
}

void HTTPSession::onChunkHeader(HTTPCodec::StreamID streamID, size_t length)
{
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    txn->onIngressChunkHeader(length);
}

void HTTPSession::onChunkComplete(HTTPCodec::StreamID streamID)
{
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    txn->onIngressChunkComplete();
}

void HTTPSession::onTrailersComplete(HTTPCodec::StreamID streamID, std::unique_ptr<HTTPHeaders> trailers)
{
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    txn->onIngressTrailers(std::move(trailers));
}

void HTTPSession::onMessageComplete(HTTPCodec::StreamID streamID, bool upgrade)
{
    DestructorGuard dg(this);
    VLOG(4) << "processing ingress message complete for " << *this << ", txnID=" << streamID;
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        codec_->failUnknownStream(streamID);
        return;
    }
    if (upgrade && !codec_->supportsParallelRequests()) {
        txn->onIngressUpgrade(UpgradeProtocol::TCP);
        return;
    }
    const bool extraResponseExpected = txn->isUpstream() && txn->extraResponseExpected();
    txn->onIngressEOM();
    if (!codec_->isReusable() && !extraResponseExpected && !codec_->supportsParallelRequests()) {
        VLOG(4) << *this << " cannot reuse ingress";
        shutdownTransport(true, false);
    }
}

void HTTPSession::onError(HTTPCodec::StreamID streamID, const HTTPException& error, bool newTxn)
{
    VLOG(4) << "Error on " << *this << ", txnID=" << streamID << ", " << error;
    if (ingressFailed_)
        return;
    if (!codec_->supportsParallelRequests())
        ingressFailed_ = true;

    if (streamID == HTTPCodec::NoTransaction) {
        if (infoCallback_ != nullptr)
            infoCallback_->ingressError(*this, QuintarError::Message);
        sessionParseError(error.getCodecStatusCode());
        return;
    }

    HTTPTransaction* txn = findTransaction(streamID);
    if (txn != nullptr
        && (txn->getHandler() != nullptr || txn->getEgressState() != HTTPTransactionEgressSM::State::Start)) {
        txn->onError(error);
        return;
    }
    if (txn == nullptr) {
        if (!error.hasHttpStatusCode()) {
            if (newTxn) {
                VLOG(4) << *this << " parse error with new transaction";
                codec_->generateRstStream(streamID, writeBuf_, error.getCodecStatusCode());
                scheduleWriteCallback();
            } else {
                VLOG(4) << *this << " parse error with invalid transaction";
                codec_->failUnknownStream(streamID);
            }
            return;
        }
        txn = createTransaction(streamID, HTTPCodec::NoTransaction, nullptr);
        if (txn == nullptr)
            return;
    }
    VLOG(4) << *this << " creating direct error handler";
    HTTPTransactionHandler* handler = makeParseErrorHandler(txn, error);
    if (handler == nullptr) {
        txn->sendAbort();
        return;
    }
    txn->setHandler(handler);
    handler->setTransaction(txn);
    if (infoCallback_ != nullptr)
        infoCallback_->ingressError(*this, error.getQuintarError());
    txn->onError(error);
}

void HTTPSession::sessionParseError(ErrorCode code)
{
    VLOG(4) << *this << " session layer parse error";
    codec_->generateRstStream(HTTPCodec::NoTransaction, writeBuf_, code);
    scheduleWriteCallback();
    shutdownTransport(true, true);
}

void HTTPSession::onAbort(HTTPCodec::StreamID streamID)
{
    VLOG(4) << "stream abort on " << *this << ", txnID=" << streamID;
    HTTPTransaction* txn = findTransaction(streamID);
    if (txn == nullptr) {
        VLOG(4) << *this << " abort for unrecognized transaction, txnID= " << streamID;
        return;
    }
    txn->onError(sessionError(HTTPException::INGRESS_AND_EGRESS, QuintarError::StreamAbort));
}

void HTTPSession::onGoaway(uint64_t lastGoodStreamID)
{
    DestructorGuard g(this);
    drain();
    // Streams this end started above the last good one were never seen.
    const bool upstream = codec_->getTransportDirection() == TransportDirection::UPSTREAM;
    std::vector<HTTPCodec::StreamID> ids;
    for (const auto& entry : transactions_) {
        const HTTPCodec::StreamID id = entry.first;
        if (id > lastGoodStreamID && (id % 2 == 1) == upstream)
            ids.push_back(id);
    }
    for (HTTPCodec::StreamID id : ids) {
        if (HTTPTransaction* txn = findTransaction(id))
            txn->onError(sessionError(HTTPException::INGRESS_AND_EGRESS, QuintarError::StreamUnacknowledged));
    }
}

void HTTPSession::onPingReply(uint64_t uniqueID)
{
    VLOG(4) << *this << " got ping reply with id=" << uniqueID;
}

void HTTPSession::onWindowUpdate(HTTPCodec::StreamID streamID, uint32_t amount)
{
    VLOG(4) << *this << " got window update on txnID=" << streamID << " for " << amount << " bytes.";
    if (HTTPTransaction* txn = findTransaction(streamID))
        txn->onIngressWindowUpdate(amount);
}

void HTTPSession::onSettingsInitialWindowSize(uint32_t initialWindowSize)
{
    VLOG(4) << *this << " got send window size adjustment. new=" << initialWindowSize;
    forEachTransaction([initialWindowSize](HTTPTransaction* txn) { txn->onIngressSetSendWindow(initialWindowSize); });
}

void HTTPSession::onSettingsMaxConcurrentStreams(uint32_t maxStreams)
{
    VLOG(4) << *this << " got new maximum number of concurrent txns "
            << "we can initiate: " << maxStreams;
    const bool wasBelow = outgoingStreamCount_ < peerOutgoingStreamLimit_;
    if (outgoingStreamCount_ >= outgoingStreamLimit_) {
        peerOutgoingStreamLimit_ = maxStreams;
        return;
    }
    peerOutgoingStreamLimit_ = maxStreams;
    const bool isBelow = outgoingStreamCount_ < peerOutgoingStreamLimit_;
    if (infoCallback_ == nullptr || wasBelow == isBelow)
        return;
    if (wasBelow)
        infoCallback_->outgoingStreamsFull(*this);
    else
        infoCallback_->outgoingStreamsNotFull(*this);
}

// Egress: encoding

void HTTPSession::sendHeaders(HTTPTransaction* txn, const HTTPMessage& headers, HTTPHeaderSize* size) noexcept
{
    CHECK(started_);
    const bool wasReusable = codec_->isReusable();
    const uint64_t oldOffset = sessionByteOffset();
    try {
        codec_->generateHeader(txn->getID(), writeBuf_, headers, txn->getAssocTxnId(), size);
    } catch (const HTTPException& refusal) {
        failRefusedMessage(txn, refusal);
        return;
    }
    const uint64_t newOffset = sessionByteOffset();
    if (codec_->getTransportDirection() == TransportDirection::DOWNSTREAM && newOffset > oldOffset
        && !txn->testAndSetFirstHeaderByteSent()) {
        appendByteEvent(new TransactionByteEvent(newOffset, ByteEvent::HEADERS_FIRST_BYTE, txn));
    }
    if (size != nullptr) {
        VLOG(4) << *this << " sending headers, size=" << size->compressed
                << ", uncompressedSize=" << size->uncompressed;
    }
    scheduleWriteCallback();
    headersEncoded(headers, wasReusable);
}

size_t HTTPSession::sendBody(HTTPTransaction* txn, std::unique_ptr<mossbank::IOBuf> chain, bool eom) noexcept
{
    const uint64_t offset = sessionByteOffset();
    const size_t encodedSize = codec_->generateBody(txn->getID(), writeBuf_, std::move(chain), eom);
    if (encodedSize > 0 && !txn->testAndSetFirstByteSent())
        appendByteEvent(new TransactionByteEvent(offset, ByteEvent::FIRST_BYTE, txn));
    if (eom) {
        if (!txn->testAndSetFirstByteSent())
            txn->onEgressBodyFirstByte();
        if (encodedSize > 0 && !txn->testAndSetLastByteSent())
            addLastByteEvent(txn, sessionByteOffset());
        VLOG(4) << *this << " sending EOM in body for txnID=" << txn->getID();
        onEgressMessageFinished(txn, false);
    }
    return encodedSize;
}

size_t HTTPSession::sendChunkHeader(HTTPTransaction* txn, size_t length) noexcept
{
    const size_t encodedSize = codec_->generateChunkHeader(txn->getID(), writeBuf_, length);
    scheduleWriteCallback();
    return encodedSize;
}

size_t HTTPSession::sendChunkTerminator(HTTPTransaction* txn) noexcept
{
    const size_t encodedSize = codec_->generateChunkTerminator(txn->getID(), writeBuf_);
    scheduleWriteCallback();
    return encodedSize;
}

size_t HTTPSession::sendTrailers(HTTPTransaction* txn, const HTTPHeaders& trailers) noexcept
{
    size_t encodedSize = 0;
    try {
        encodedSize = codec_->generateTrailers(txn->getID(), writeBuf_, trailers);
    } catch (const HTTPException& refusal) {
        failRefusedMessage(txn, refusal);
        return 0;
    }
    scheduleWriteCallback();
    return encodedSize;
}

void HTTPSession::failRefusedMessage(HTTPTransaction* txn, const HTTPException& refusal)
{
    LOG(ERROR) << *this << " refused to send a message of txnID=" << txn->getID() << ": " << refusal.what();
    // Neither side of the exchange can go on. An HTTP/1.x connection cannot
    // skip a message, and a stream the peer opened must be reset; a stream
    // of ours whose head was refused was never opened, so nothing is sent.
    HTTPException error(HTTPException::INGRESS_AND_EGRESS, refusal.what());
    error.setQuintarError(refusal.getQuintarError());
    if (!codec_->supportsParallelRequests() || !isOutgoing(txn))
        error.setCodecStatusCode(ErrorCode::INTERNAL_ERROR);
    txn->onError(error);
}

size_t HTTPSession::sendEOM(HTTPTransaction* txn) noexcept
{
    VLOG(4) << *this << " sending EOM for txnID=" << txn->getID();
    const size_t encodedSize = codec_->generateEOM(txn->getID(), writeBuf_);
    if (!txn->testAndSetFirstByteSent())
        txn->onEgressBodyFirstByte();
    if (!txn->testAndSetLastByteSent()) {
        // Told now, and again once the last byte is written.
        txn->onEgressBodyLastByte();
        if (encodedSize > 0)
            addLastByteEvent(txn, sessionByteOffset());
    }
    onEgressMessageFinished(txn, false);
    return encodedSize;
}

size_t HTTPSession::sendAbort(HTTPTransaction* txn, ErrorCode statusCode) noexcept
{
    VLOG(4) << *this << " sending abort for txnID=" << txn->getID();
    const size_t encodedSize = codec_->generateRstStream(txn->getID(), writeBuf_, statusCode);
    scheduleWriteCallback();
    // A codec that cannot abort one stream resets the whole connection.
    onEgressMessageFinished(txn, encodedSize == 0);
    return encodedSize;
}

size_t HTTPSession::sendWindowUpdate(HTTPTransaction* txn, uint32_t bytes) noexcept
{
    const size_t encodedSize = codec_->generateWindowUpdate(txn->getID(), bytes, writeBuf_);
    if (encodedSize > 0)
        scheduleWriteCallback();
    return encodedSize;
}

void HTTPSession::notifyPendingEgress() noexcept
{
    scheduleWriteCallback();
}

void HTTPSession::onConnectionSendWindowOpen()
{
    scheduleWriteCallback();
}

void HTTPSession::onEgressMessageFinished(HTTPTransaction* txn, bool withRst)
{
    CHECK(!transactions_.empty());
    if (infoCallback_ != nullptr)
        infoCallback_->requestEnded(*this, txn->getMaxDeferredIngress());
    if (codec_->isReusable() && !readShutdown_)
        return;
    if (!withRst && transactions_.size() > 1)
        return;
    if (withRst) {
        VLOG(4) << *this << " resetting egress after this message";
        resetWhenWritesDrained_ = true;
        shutdownTransport(true, true);
        return;
    }
    DestructorGuard guard(this);
    const bool downstream = codec_->getTransportDirection() == TransportDirection::DOWNSTREAM;
    getEventBase()->runFunctionInLoop(
        [this, guard, downstream] { shutdownTransport(downstream, true); }, true);
}

// Egress: writing

void HTTPSession::scheduleWriteCallback()
{
    if (isLoopCallbackScheduled() || (writeBuf_.empty() && txnEgressQueue_.empty()))
        return;
    VLOG(4) << *this << " scheduling write callback";
    getEventBase()->runInLoop(this);
}

bool HTTPSession::hasMoreWrites() const
{
    VLOG(10) << "bool halvora::quintar::HTTPSession::hasMoreWrites() const"
             << " numActiveWrites_: " << numActiveWrites_ << " pendingWrites_.empty(): " << pendingWrites_.empty()
             << " pendingWrites_.size(): " << pendingWrites_.size()
             << " txnEgressQueue_.empty(): " << txnEgressQueue_.empty();
    return numActiveWrites_ != 0 || !pendingWrites_.empty() || !writeBuf_.empty() || !txnEgressQueue_.empty();
}

std::unique_ptr<mossbank::IOBuf> HTTPSession::takeNextEgress(bool& cork, bool& eom)
{
    if (numActiveWrites_ > 0 || writesShutdown_) {
        VLOG(4) << "skipping write during this loop, numActiveWrites_=" << numActiveWrites_
                << " writesShutdown_=" << writesShutdown_;
        return nullptr;
    }
    while (!txnEgressQueue_.empty()) {
        uint32_t allowance = std::numeric_limits<uint32_t>::max();
        if (sessionFlowControl_ != nullptr) {
            allowance = sessionFlowControl_->getAvailableSend();
            if (allowance == 0) {
                VLOG(4) << "Session-level send window is full, skipping "
                        << "body writes this loop";
                break;
            }
        }
        if (txnEgressQueue_.top()->onWriteReady(allowance) || !writeBuf_.empty())
            break;
    }

    eom = false;
    if (ackTracking_ != nullptr && ackTimeouts_ != nullptr && nextLastByteEvent_ != nullptr) {
        const uint64_t nextLastByteNo = nextLastByteEvent_->byteOffset();
        CHECK(nextLastByteNo > bytesWritten_);
        const uint64_t needed = nextLastByteNo - bytesWritten_;
        const size_t length = writeBuf_.chainLength();
        VLOG(5) << *this << " needed: " << needed << "(" << nextLastByteNo << "-" << bytesWritten_ << ")"
                << " writeBuf_.chainLength(): " << length << " txnEgressQueue_.empty(): " << txnEgressQueue_.empty();
        if (ackEvents_.size() < ackTracking_->maxAckEvents) {
            eom = true;
            nextLastByteEvent_->setTrackAck(true);
        }
        if (needed < length) {
            VLOG(5) << *this << " splitting " << needed << " bytes out of a " << length << " bytes IOBuf";
            cork = !txnEgressQueue_.empty();
            return writeBuf_.split(needed);
        }
        CHECK(needed == writeBuf_.chainLength());
    }
    cork = !txnEgressQueue_.empty();
    if (writeBuf_.empty())
        return nullptr;
    return writeBuf_.move();
}

void HTTPSession::runLoopCallback() noexcept
{
    DestructorGuard dg(this);
    VLOG(4) << *this << " in loop callback";
    for (uint32_t i = 0; i < kMaxWritesPerLoop; ++i) {
        bool cork = true;
        bool eom = false;
        std::unique_ptr<mossbank::IOBuf> writeBuf = takeNextEgress(cork, eom);
        if (!writeBuf)
            break;
        const uint64_t len = writeBuf->chainDataLength();
        VLOG(11) << *this << " bytes of egress to be written: " << len << " cork:" << cork << " eom:" << eom;
        if (len == 0) {
            checkForShutdown();
            return;
        }
        WriteFlags flags = WriteFlags::NONE;
        if (cork)
            flags = flags | WriteFlags::CORK;
        if (eom)
            flags = flags | WriteFlags::EOR;
        auto* segment = new WriteSegment(this, len);
        segment->setFlags(flags);
        pendingWrites_.push_back(*segment);
        if (!writeTimeout_.isScheduled())
            transactionTimeouts_->scheduleTimeout(&writeTimeout_);
        ++numActiveWrites_;
        VLOG(4) << *this << " writing " << len << ", activeWrites=" << numActiveWrites_ << " cork=" << cork
                << " eom=" << eom;
        bytesScheduled_ += len;
        connection_->writeChain(segment, std::move(writeBuf), flags);
        if (numActiveWrites_ > 0) {
            updatePendingWriteSize(static_cast<int64_t>(len));
            break;
        }
        // The write completed inside writeChain; go on with the next one.
    }

    if (numActiveWrites_ == 0 && !writesShutdown_ && hasMoreWrites()
        && (sessionFlowControl_ == nullptr || sessionFlowControl_->getAvailableSend() > 0)) {
        scheduleWriteCallback();
    }

    if (!readingPaused_ && !readShutdown_) {
        parseBufferedIngress();
        if (!readingPaused_ && !readShutdown_ && connection_->getReadCallback() == nullptr)
            connection_->setReadCallback(this);
    }
    checkForShutdown();
}

HTTPSession::WriteSegment::WriteSegment(HTTPSession* session, uint64_t length)
    : session_(session)
    , length_(length)
{
}

void HTTPSession::WriteSegment::writeSuccess() noexcept
{
    listHook.unlink();
    if (session_ != nullptr)
        session_->segmentWritten(length_);
    delete this;
}

void HTTPSession::WriteSegment::writeError(uint32_t bytesWritten, const TTransportException& ex) noexcept
{
    if (session_ != nullptr) {
        listHook.unlink();
        session_->segmentFailed(bytesWritten, ex);
    }
    delete this;
}

void HTTPSession::segmentWritten(uint64_t bytes)
{
    DestructorGuard dg(this);
    bytesWritten_ += bytes;
    setupTransportInfo_.totalBytes += bytes;
    CHECK(writeTimeout_.isScheduled());
    if (pendingWrites_.empty()) {
        VLOG(10) << "Cancel write timer on last successful write";
        writeTimeout_.cancelTimeout();
    } else {
        VLOG(10) << "Refresh write timer on writeSuccess";
        transactionTimeouts_->scheduleTimeout(&writeTimeout_);
    }
    if (infoCallback_ != nullptr)
        infoCallback_->bytesWritten(*this, static_cast<uint32_t>(bytes));
    VLOG(5) << "total bytesWritten_: " << bytesWritten_;

    processByteEvents();

    if ((!codec_->isReusable() || readShutdown_) && transactions_.empty())
        shutdownTransport(true, true);

    --numActiveWrites_;
    // Inside another operation (the loop callback's own writeChain), the
    // caller takes care of the pending size and the next write.
    if (getDestructorGuardCount() == 1) {
        updatePendingWriteSize(-static_cast<int64_t>(bytes));
        if (numActiveWrites_ == 0 && hasMoreWrites())
            runLoopCallback();
    }
    if (drainingWrites_ && numActiveWrites_ == 0 && pendingWrites_.empty())
        shutdownTransport(false, true);
}

void HTTPSession::segmentFailed(uint32_t bytesWritten, const TTransportException& ex)
{
    DestructorGuard dg(this);
    VLOG(4) << *this << " write error: " << ex.what();
    if (infoCallback_ != nullptr)
        infoCallback_->bytesWritten(*this, bytesWritten);
    const auto code = static_cast<uint32_t>(ex.getErrno());
    if (errorLibrary(code) == kSSLErrorLibrary)
        setupTransportInfo_.sslError = static_cast<int32_t>(errorReason(code));
    // This segment is no longer in flight.
    if (numActiveWrites_ > 0)
        --numActiveWrites_;
    shutdownTransportWithReset(QuintarError::Write);
}

void HTTPSession::writeTimeoutExpired() noexcept
{
    VLOG(4) << "Write timeout for " << *this;
    CHECK(!pendingWrites_.empty());
    DestructorGuard g(this);
    shutdownTransportWithReset(QuintarError::WriteTimeout);
}

void HTTPSession::updatePendingWriteSize(int64_t delta)
{
    pendingWriteSize_ += static_cast<uint64_t>(delta);
    if ((pendingWriteSize_ >= kPendingWriteMax || numActiveWrites_ > 0) && !writingPaused_) {
        VLOG(3) << "Pausing egress for " << *this;
        writingPaused_ = true;
        forEachTransaction([](HTTPTransaction* txn) { txn->pauseEgress(); });
    } else if (pendingWriteSize_ < kPendingWriteMax && numActiveWrites_ == 0 && writingPaused_ && !writesShutdown_) {
        VLOG(3) << "Resuming egress for " << *this;
        writingPaused_ = false;
        forEachTransaction([](HTTPTransaction* txn) { txn->resumeEgress(); });
    }
}

// Byte events

void HTTPSession::addLastByteEvent(HTTPTransaction* txn, uint64_t byteNo)
{
    VLOG(5) << *this << " adding last byte event for " << byteNo;
    auto* event = new TransactionByteEvent(byteNo, ByteEvent::LAST_BYTE, txn);
    appendByteEvent(event);
    if (ackTracking_ != nullptr && ackTimeouts_ != nullptr && nextLastByteEvent_ == nullptr) {
        VLOG(5) << *this << " set nextLastByteNo to " << byteNo;
        nextLastByteEvent_ = event;
    }
}

void HTTPSession::processByteEvents()
{
    bool lastByteFired = false;
    while (!pendingByteEvents_.empty() && pendingByteEvents_.front().byteOffset() <= bytesWritten_) {
        // Unlinked before it fires, so that a shutdown inside the callback
        // cannot free it under us.
        ByteEvent* event = &pendingByteEvents_.front();
        pendingByteEvents_.pop_front();
        if (event == nextLastByteEvent_)
            nextLastByteEvent_ = nullptr;
        switch (event->eventType()) {
        case ByteEvent::FIRST_BYTE:
            event->getTransaction()->onEgressBodyFirstByte();
            break;
        case ByteEvent::LAST_BYTE: {
            HTTPTransaction* txn = event->getTransaction();
            txn->onEgressBodyLastByte();
            lastByteFired = true;
            if (event->trackAck() && ackTimeouts_ != nullptr) {
                const uint32_t appBytes = connection_->getAppBytesWritten();
                if (appBytes != event->byteOffset()) {
                    VLOG(5) << *this << " tracking ack to last app byte " << event->byteOffset() << " while "
                            << appBytes << " app bytes have already been written";
                } else {
                    const uint32_t rawBytes = connection_->getRawBytesWritten();
                    VLOG(5) << *this << " tracking raw last byte " << rawBytes << " while the app last byte is "
                            << event->byteOffset();
                    auto* ackEvent = new AckByteEvent(this, rawBytes, txn);
                    ackEvents_.push_back(ackEvent);
                    ackTimeouts_->scheduleTimeout(&ackEvent->timeout);
                }
            }
            break;
        }
        case ByteEvent::PING_REPLY_SENT: {
            const int64_t latency = event->getLatency();
            if (latency >= 0 && infoCallback_ != nullptr)
                infoCallback_->pingReplySent(latency);
            break;
        }
        case ByteEvent::HEADERS_FIRST_BYTE:
            event->getTransaction()->onEgressHeaderFirstByte();
            break;
        default:
            VLOG(4) << "Unexpected _SENTINEL event";
            break;
        }
        VLOG(5) << *this << " removing ByteEvent " << *event;
        delete event;
    }
    if (ackTracking_ != nullptr && ackTimeouts_ != nullptr && lastByteFired) {
        nextLastByteEvent_ = nullptr;
        for (ByteEvent& event : pendingByteEvents_) {
            if (event.eventType() == ByteEvent::LAST_BYTE) {
                nextLastByteEvent_ = &event;
                break;
            }
        }
        VLOG(5) << *this << " setting nextLastByteNo to "
                << (nextLastByteEvent_ != nullptr ? nextLastByteEvent_->byteOffset() : 0);
    }
}

void HTTPSession::onPingRequest(uint64_t uniqueID)
{
    VLOG(4) << *this << " got ping request with id=" << uniqueID;
    const TimePoint received = getCurrentTime();
    // The reply goes out ahead of everything not yet written.
    mossbank::IOBufQueue reply(mossbank::IOBufQueue::cacheChainLength());
    const size_t replySize = codec_->generatePingReply(reply, uniqueID);
    reply.appendChain(writeBuf_.move());
    writeBuf_.appendChain(reply.move());

    auto insertBefore = pendingByteEvents_.end();
    auto it = pendingByteEvents_.end();
    while (it != pendingByteEvents_.begin()) {
        auto prev = std::prev(it);
        if (prev->byteOffset() <= bytesScheduled_)
            break;
        VLOG(5) << *this << " pushing back ByteEvent from " << *prev << " to ("
                << prev->byteOffset() + replySize << ")";
        prev->setByteOffset(prev->byteOffset() + replySize);
        insertBefore = prev;
        it = prev;
    }
    if (insertBefore != pendingByteEvents_.end())
        CHECK(insertBefore->byteOffset() > bytesScheduled_);
    auto* event = new PingByteEvent(bytesScheduled_ + replySize, received);
    pendingByteEvents_.insert(insertBefore, *event);
    scheduleWriteCallback();
}

size_t HTTPSession::clearByteEvents()
{
    size_t count = 0;
    pendingByteEvents_.clear_and_dispose([&count](ByteEvent* event) {
        ++count;
        delete event;
    });
    nextLastByteEvent_ = nullptr;
    while (!ackEvents_.empty())
        removeAckEvent(ackEvents_.begin());
    return count;
}

void HTTPSession::ackTimeoutExpired(uint32_t byteNo) noexcept
{
    auto it = std::find_if(ackEvents_.begin(), ackEvents_.end(),
        [byteNo](AckByteEvent* event) { return event->byteOffset() == byteNo; });
    if (it == ackEvents_.end()) {
        LOG(ERROR) << *this << " ack byte no: " << byteNo << " timeout but not found";
        return;
    }
    VLOG(5) << *this << " ack byte no: " << byteNo << " timeout";
    removeAckEvent(it);
}

void HTTPSession::removeAckEvent(std::vector<AckByteEvent*>::iterator it)
{
    DestructorGuard g(this);
    AckByteEvent* event = *it;
    ackEvents_.erase(it);
    delete event;
    if (readShutdown_)
        shutdownTransport(true, transactions_.empty());
}

// Draining, shutdown and destruction

void HTTPSession::drain()
{
    if (drainRequested_)
        return;
    drainRequested_ = true;
    const size_t encoded = codec_->generateRstStream(HTTPCodec::NoTransaction, writeBuf_, ErrorCode::NO_ERROR);
    if (encoded > 0)
        scheduleWriteCallback();
    if (transactions_.empty())
        shutdownTransport(true, true);
}

void HTTPSession::notifyPendingShutdown()
{
    if (!codec_->isReusable())
        return;
    if (chromeWorkaround_) {
        VLOG(3) << *this << " setting max parallel transactions to zero for chrome workaround";
        codec_->setMaxConcurrentIncomingStreams(0);
        codec_->generateSettings(writeBuf_);
    } else {
        codec_->generateRstStream(HTTPCodec::NoTransaction, writeBuf_, ErrorCode::NO_ERROR);
    }
    scheduleWriteCallback();
}

void HTTPSession::dropConnection()
{
    VLOG(4) << "dropping " << *this;
    if (connection_ && (!readShutdown_ || !writesShutdown_)) {
        shutdownTransportWithReset(QuintarError::Dropped);
    } else {
        VLOG(4) << *this << " already shutdown";
    }
}

void HTTPSession::timeoutExpired() noexcept
{
    VLOG(3) << "stream-level timeout on " << *this;
    DestructorGuard g(this);
    if (shouldShutdownWhenIdle()) {
        if (!transactions_.empty())
            shutdownTransportWithReset(QuintarError::Dropped);
        else
            shutdownTransport(true, true);
        return;
    }
    if (liveTransactions_ > 0) {
        VLOG(4) << *this << "ignoring stream timeout, transaction timeout imminent";
        resetTimeout();
        return;
    }
    if (!transactions_.empty()) {
        VLOG(4) << *this << "ignoring stream timeout, no transactions awaiting reads";
        resetTimeout();
        return;
    }
    if (codec_->hasPartialTransaction()) {
        VLOG(4) << *this << " Codec has a partial transaction";
        if (infoCallback_ != nullptr)
            infoCallback_->ingressError(*this, QuintarError::Timeout);
    } else {
        VLOG(4) << *this << " Timeout with nothing pending";
    }
    shutdownTransport(true, true);
}

void HTTPSession::shutdownTransport(bool shutdownReads, bool shutdownWrites)
{
    DestructorGuard guard(this);
    VLOG(4) << "shutdown request for " << *this << ": reads=" << shutdownReads << " (currently " << readShutdown_
            << "), writes=" << shutdownWrites << " (currently " << writesShutdown_ << ")";

    QuintarError error = QuintarError::EOF_;
    if (setupTransportInfo_.sslError != 0) {
        error = QuintarError::SSL;
    } else if (connection_->hasFailed()) {
        VLOG(3) << "shutdown request for " << *this << " on bad socket. Shutting down writes too.";
        error = QuintarError::ConnectionReset;
        shutdownWrites = true;
    }

    bool notifyEgressShutdown = false;
    bool notifyIngressShutdown = false;
    if (shutdownWrites && !writesShutdown_) {
        if (codec_->isReusable()) {
            codec_->generateRstStream(HTTPCodec::NoTransaction, writeBuf_, ErrorCode::NO_ERROR);
            scheduleWriteCallback();
        }
        if (!hasMoreWrites() && (transactions_.empty() || codec_->closesOnEgressComplete())) {
            writesShutdown_ = true;
            clearByteEvents();
            notifyEgressShutdown = true;
            if (resetWhenWritesDrained_) {
                VLOG(4) << *this << " writes drained, sending RST";
                connection_->closeWithReset();
                shutdownReads = true;
            } else {
                VLOG(4) << *this << " writes drained, closing";
                connection_->shutdownWriteNow();
            }
        } else if (!drainingWrites_) {
            drainingWrites_ = true;
            notifyEgressShutdown = true;
        }
    }

    if (shutdownReads && !readShutdown_) {
        connection_->setReadCallback(nullptr);
        readShutdown_ = true;
        if (!transactions_.empty() && error == QuintarError::ConnectionReset) {
            if (infoCallback_ != nullptr)
                infoCallback_->ingressError(*this, error);
        } else if (error == QuintarError::EOF_) {
            codec_->onIngressEOF();
        }
        codec_->setParserPaused(true);
        notifyIngressShutdown = true;
    }

    if (notifyIngressShutdown && notifyEgressShutdown)
        errorOnAllTransactions(HTTPException::INGRESS_AND_EGRESS, error);
    else if (notifyIngressShutdown)
        errorOnAllTransactions(HTTPException::INGRESS, error);
    else if (notifyEgressShutdown)
        errorOnAllTransactions(HTTPException::EGRESS, error);
    checkForShutdown();
}

void HTTPSession::shutdownTransportWithReset(QuintarError errorCode)
{
    DestructorGuard guard(this);
    VLOG(4) << "shutdownTransportWithReset";
    if (isLoopCallbackScheduled())
        cancelLoopCallback();
    if (!readShutdown_) {
        connection_->setReadCallback(nullptr);
        readShutdown_ = true;
    }
    if (!writesShutdown_) {
        writesShutdown_ = true;
        writeBuf_.move();
        while (!pendingWrites_.empty()) {
            WriteSegment& segment = pendingWrites_.front();
            pendingWrites_.pop_front();
            segment.detach();
            --numActiveWrites_;
        }
        VLOG(4) << *this << " cancel write timer";
        if (writeTimeout_.isScheduled())
            writeTimeout_.cancelTimeout();
        connection_->closeWithReset();
    }
    failAllTransactions(errorCode);
    clearByteEvents();
    checkForShutdown();
}

void HTTPSession::checkForShutdown()
{
    VLOG(10) << *this << " checking for shutdown, readShutdown=" << readShutdown_
             << ", writesShutdown=" << writesShutdown_ << ", transaction set empty=" << transactions_.empty();
    if (writesShutdown_ && transactions_.empty() && !isLoopCallbackScheduled() && !isDestroyPending()) {
        VLOG(4) << "destroying " << *this;
        connection_->setReadCallback(nullptr);
        connection_->closeNow();
        destroy();
    }
}

void HTTPSession::detach(HTTPTransaction* txn) noexcept
{
    DestructorGuard guard(this);
    const HTTPCodec::StreamID streamID = txn->getID();
    auto it = transactions_.find(streamID);
    CHECK(it != transactions_.end());
    VLOG(4) << *this << " removing txnID=" << streamID;
    if (!txn->isIngressPaused()) {
        VLOG(4) << *this << " removing txnID=" << streamID << ", liveTransactions was " << liveTransactions_;
        CHECK_GT(liveTransactions_, 0u);
        --liveTransactions_;
    }
    decrementTransactionCount(txn);
    transactions_.erase(it);

    if (infoCallback_ != nullptr) {
        if (!transactions_.empty())
            infoCallback_->transactionDetached(*this);
        else
            infoCallback_->connectionDeactivated(*this);
    }

    if (!readShutdown_) {
        if (!codec_->supportsParallelRequests() && !transactions_.empty()) {
            // The next pipelined message may now be delivered.
            transactions_.begin()->second->resumeIngress();
            return;
        }
        resumeReads();
    }

    if (transactions_.empty() && liveTransactions_ == 0 && !isScheduled())
        resetTimeout();

    if (!transactions_.empty()) {
        checkForShutdown();
        return;
    }
    if (shouldShutdownWhenIdle() && chromeWorkaround_ && !writesShutdown_ && codec_->isReusable()) {
        VLOG(4) << *this << "Writing out delayed abort for Chrome workaround";
        codec_->generateRstStream(HTTPCodec::NoTransaction, writeBuf_, ErrorCode::NO_ERROR);
        scheduleWriteCallback();
        return;
    }
    // A session that can carry no further transaction (reading is over, or
    // the codec cannot be reused) closes like a drained one; otherwise it
    // would keep its connection forever.
    if (shouldShutdownWhenIdle() || readShutdown_ || !codec_->isReusable())
        drainingWrites_ = true;
    if (drainingWrites_ && !writesShutdown_) {
        if (hasMoreWrites())
            checkForShutdown();
        else
            shutdownTransport(false, true);
    } else {
        checkForShutdown();
    }
}

void HTTPSession::forEachTransaction(const std::function<void(HTTPTransaction*)>& operation)
{
    DestructorGuard guard(this);
    std::vector<HTTPCodec::StreamID> ids;
    ids.reserve(transactions_.size());
    for (const auto& entry : transactions_)
        ids.push_back(entry.first);
    for (HTTPCodec::StreamID id : ids) {
        if (transactions_.empty())
            break;
        if (HTTPTransaction* txn = findTransaction(id))
            operation(txn);
    }
}

void HTTPSession::errorOnAllTransactions(HTTPException::Direction direction, QuintarError error)
{
    forEachTransaction([direction, error](HTTPTransaction* txn) { txn->onError(sessionError(direction, error)); });
}

void HTTPSession::failAllTransactions(QuintarError error)
{
    std::vector<HTTPCodec::StreamID> ids;
    for (const auto& entry : transactions_)
        ids.push_back(entry.first);
    failTransactions(ids, error);
}

void HTTPSession::failTransactions(const std::vector<HTTPCodec::StreamID>& ids, QuintarError error)
{
    DestructorGuard guard(this);
    for (HTTPCodec::StreamID id : ids) {
        if (HTTPTransaction* txn = findTransaction(id))
            txn->onError(sessionError(HTTPException::INGRESS_AND_EGRESS, error));
    }
}

} // namespace halvora::quintar
