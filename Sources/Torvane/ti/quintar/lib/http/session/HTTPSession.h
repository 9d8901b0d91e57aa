// HTTPSession.h: one connection with its codec chain and the transactions
// open on it.
//
// The session reads from its transport into a buffer and parses it through
// the codec filter chain (head, flow control when the codec has a
// connection window, message checks, codec); codec events go to the
// transaction of their stream. Transactions hand their egress to the
// session, which encodes it at once into its write buffer and writes from
// one loop callback per loop iteration, one write in flight at a time.
//
// Lifetime: a session destroys itself (`destroy`) once writing is shut down
// and no transaction is left; nobody else deletes it. Every operation that
// can end it holds a DestructorGuard. Loop thread of the transport only.
#pragma once

#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/QuintarError.h>
#include <ti/quintar/lib/http/codec/FlowControlFilter.h>
#include <ti/quintar/lib/http/codec/HTTPCodec.h>
#include <ti/quintar/lib/http/codec/HTTPCodecFilter.h>
#include <ti/quintar/lib/http/session/ByteEvents.h>
#include <ti/quintar/lib/http/session/HTTPTransaction.h>
#include <ti/quintar/lib/http/session/ManagedConnection.h>
#include <ti/quintar/lib/http/session/TransportInfo.h>
#include <ti/quintar/lib/http/session/TxnEgressQueue.h>

#include <mossbank/io/IOBufQueue.h>
#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>
#include <thrift/lib/cpp/async/TAsyncTransport.h>
#include <thrift/lib/cpp/transport/TSocketAddress.h>

#include <boost/intrusive/list.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

namespace halvora::quintar {

class HTTPSession : public ManagedConnection,
                    public apache::thrift::async::TAsyncTransport::ReadCallback,
                    public HTTPTransaction::Transport,
                    public HTTPCodec::Callback,
                    public mossbank::EventBase::LoopCallback,
                    public AckTimeout::Callback,
                    public FlowControlFilter::Callback {
public:
    using TransportPtr = std::unique_ptr<apache::thrift::async::TAsyncTransport,
        apache::thrift::TDelayedDestruction::Destructor>;

    /// Observer of session events; every operation is optional to act on.
    class InfoCallback {
    public:
        virtual ~InfoCallback() = default;
        virtual void sessionCreated(HTTPSession*) = 0;
        virtual void ingressError(const HTTPSession&, QuintarError) = 0;
        virtual void bytesRead(const HTTPSession&, uint32_t bytes) = 0;
        virtual void bytesWritten(const HTTPSession&, uint32_t bytes) = 0;
        virtual void requestBegun(const HTTPSession&) = 0;
        virtual void requestEnded(const HTTPSession&, uint32_t maxDeferredIngress) = 0;
        virtual void connectionActivated(const HTTPSession&) = 0;
        virtual void connectionDeactivated(const HTTPSession&) = 0;
        virtual void sessionDestroyed(const HTTPSession&) = 0;
        virtual void ingressMessage(const HTTPSession&, const HTTPMessage&) = 0;
        virtual void ingressLimitExceeded(const HTTPSession&) = 0;
        virtual void ingressPaused(const HTTPSession&) = 0;
        virtual void transactionDetached(const HTTPSession&) = 0;
        virtual void pingReplySent(int64_t latencyMs) = 0;
        virtual void outgoingStreamsFull(const HTTPSession&) = 0;
        virtual void outgoingStreamsNotFull(const HTTPSession&) = 0;
    };

    /// Told when sessions are made and destroyed.
    class Registry {
    public:
        virtual ~Registry() = default;
        virtual void sessionAdded(HTTPSession* session) = 0;
        virtual void sessionRemoved(HTTPSession* session) = 0;
    };

    /// Acknowledgement tracking of each message's last byte; off unless set
    /// with `setAckTracking`.
    struct AckTrackingConfig {
        /// Most acknowledgement events in flight at a time.
        uint32_t maxAckEvents = 1;
    };

    /// Body bytes that may wait in transactions before reading pauses, and
    /// the connection-level receive capacity.
    static uint32_t kIngressBufferLimit;
    /// Bytes handed to the transport and not yet written at which the
    /// transactions' egress pauses.
    static uint32_t kPendingWriteMax;

    // ManagedConnection
    void timeoutExpired() noexcept override;
    void describe(std::ostream& os) const override;
    bool isBusy() const override;
    void notifyPendingShutdown() override;
    void dropConnection() override;
    void dumpConnectionState(uint8_t level) override;

    /// Starts the session: settings, first write, first read.
    virtual void start() = 0;
    /// Called for every incoming header block before the transaction sees it.
    virtual void prepareIngressHeaders(HTTPTransaction* txn, HTTPMessage* msg) = 0;
    /// A handler for a new transaction whose message could not be parsed.
    virtual HTTPTransactionHandler* makeParseErrorHandler(HTTPTransaction* txn, const HTTPException& error) = 0;
    /// A handler for a transaction that timed out before it had one.
    virtual HTTPTransactionHandler* makeTimeoutHandler(HTTPTransaction* txn) = 0;
    /// Whether the session closes as soon as it has no transactions.
    virtual bool shouldShutdownWhenIdle() { return false; }
    /// A header block was encoded.
    virtual void headersEncoded(const HTTPMessage& msg, bool wasReusable) {}
    void ackTimeoutExpired(uint32_t byteNo) noexcept override;

    // TAsyncTransport::ReadCallback
    void getReadBuffer(void** buf, size_t* bufSize) override;
    void readDataAvailable(size_t readSize) noexcept override;
    void readEOF() noexcept override;
    void readError(const apache::thrift::transport::TTransportException& ex) noexcept override;

    // HTTPCodec::Callback
    void onMessageBegin(HTTPCodec::StreamID streamID, HTTPMessage* msg) override;
    void onPushMessageBegin(HTTPCodec::StreamID streamID, HTTPCodec::StreamID assocStreamID, HTTPMessage* msg) override;
    void onHeadersComplete(HTTPCodec::StreamID streamID, std::unique_ptr<HTTPMessage> msg) override;
    void onBody(HTTPCodec::StreamID streamID, std::unique_ptr<mossbank::IOBuf> chain) override;
    void onChunkHeader(HTTPCodec::StreamID streamID, size_t length) override;
    void onChunkComplete(HTTPCodec::StreamID streamID) override;
    void onTrailersComplete(HTTPCodec::StreamID streamID, std::unique_ptr<HTTPHeaders> trailers) override;
    void onMessageComplete(HTTPCodec::StreamID streamID, bool upgrade) override;
    void onError(HTTPCodec::StreamID streamID, const HTTPException& error, bool newTxn) override;
    void onAbort(HTTPCodec::StreamID streamID) override;
    void onGoaway(uint64_t lastGoodStreamID) override;
    void onPingRequest(uint64_t uniqueID) override;
    void onPingReply(uint64_t uniqueID) override;
    void onWindowUpdate(HTTPCodec::StreamID streamID, uint32_t amount) override;
    void onSettingsInitialWindowSize(uint32_t initialWindowSize) override;
    void onSettingsMaxConcurrentStreams(uint32_t maxStreams) override;
    uint32_t numOutgoingStreams() const override { return static_cast<uint32_t>(outgoingStreamCount_); }
    uint32_t numIncomingStreams() const override { return static_cast<uint32_t>(incomingStreamCount_); }

    // HTTPTransaction::Transport
    void pauseIngress(HTTPTransaction* txn) noexcept override;
    void resumeIngress(HTTPTransaction* txn) noexcept override;
    void transactionTimeout(HTTPTransaction* txn) noexcept override;
    void sendHeaders(HTTPTransaction* txn, const HTTPMessage& headers, HTTPHeaderSize* size) noexcept override;
    size_t sendBody(HTTPTransaction* txn, std::unique_ptr<mossbank::IOBuf> chain, bool eom) noexcept override;
    size_t sendChunkHeader(HTTPTransaction* txn, size_t length) noexcept override;
    size_t sendChunkTerminator(HTTPTransaction* txn) noexcept override;
    size_t sendTrailers(HTTPTransaction* txn, const HTTPHeaders& trailers) noexcept override;
    size_t sendEOM(HTTPTransaction* txn) noexcept override;
    size_t sendAbort(HTTPTransaction* txn, ErrorCode statusCode) noexcept override;
    void detach(HTTPTransaction* txn) noexcept override;
    size_t sendWindowUpdate(HTTPTransaction* txn, uint32_t bytes) noexcept override;
    void notifyPendingEgress() noexcept override;
    void notifyIngressBodyProcessed(uint32_t bytes) noexcept override;
    HTTPTransaction* newPushedTransaction(HTTPCodec::StreamID assocStreamId, HTTPTransactionHandler* handler,
        int8_t priority) noexcept override;
    const apache::thrift::transport::TSocketAddress& getLocalAddress() const noexcept override
    {
        return localAddress_;
    }
    const apache::thrift::transport::TSocketAddress& getPeerAddress() const noexcept override
    {
        return peerAddress_;
    }
    const TransportInfo& getSetupTransportInfo() const noexcept override { return setupTransportInfo_; }
    bool getCurrentTransportInfo(TransportInfo* tinfo) const override;
    const HTTPCodec& getCodec() const noexcept override;

    // EventBase::LoopCallback
    void runLoopCallback() noexcept override;
    // FlowControlFilter::Callback
    void onConnectionSendWindowOpen() override;

    /// Takes no new transactions, tells the peer, and closes once idle.
    void drain();

    /// Turns acknowledgement tracking on; `config` and `ackTimeouts` are not
    /// owned and must outlive the session.
    void setAckTracking(const AckTrackingConfig* config, apache::thrift::async::TAsyncTimeoutSet* ackTimeouts);

    apache::thrift::async::TAsyncTransport* getTransport() { return connection_.get(); }
    mossbank::EventBase* getEventBase() const { return connection_ ? connection_->getEventBase() : nullptr; }
    size_t getNumTransactions() const { return transactions_.size(); }
    bool isReadingPaused() const { return readingPaused_; }
    bool isDrainRequested() const { return drainRequested_; }
    bool isChromeWorkaround() const { return chromeWorkaround_; }
    uint64_t getPendingWriteSize() const { return pendingWriteSize_; }
    uint32_t getPendingReadSize() const { return pendingReadSize_; }
    uint64_t getBytesWritten() const { return bytesWritten_; }
    uint64_t getBytesScheduled() const { return bytesScheduled_; }
    const ByteEventList& getPendingByteEvents() const { return pendingByteEvents_; }

protected:
    /// Only subclasses construct sessions; `transactionTimeouts` must not be
    /// null.
    HTTPSession(apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts, TransportPtr sock,
        const apache::thrift::transport::TSocketAddress& localAddr,
        const apache::thrift::transport::TSocketAddress& peerAddr, Registry* registry,
        std::unique_ptr<HTTPCodec> codec, const TransportInfo& tinfo, InfoCallback* infoCallback);
    ~HTTPSession() override;

    bool addTransaction(HTTPTransaction* txn);
    HTTPTransaction* createTransaction(HTTPCodec::StreamID streamID, HTTPCodec::StreamID assocStreamID,
        HTTPMessage* msg);
    /// A transaction this end made is ready; applies a paused egress to it.
    void transactionStarted(HTTPTransaction* txn);
    /// Null when no live transaction has this id.
    HTTPTransaction* findTransaction(HTTPCodec::StreamID streamID);
    void pauseReads();
    void resumeReads();
    void parseBufferedIngress();
    void scheduleWriteCallback();
    bool hasMoreWrites() const;
    void shutdownTransport(bool shutdownReads = true, bool shutdownWrites = true);
    void shutdownTransportWithReset(QuintarError errorCode);
    void checkForShutdown();
    void addLastByteEvent(HTTPTransaction* txn, uint64_t byteNo);
    size_t clearByteEvents();

    mossbank::IOBufQueue readBuf_;
    mossbank::IOBufQueue writeBuf_ { mossbank::IOBufQueue::cacheChainLength() };
    TxnEgressQueue txnEgressQueue_;
    std::map<HTTPCodec::StreamID, HTTPTransaction*> transactions_;
    uint32_t liveTransactions_ = 0;
    uint32_t nextSeqNo_ = 0;
    apache::thrift::transport::TSocketAddress localAddress_;
    apache::thrift::transport::TSocketAddress peerAddress_;

    class WriteSegment : public apache::thrift::async::TAsyncTransport::WriteCallback {
    public:
        WriteSegment(HTTPSession* session, uint64_t length);
        ~WriteSegment() override = default;
        void setFlags(apache::thrift::async::WriteFlags flags) { flags_ = flags; }
        /// The session stops hearing about this write.
        void detach() { session_ = nullptr; }
        void writeSuccess() noexcept override;
        void writeError(uint32_t bytesWritten, const apache::thrift::transport::TTransportException& ex) noexcept override;

        using ListHook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
        ListHook listHook;

    private:
        HTTPSession* session_;
        uint64_t length_;
        apache::thrift::async::WriteFlags flags_ = apache::thrift::async::WriteFlags::NONE;
    };
    using WriteSegmentList = boost::intrusive::list<WriteSegment,
        boost::intrusive::member_hook<WriteSegment, WriteSegment::ListHook, &WriteSegment::listHook>,
        boost::intrusive::constant_time_size<false>>;

    class WriteTimeout : public apache::thrift::async::TAsyncTimeoutSet::Callback {
    public:
        explicit WriteTimeout(HTTPSession* session)
            : session_(session)
        {
        }
        void timeoutExpired() noexcept override { session_->writeTimeoutExpired(); }

    private:
        HTTPSession* session_;
    };

    WriteSegmentList pendingWrites_;
    TransportPtr connection_;
    Registry* registry_;
    HTTPCodecFilterChain codec_;
    InfoCallback* infoCallback_;
    WriteTimeout writeTimeout_ { this };
    apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts_;
    TransportInfo setupTransportInfo_;
    FlowControlFilter* sessionFlowControl_ = nullptr;
    uint64_t outgoingStreamLimit_ = 100;
    uint64_t peerOutgoingStreamLimit_ = 100000;
    uint64_t incomingStreamLimit_ = 100;
    uint64_t outgoingStreamCount_ = 0;
    uint64_t incomingStreamCount_ = 0;
    uint64_t pushTransactionLimit_ = 100;
    uint64_t pushedTransactionCount_ = 0;
    uint64_t pendingWriteSize_ = 0;
    uint32_t pendingReadSize_ = 0;
    uint32_t numActiveWrites_ = 0;
    uint64_t bytesWritten_ = 0;
    uint64_t bytesScheduled_ = 0;
    uint32_t streamReceiveCapacity_ = 65536;
    uint32_t streamReceiveWindow_ = 65536;
    bool drainRequested_ = false;
    bool chromeWorkaround_ = false;
    bool started_ : 1;
    bool readingPaused_ : 1;
    bool readShutdown_ : 1;
    bool writingPaused_ : 1;
    bool writesShutdown_ : 1;
    bool drainingWrites_ : 1;
    bool resetWhenWritesDrained_ : 1;
    bool ingressFailed_ : 1;
    ByteEventList pendingByteEvents_;
    std::vector<AckByteEvent*> ackEvents_;
    ByteEvent* nextLastByteEvent_ = nullptr;
    const AckTrackingConfig* ackTracking_ = nullptr;
    apache::thrift::async::TAsyncTimeoutSet* ackTimeouts_ = nullptr;

private:
    void onIngressBodyDone();
    void sessionParseError(ErrorCode code);
    void detectChrome(const HTTPMessage& msg);
    void decrementTransactionCount(HTTPTransaction* txn);
    bool isOutgoing(const HTTPTransaction* txn) const;
    uint64_t sessionByteOffset() const { return bytesScheduled_ + writeBuf_.chainLength(); }
    void appendByteEvent(ByteEvent* event) { pendingByteEvents_.push_back(*event); }

    std::unique_ptr<mossbank::IOBuf> takeNextEgress(bool& cork, bool& eom);
    void segmentWritten(uint64_t bytes);
    void segmentFailed(uint32_t bytesWritten, const apache::thrift::transport::TTransportException& ex);
    void writeTimeoutExpired() noexcept;
    void updatePendingWriteSize(int64_t delta);
    void onEgressMessageFinished(HTTPTransaction* txn, bool withRst);
    // The codec refused to write a message of `txn` and wrote none of it.
    void failRefusedMessage(HTTPTransaction* txn, const HTTPException& refusal);
    void processByteEvents();
    void removeAckEvent(std::vector<AckByteEvent*>::iterator it);

    void forEachTransaction(const std::function<void(HTTPTransaction*)>& operation);
    void failAllTransactions(QuintarError error);
    void failTransactions(const std::vector<HTTPCodec::StreamID>& ids, QuintarError error);
    void errorOnAllTransactions(HTTPException::Direction direction, QuintarError error);
};

} // namespace halvora::quintar
