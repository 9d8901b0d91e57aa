#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>
#include <ti/quintar/lib/http/session/HTTPUpstreamSession.h>

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>
#include <thrift/lib/cpp/transport/TSocketAddress.h>
#include <thrift/lib/cpp/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace halvora::quintar;
using apache::thrift::async::TAsyncTimeoutSet;
using apache::thrift::async::TAsyncTransport;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace {

using Log = std::vector<std::string>;

// What the scripted transport saw; owned by the test so it outlives the
// transport, which the session destroys.
struct Script {
    std::deque<std::pair<TAsyncTransport::WriteCallback*, std::string>> pendingWrites;
    std::string written;
    TAsyncTransport::ReadCallback* readCallback = nullptr;
    Log events;
    bool destroyed = false;
};

// A transport whose writes stay pending until the test completes or fails
// them.
class ScriptedTransport : public TAsyncTransport {
public:
    ScriptedTransport(mossbank::EventBase* base, Script& script)
        : base_(base)
        , script_(script)
    {
    }
    void setReadCallback(ReadCallback* callback) override { script_.readCallback = callback; }
    ReadCallback* getReadCallback() const override { return script_.readCallback; }
    void write(WriteCallback*, const void*, size_t) override { ADD_FAILURE(); }
    void writev(WriteCallback*, const iovec*, size_t) override { ADD_FAILURE(); }
    void writeChain(WriteCallback* callback, std::unique_ptr<mossbank::IOBuf>&& buf, apache::thrift::async::WriteFlags) override
    {
        auto data = buf->coalesce();
        script_.pendingWrites.emplace_back(callback, std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    void close() override { script_.events.push_back("close"); }
    void closeNow() override { script_.events.push_back("closeNow"); }
    void closeWithReset() override { script_.events.push_back("closeWithReset"); }
    void shutdownWrite() override { script_.events.push_back("shutdownWrite"); }
    void shutdownWriteNow() override { script_.events.push_back("shutdownWriteNow"); }
    bool isUsable() const override { return true; }
    bool hasReadableData() const override { return false; }
    bool isConnecting() const override { return false; }
    bool hasFailed() const override { return false; }
    void attachEventBase(mossbank::EventBase* base) override { base_ = base; }
    void detachEventBase() override {}
    bool canDetach() const override { return false; }
    mossbank::EventBase* getEventBase() const override { return base_; }
    void setSendTimeout(uint32_t) override {}
    uint32_t getSendTimeout() const override { return 0; }
    void getLocalAddress(TSocketAddress*) const override {}
    void getPeerAddress(TSocketAddress*) const override {}
    void setEorTracking(bool) override {}
    uint32_t getAppBytesWritten() const override { return 0; }
    uint32_t getRawBytesWritten() const override { return 0; }
    uint32_t getAppBytesReceived() const override { return 0; }
    uint32_t getRawBytesReceived() const override { return 0; }

protected:
    ~ScriptedTransport() override { script_.destroyed = true; }

private:
    mossbank::EventBase* base_;
    Script& script_;
};

class Handler : public HTTPTransactionHandler, public HTTPTransaction::TransportCallback {
public:
    explicit Handler(Log& log)
        : log_(log)
    {
    }
    void setTransaction(HTTPTransaction* t) noexcept override { txn = t; }
    void detachTransaction() noexcept override { log_.push_back("detach"); }
    void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept override
    {
        log_.push_back("headers " + std::to_string(msg->getStatusCode()));
    }
    void onBody(std::unique_ptr<mossbank::IOBuf>) noexcept override { log_.push_back("body"); }
    void onChunkHeader(size_t) noexcept override {}
    void onChunkComplete() noexcept override {}
    void onTrailers(std::unique_ptr<HTTPHeaders>) noexcept override {}
    void onEOM() noexcept override { log_.push_back("eom"); }
    void onUpgrade(UpgradeProtocol) noexcept override {}
    void onError(const HTTPException& error) noexcept override
    {
        log_.push_back("error " + std::to_string(error.getDirection()) + " " + quintarErrorName(error.getQuintarError()));
    }
    void onEgressPaused() noexcept override { log_.push_back("paused"); }
    void onEgressResumed() noexcept override { log_.push_back("resumed"); }
    void onPushedTransaction(HTTPTransaction*) noexcept override {}

    void firstHeaderByteFlushed() noexcept override {}
    void firstByteFlushed() noexcept override { log_.push_back("firstByteFlushed"); }
    void lastByteFlushed() noexcept override { log_.push_back("lastByteFlushed"); }
    void lastByteAcked(std::chrono::milliseconds) noexcept override {}
    void headerBytesGenerated(HTTPHeaderSize&) noexcept override {}
    void headerBytesReceived(const HTTPHeaderSize&) noexcept override {}
    void bodyBytesGenerated(uint32_t) noexcept override {}
    void bodyBytesReceived(uint32_t) noexcept override {}

    HTTPTransaction* txn = nullptr;

private:
    Log& log_;
};

std::unique_ptr<mossbank::IOBuf> bytes(size_t n)
{
    auto buf = mossbank::IOBuf::create(n);
    std::memset(buf->writableData(), 'b', n);
    buf->append(n);
    return buf;
}

class HTTPSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The timeouts live on a base that never loops, so that the loop
        // under test ends as soon as no loop callback is left.
        timeouts_.reset(new TAsyncTimeoutSet(&timerBase_, std::chrono::milliseconds(60000)));
        TSocketAddress addr;
        addr.setFromIpPort("127.0.0.1", 80);
        session_ = new HTTPUpstreamSession(timeouts_.get(), HTTPSession::TransportPtr(new ScriptedTransport(&base_, script_)),
            addr, addr, std::make_unique<HTTP1xCodec>(TransportDirection::UPSTREAM), TransportInfo(), nullptr);
    }

    HTTPTransaction* postRequest(size_t bodyLength)
    {
        HTTPTransaction* txn = session_->newTransaction(&handler_);
        txn->setTransportCallback(&handler_);
        HTTPMessage req;
        req.setMethod("POST");
        req.setURL("/up");
        req.setHTTPVersion(1, 1);
        req.getHeaders().add("Content-Length", std::to_string(bodyLength));
        txn->sendHeaders(req);
        txn->sendBody(bytes(bodyLength));
        txn->sendEOM();
        return txn;
    }

    void completeWrite()
    {
        ASSERT_FALSE(script_.pendingWrites.empty());
        auto [callback, data] = script_.pendingWrites.front();
        script_.pendingWrites.pop_front();
        script_.written += data;
        callback->writeSuccess();
    }

    void deliver(const std::string& data)
    {
        ASSERT_NE(script_.readCallback, nullptr);
        void* buf;
        size_t len;
        script_.readCallback->getReadBuffer(&buf, &len);
        ASSERT_GE(len, data.size());
        std::memcpy(buf, data.data(), data.size());
        script_.readCallback->readDataAvailable(data.size());
    }

    mossbank::EventBase timerBase_;
    mossbank::EventBase base_;
    TAsyncTimeoutSet::UniquePtr timeouts_;
    Script script_;
    Log log_;
    Handler handler_ { log_ };
    HTTPUpstreamSession* session_ = nullptr;
};

} // namespace

TEST_F(HTTPSessionTest, PendingWritePausesEgressAndByteEventsWaitForTheWrite)
{
    postRequest(10000);
    base_.loop();
    ASSERT_EQ(script_.pendingWrites.size(), 1u);
    // Paused for the buffered body, resumed once it fell below 8192 bytes,
    // paused again by the write in flight.
    EXPECT_EQ(log_, (Log { "paused", "resumed", "paused" }));
    EXPECT_EQ(session_->getPendingWriteSize(), script_.pendingWrites.front().second.size());

    // Each completion resumes egress and starts the next write at once.
    completeWrite();
    EXPECT_EQ(script_.pendingWrites.size(), 1u);
    completeWrite();
    EXPECT_EQ(script_.pendingWrites.size(), 1u);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "lastByteFlushed"), 0);
    completeWrite();
    EXPECT_TRUE(script_.pendingWrites.empty());
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "lastByteFlushed"), 1) << "fires when the last byte is written";
    EXPECT_EQ(script_.written.size(), script_.written.find("\r\n\r\n") + 4 + 10000);
    EXPECT_EQ(session_->getBytesWritten(), script_.written.size());

    log_.clear();
    deliver("HTTP/1.1 204 No Content\r\n\r\n");
    base_.loop();
    EXPECT_EQ(log_, (Log { "headers 204", "eom", "detach" }));
    session_->drain();
    EXPECT_TRUE(script_.destroyed);
    EXPECT_EQ(script_.events, (Log { "shutdownWriteNow", "closeNow" }));
}

TEST_F(HTTPSessionTest, FailedWriteResetsAndFailsTransactions)
{
    postRequest(100);
    base_.loop();
    ASSERT_EQ(script_.pendingWrites.size(), 1u);
    log_.clear();
    auto callback = script_.pendingWrites.front().first;
    script_.pendingWrites.pop_front();
    callback->writeError(0, TTransportException(apache::thrift::transport::TTransportException::INTERNAL_ERROR, "boom"));
    // Both directions end with the error, so the transaction ends too.
    EXPECT_EQ(log_, (Log { "error 2 Write", "detach" }));
    EXPECT_EQ(script_.events, (Log { "closeWithReset", "closeNow" }));
    EXPECT_TRUE(script_.destroyed);
}

TEST_F(HTTPSessionTest, DrainWhileWritePendingClosesAfterWriteAndTransaction)
{
    postRequest(10);
    session_->drain();
    base_.loop();
    completeWrite();
    deliver("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(log_, (Log { "paused", "firstByteFlushed", "lastByteFlushed", "resumed", "headers 200", "eom", "detach" }));
    EXPECT_TRUE(script_.destroyed);
}
