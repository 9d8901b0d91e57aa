#include <ti/quintar/lib/http/session/HTTPTransaction.h>

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/transport/TSocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace halvora::quintar;

namespace {

using Log = std::vector<std::string>;

std::unique_ptr<mossbank::IOBuf> bytes(size_t n)
{
    auto buf = mossbank::IOBuf::create(n);
    std::memset(buf->writableData(), 'b', n);
    buf->append(n);
    return buf;
}

// Only the parallel-requests answer matters to a transaction.
class FakeCodec : public HTTPCodec {
public:
    const std::string& getCodecProtocolString() const override { return name_; }
    TransportDirection getTransportDirection() const override { return TransportDirection::UPSTREAM; }
    StreamID createStream() override { return 1; }
    void setCallback(Callback*) override {}
    bool isBusy() const override { return false; }
    bool hasPartialTransaction() const override { return false; }
    void setParserPaused(bool) override {}
    size_t onIngress(const mossbank::IOBuf&) override { return 0; }
    void onIngressEOF() override {}
    bool isReusable() const override { return true; }
    bool closesOnEgressComplete() const override { return false; }
    bool supportsParallelRequests() const override { return parallel; }
    void generateHeader(StreamID, mossbank::IOBufQueue&, const HTTPMessage&, StreamID, HTTPHeaderSize*) override {}
    size_t generateBody(StreamID, mossbank::IOBufQueue&, std::unique_ptr<mossbank::IOBuf>, bool) override { return 0; }
    size_t generateChunkHeader(StreamID, mossbank::IOBufQueue&, size_t) override { return 0; }
    size_t generateChunkTerminator(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateTrailers(StreamID, mossbank::IOBufQueue&, const HTTPHeaders&) override { return 0; }
    size_t generateEOM(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateRstStream(StreamID, mossbank::IOBufQueue&, ErrorCode) override { return 0; }
    bool parallel = false;

private:
    std::string name_;
};

// Records every call the transaction makes on its session.
class RecordingTransport : public HTTPTransaction::Transport {
public:
    explicit RecordingTransport(Log& log)
        : log_(log)
    {
    }
    void pauseIngress(HTTPTransaction*) noexcept override { log_.push_back("t:pauseIngress"); }
    void resumeIngress(HTTPTransaction*) noexcept override { log_.push_back("t:resumeIngress"); }
    void transactionTimeout(HTTPTransaction* txn) noexcept override
    {
        log_.push_back("t:timeout");
        txn->onIngressTimeout();
    }
    void sendHeaders(HTTPTransaction*, const HTTPMessage&, HTTPHeaderSize* size) noexcept override
    {
        size->uncompressed = 10;
        log_.push_back("t:headers");
    }
    size_t sendBody(HTTPTransaction*, std::unique_ptr<mossbank::IOBuf> chain, bool eom) noexcept override
    {
        size_t len = chain ? chain->chainDataLength() : 0;
        log_.push_back("t:body " + std::to_string(len) + (eom ? " eom" : ""));
        return len;
    }
    size_t sendChunkHeader(HTTPTransaction*, size_t length) noexcept override
    {
        log_.push_back("t:chunkHeader " + std::to_string(length));
        return 4;
    }
    size_t sendChunkTerminator(HTTPTransaction*) noexcept override
    {
        log_.push_back("t:chunkTerminator");
        return 2;
    }
    size_t sendTrailers(HTTPTransaction*, const HTTPHeaders&) noexcept override
    {
        log_.push_back("t:trailers");
        return 7;
    }
    size_t sendEOM(HTTPTransaction*) noexcept override
    {
        log_.push_back("t:eom");
        return 5;
    }
    size_t sendAbort(HTTPTransaction*, ErrorCode code) noexcept override
    {
        log_.push_back("t:abort " + std::to_string(static_cast<int>(code)));
        return 0;
    }
    size_t sendWindowUpdate(HTTPTransaction*, uint32_t bytes) noexcept override
    {
        log_.push_back("t:windowUpdate " + std::to_string(bytes));
        return 8;
    }
    void notifyPendingEgress() noexcept override { ++pendingEgressNotices; }
    void detach(HTTPTransaction*) noexcept override { log_.push_back("t:detach"); }
    void notifyIngressBodyProcessed(uint32_t bytes) noexcept override
    {
        log_.push_back("t:processed " + std::to_string(bytes));
    }
    const apache::thrift::transport::TSocketAddress& getLocalAddress() const noexcept override { return address_; }
    const apache::thrift::transport::TSocketAddress& getPeerAddress() const noexcept override { return address_; }
    void describe(std::ostream& os) const override { os << "[test]"; }
    const TransportInfo& getSetupTransportInfo() const noexcept override { return info_; }
    bool getCurrentTransportInfo(TransportInfo*) const override { return false; }
    const HTTPCodec& getCodec() const noexcept override { return codec; }
    HTTPTransaction* newPushedTransaction(HTTPCodec::StreamID, HTTPTransactionHandler*, int8_t) noexcept override
    {
        return nullptr;
    }

    FakeCodec codec;
    int pendingEgressNotices = 0;

private:
    Log& log_;
    apache::thrift::transport::TSocketAddress address_;
    TransportInfo info_;
};

class RecordingHandler : public HTTPTransactionHandler {
public:
    explicit RecordingHandler(Log& log)
        : log_(log)
    {
    }
    void setTransaction(HTTPTransaction* t) noexcept override { txn = t; }
    void detachTransaction() noexcept override
    {
        log_.push_back("h:detach");
        txn = nullptr;
    }
    void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept override
    {
        log_.push_back("h:headers " + std::to_string(msg->getStatusCode()));
        if (afterHeaders)
            afterHeaders();
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept override
    {
        log_.push_back("h:body " + std::to_string(chain->chainDataLength()));
        if (afterBody)
            afterBody();
    }
    void onChunkHeader(size_t length) noexcept override { log_.push_back("h:chunkHeader " + std::to_string(length)); }
    void onChunkComplete() noexcept override { log_.push_back("h:chunkComplete"); }
    void onTrailers(std::unique_ptr<HTTPHeaders>) noexcept override { log_.push_back("h:trailers"); }
    void onEOM() noexcept override { log_.push_back("h:eom"); }
    void onUpgrade(UpgradeProtocol) noexcept override { log_.push_back("h:upgrade"); }
    void onError(const HTTPException& error) noexcept override
    {
        log_.push_back("h:error " + std::to_string(error.getDirection()) + " "
            + quintarErrorName(error.getQuintarError()));
    }
    void onEgressPaused() noexcept override { log_.push_back("h:egressPaused"); }
    void onEgressResumed() noexcept override { log_.push_back("h:egressResumed"); }
    void onPushedTransaction(HTTPTransaction*) noexcept override {}

    HTTPTransaction* txn = nullptr;
    std::function<void()> afterHeaders;
    std::function<void()> afterBody;

private:
    Log& log_;
};

std::unique_ptr<HTTPMessage> response(uint16_t status)
{
    auto msg = std::make_unique<HTTPMessage>();
    msg->setStatusCode(status);
    return msg;
}

HTTPMessage request()
{
    HTTPMessage msg;
    msg.setMethod("POST");
    msg.setURL("/upload");
    return msg;
}

class HTTPTransactionTest : public ::testing::Test {
protected:
    HTTPTransaction* makeTxn(bool flowControl = false, uint32_t recvWindow = 65536, uint32_t sendWindow = 65536,
        int8_t priority = 0, HTTPCodec::StreamID id = 1)
    {
        auto* txn = new HTTPTransaction(TransportDirection::UPSTREAM, id, 0, transport, queue, nullptr, flowControl,
            recvWindow, sendWindow, priority);
        txn->setHandler(&handler);
        handler.setTransaction(txn);
        return txn;
    }

    // Gives queued transactions their write turns, as the session does.
    void drainQueue(uint32_t allowance = UINT32_MAX)
    {
        while (!queue.empty()) {
            if (queue.top()->onWriteReady(allowance) && allowance != UINT32_MAX)
                break;
        }
    }

    Log log;
    RecordingTransport transport { log };
    RecordingHandler handler { log };
    TxnEgressQueue queue;
};

} // namespace

TEST_F(HTTPTransactionTest, SimpleExchangeDeletesItselfWhenBothSidesEnd)
{
    HTTPTransaction* txn = makeTxn();
    txn->sendHeaders(request());
    txn->sendBody(bytes(5000));
    txn->sendEOM();
    EXPECT_TRUE(txn->isEnqueued());
    drainQueue();
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressBody(bytes(3));
    txn->onIngressEOM();
    EXPECT_EQ(log,
        (Log { "t:headers", "t:body 4096", "t:body 904 eom", "h:headers 200", "t:processed 3", "h:body 3",
            "h:eom", "h:detach", "t:detach" }));
    EXPECT_TRUE(queue.empty());
}

TEST_F(HTTPTransactionTest, PausedIngressIsDeliveredInOrderAndRepausable)
{
    HTTPTransaction* txn = makeTxn(true);
    txn->pauseIngress();
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressBody(bytes(10));
    txn->onIngressBody(bytes(20));
    txn->onIngressEOM();
    EXPECT_TRUE(txn->isIngressEOMQueued());
    EXPECT_EQ(txn->getReceiveWindow().getOutstanding(), 30u);
    EXPECT_EQ(log, (Log { "t:pauseIngress" }));
    log.clear();

    // The handler pauses again after the first body piece; the rest stays.
    handler.afterBody = [&] {
        handler.afterBody = nullptr;
        txn->pauseIngress();
    };
    txn->resumeIngress();
    EXPECT_EQ(log, (Log { "t:resumeIngress", "h:headers 200", "t:processed 10", "h:body 10", "t:pauseIngress" }));
    EXPECT_EQ(txn->getReceiveWindow().getOutstanding(), 20u);
    EXPECT_EQ(txn->getMaxDeferredIngress(), 4u);
    log.clear();
    txn->resumeIngress();
    // Bodies delivered after the queued end of message ask for no window
    // update.
    EXPECT_EQ(log, (Log { "t:resumeIngress", "t:processed 20", "h:body 20", "h:eom" }));
    log.clear();
    txn->sendAbort();
    EXPECT_EQ(log, (Log { "t:abort 5", "h:detach", "t:detach" }));
}

TEST_F(HTTPTransactionTest, FlowControlAcksEachBodyPieceAndHonoursReceiveWindowChanges)
{
    HTTPTransaction* txn = makeTxn(true);
    txn->setReceiveWindow(65536 + 100);
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressBody(bytes(10));
    // A smaller window holds the updates back until delivered bytes make up
    // the difference.
    txn->setReceiveWindow(65536 - 40);
    txn->onIngressBody(bytes(100));
    txn->onIngressBody(bytes(100));
    txn->onIngressBody(bytes(0));
    EXPECT_EQ(log,
        (Log { "h:headers 200", "t:processed 10", "h:body 10", "t:windowUpdate 110", "t:processed 100", "h:body 100",
            "t:processed 100", "h:body 100", "t:windowUpdate 60" }));
    log.clear();
    txn->sendAbort();
}

TEST_F(HTTPTransactionTest, InformationalResponseEndIsIgnored)
{
    HTTPTransaction* txn = makeTxn();
    txn->sendHeaders(request());
    txn->sendEOM();
    txn->onIngressHeadersComplete(response(100));
    txn->onIngressEOM();
    EXPECT_FALSE(txn->isIngressEOMSeen());
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressEOM();
    EXPECT_EQ(log, (Log { "t:headers", "t:eom", "h:headers 100", "h:headers 200", "h:eom", "h:detach", "t:detach" }));
}

TEST_F(HTTPTransactionTest, SendWindowHoldsBodyUntilWindowUpdate)
{
    HTTPTransaction* txn = makeTxn(true, 65536, 1000);
    txn->sendHeaders(request());
    txn->sendBody(bytes(1500));
    txn->sendEOM();
    drainQueue();
    EXPECT_FALSE(txn->isEnqueued());
    EXPECT_TRUE(txn->isEgressPaused());
    EXPECT_EQ(log, (Log { "t:headers", "t:body 1000", "h:egressPaused" }));
    log.clear();
    txn->onIngressWindowUpdate(600);
    EXPECT_TRUE(txn->isEnqueued());
    drainQueue();
    EXPECT_EQ(log, (Log { "h:egressResumed", "t:body 500 eom" }));
    log.clear();
    // A window update the window cannot absorb aborts the stream.
    txn->onIngressWindowUpdate(INT32_MAX);
    EXPECT_EQ(log, (Log { "t:abort 7", "h:detach", "t:detach" }));
}

TEST_F(HTTPTransactionTest, ChunkedEgressOnHTTP1xAndSPDY)
{
    for (bool parallel : { false, true }) {
        SCOPED_TRACE(parallel ? "spdy" : "http/1.x");
        log.clear();
        transport.codec.parallel = parallel;
        HTTPTransaction* txn = makeTxn();
        txn->sendHeaders(request());
        txn->sendChunkHeader(3);
        txn->sendBody(bytes(3));
        txn->sendChunkTerminator();
        HTTPHeaders trailers;
        trailers.add("X-Sum", "1");
        txn->sendTrailers(trailers);
        txn->sendEOM();
        drainQueue();
        txn->sendAbort();
        if (parallel) {
            EXPECT_EQ(log, (Log { "t:headers", "t:trailers", "t:body 3 eom", "t:abort 5", "h:detach", "t:detach" }));
        } else {
            EXPECT_EQ(log,
                (Log { "t:headers", "t:chunkHeader 3", "t:body 3", "t:chunkTerminator", "t:trailers", "t:eom",
                    "t:abort 5", "h:detach", "t:detach" }));
        }
    }
}

TEST_F(HTTPTransactionTest, ErrorsReachTheHandlerByDirection)
{
    struct Case {
        const char* name;
        HTTPException::Direction direction;
        QuintarError error;
        bool completeFirst;
        bool deferredEOM;
        bool handlerTold;
    };
    const Case cases[] = {
        { "ingress", HTTPException::INGRESS, QuintarError::EOF_, false, false, true },
        { "ingress after queued EOM", HTTPException::INGRESS, QuintarError::EOF_, false, true, false },
        { "egress", HTTPException::EGRESS, QuintarError::Write, false, false, true },
        { "both", HTTPException::INGRESS_AND_EGRESS, QuintarError::Dropped, false, false, true },
        { "both on a complete txn", HTTPException::INGRESS_AND_EGRESS, QuintarError::Dropped, true, false, false },
        { "write timeout on a complete txn", HTTPException::INGRESS_AND_EGRESS, QuintarError::WriteTimeout, true, false,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        HTTPTransaction* txn = makeTxn();
        txn->sendHeaders(request());
        if (c.deferredEOM) {
            txn->pauseIngress();
            txn->onIngressHeadersComplete(response(200));
            txn->onIngressEOM();
        }
        // Held alive by a guard so a complete transaction is still there.
        auto guard = std::make_unique<HTTPTransaction::DestructorGuard>(txn);
        if (c.completeFirst) {
            txn->sendEOM();
            txn->onIngressHeadersComplete(response(200));
            txn->onIngressEOM();
        }
        log.clear();
        HTTPException ex(c.direction);
        ex.setQuintarError(c.error);
        txn->onError(ex);
        const bool told = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("h:error", 0) == 0;
        }) != log.end();
        EXPECT_EQ(told, c.handlerTold);
        txn->sendAbort();
        guard.reset();
        EXPECT_EQ(log.back(), "t:detach");
    }
}

TEST_F(HTTPTransactionTest, PeerAbortSendsNothingAndStopsProcessing)
{
    HTTPTransaction* txn = makeTxn();
    auto guard = std::make_unique<HTTPTransaction::DestructorGuard>(txn);
    txn->sendHeaders(request());
    HTTPException ex(HTTPException::INGRESS_AND_EGRESS);
    ex.setQuintarError(QuintarError::StreamAbort);
    txn->onError(ex);
    txn->onIngressHeadersComplete(response(200));
    txn->sendAbort();
    guard.reset();
    EXPECT_EQ(log, (Log { "t:headers", "h:error 2 StreamAbort", "h:detach", "t:detach" }));
}

TEST_F(HTTPTransactionTest, BodyAfterEndOfMessageAbortsTheStream)
{
    HTTPTransaction* txn = makeTxn();
    txn->sendHeaders(request());
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressEOM();
    log.clear();
    txn->onIngressBody(bytes(4));
    EXPECT_EQ(log, (Log { "t:processed 4", "t:abort 9", "h:detach", "t:detach" }));
}

TEST_F(HTTPTransactionTest, DeferredBytesAreCreditedWhenTheTransactionEnds)
{
    HTTPTransaction* txn = makeTxn(true);
    txn->pauseIngress();
    txn->onIngressHeadersComplete(response(200));
    txn->onIngressBody(bytes(40));
    log.clear();
    txn->sendAbort();
    EXPECT_EQ(log, (Log { "t:abort 5", "h:detach", "t:processed 40", "t:detach" }));
}

TEST_F(HTTPTransactionTest, EqualPrioritiesTakeTurns)
{
    RecordingHandler other(log);
    HTTPTransaction* a = makeTxn(false, 65536, 65536, 0, 1);
    auto* b = new HTTPTransaction(TransportDirection::UPSTREAM, 3, 1, transport, queue, nullptr, false, 65536, 65536, 0);
    b->setHandler(&other);
    for (HTTPTransaction* t : { a, b }) {
        t->sendHeaders(request());
        t->sendBody(bytes(3 * 4096));
    }
    std::vector<HTTPCodec::StreamID> order;
    while (!queue.empty()) {
        HTTPTransaction* top = queue.top();
        order.push_back(top->getID());
        top->onWriteReady(UINT32_MAX);
    }
    // Each turn flips the low bits of the key between 01 and 00, so neither
    // transaction gets more than two turns in a row.
    EXPECT_EQ(order, (std::vector<HTTPCodec::StreamID> { 1, 3, 1, 1, 3, 3 }));
    a->sendAbort();
    b->sendAbort();
}

TEST_F(HTTPTransactionTest, HandlerPausedWhileMuchBodyIsBuffered)
{
    HTTPTransaction* txn = makeTxn();
    txn->sendHeaders(request());
    txn->sendBody(bytes(8191));
    EXPECT_FALSE(txn->isEgressPaused());
    txn->sendBody(bytes(1));
    EXPECT_TRUE(txn->isEgressPaused());
    txn->onWriteReady(UINT32_MAX);
    EXPECT_FALSE(txn->isEgressPaused());
    txn->sendAbort();
    EXPECT_EQ(log, (Log { "t:headers", "h:egressPaused", "t:body 4096", "h:egressResumed", "t:abort 5", "h:detach",
                        "t:detach" }));
}

TEST_F(HTTPTransactionTest, TimeoutReachesTheHandler)
{
    mossbank::EventBase base;
    apache::thrift::async::TAsyncTimeoutSet::UniquePtr timeouts(
        new apache::thrift::async::TAsyncTimeoutSet(&base, std::chrono::milliseconds(20)));
    auto* txn = new HTTPTransaction(TransportDirection::UPSTREAM, 1, 0, transport, queue, timeouts.get(), false, 65536,
        65536, 0);
    txn->setHandler(&handler);
    txn->sendHeaders(request());
    txn->sendEOM();
    EXPECT_TRUE(txn->isScheduled());
    base.loop();
    EXPECT_EQ(log, (Log { "t:headers", "t:eom", "t:timeout", "t:pauseIngress", "h:error 0 Timeout", "h:detach",
                        "t:detach" }));
}

TEST_F(HTTPTransactionTest, RefusedEgressOrderIsFatal)
{
    HTTPTransaction* txn = makeTxn();
    EXPECT_DEATH(txn->sendBody(bytes(1)), "HTTPTransactionEgressSM::transit");
    txn->sendAbort();
}
