#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>
#include <ti/quintar/lib/http/session/HTTPUpstreamSession.h>

#include "Tests/LoopTestSupport.h"

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/async/TAsyncSocket.h>
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace halvora::quintar;
using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncTimeoutSet;

namespace {

using Log = std::vector<std::string>;

class RecordingHandler : public HTTPTransactionHandler {
public:
    explicit RecordingHandler(Log& log)
        : log_(log)
    {
    }
    void setTransaction(HTTPTransaction* t) noexcept override { txn = t; }
    void detachTransaction() noexcept override
    {
        log_.push_back("detach");
        txn = nullptr;
    }
    void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept override
    {
        log_.push_back("headers " + std::to_string(msg->getStatusCode()));
        if (afterHeaders)
            afterHeaders();
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept override
    {
        auto copy = chain->clone();
        auto data = copy->coalesce();
        log_.push_back("body " + std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    void onChunkHeader(size_t) noexcept override {}
    void onChunkComplete() noexcept override {}
    void onTrailers(std::unique_ptr<HTTPHeaders>) noexcept override {}
    void onEOM() noexcept override { log_.push_back("eom"); }
    void onUpgrade(UpgradeProtocol) noexcept override {}
    void onError(const HTTPException& error) noexcept override
    {
        log_.push_back("error " + std::to_string(error.getDirection()) + " " + quintarErrorName(error.getQuintarError()));
        if (abortOnError && txn != nullptr)
            txn->sendAbort();
    }
    void onEgressPaused() noexcept override {}
    void onEgressResumed() noexcept override {}
    void onPushedTransaction(HTTPTransaction*) noexcept override {}

    HTTPTransaction* txn = nullptr;
    bool abortOnError = true;
    std::function<void()> afterHeaders;

private:
    Log& log_;
};

// Only the events the tests look at are recorded.
class RecordingInfo : public HTTPSession::InfoCallback {
public:
    explicit RecordingInfo(Log& log)
        : log_(log)
    {
    }
    void sessionCreated(HTTPSession*) override {}
    void ingressError(const HTTPSession&, QuintarError e) override
    {
        log_.push_back(std::string("info:ingressError ") + quintarErrorName(e));
    }
    void bytesRead(const HTTPSession&, uint32_t) override {}
    void bytesWritten(const HTTPSession&, uint32_t bytes) override { written += bytes; }
    void requestBegun(const HTTPSession&) override {}
    void requestEnded(const HTTPSession&, uint32_t) override {}
    void connectionActivated(const HTTPSession&) override {}
    void connectionDeactivated(const HTTPSession&) override {}
    void sessionDestroyed(const HTTPSession&) override { log_.push_back("info:destroyed"); }
    void ingressMessage(const HTTPSession&, const HTTPMessage&) override {}
    void ingressLimitExceeded(const HTTPSession&) override {}
    void ingressPaused(const HTTPSession&) override {}
    void transactionDetached(const HTTPSession&) override {}
    void pingReplySent(int64_t) override {}
    void outgoingStreamsFull(const HTTPSession&) override {}
    void outgoingStreamsNotFull(const HTTPSession&) override {}
    uint64_t written = 0;

private:
    Log& log_;
};

class ByteRecorder : public HTTPTransaction::TransportCallback {
public:
    explicit ByteRecorder(Log& log)
        : log_(log)
    {
    }
    void firstHeaderByteFlushed() noexcept override { log_.push_back("cb:firstHeaderByte"); }
    void firstByteFlushed() noexcept override { log_.push_back("cb:firstByte"); }
    void lastByteFlushed() noexcept override { log_.push_back("cb:lastByte"); }
    void lastByteAcked(std::chrono::milliseconds) noexcept override {}
    void headerBytesGenerated(HTTPHeaderSize&) noexcept override {}
    void headerBytesReceived(const HTTPHeaderSize&) noexcept override {}
    void bodyBytesGenerated(uint32_t) noexcept override {}
    void bodyBytesReceived(uint32_t) noexcept override {}

private:
    Log& log_;
};

HTTPMessage getRequest()
{
    HTTPMessage msg;
    msg.setMethod("GET");
    msg.setURL("/index");
    msg.setHTTPVersion(1, 1);
    msg.getHeaders().add("Host", "example.test");
    return msg;
}

// A session over one end of a socket pair; the test plays the server on
// the other end.
class UpstreamSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peerFd_ = fds[1];
        fcntl(peerFd_, F_SETFL, O_NONBLOCK);
        timeouts_.reset(new TAsyncTimeoutSet(&base_, std::chrono::milliseconds(500)));
        HTTPSession::TransportPtr sock(new TAsyncSocket(&base_, fds[0]));
        apache::thrift::transport::TSocketAddress addr;
        addr.setFromIpPort("127.0.0.1", 80);
        session_ = new HTTPUpstreamSession(timeouts_.get(), std::move(sock), addr, addr,
            std::make_unique<HTTP1xCodec>(TransportDirection::UPSTREAM), TransportInfo(), &info_);
    }
    void TearDown() override
    {
        if (peerFd_ >= 0)
            close(peerFd_);
    }

    void peerWrite(const std::string& data) { ASSERT_EQ(write(peerFd_, data.data(), data.size()), ssize_t(data.size())); }
    std::string peerRead()
    {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(peerFd_, buf, sizeof(buf))) > 0)
            out.append(buf, size_t(n));
        return out;
    }
    bool destroyed() const { return std::find(log_.begin(), log_.end(), "info:destroyed") != log_.end(); }

    mossbank::EventBase base_;
    torvane_test::Watchdog watchdog_ { &base_ };
    TAsyncTimeoutSet::UniquePtr timeouts_;
    Log log_;
    RecordingInfo info_ { log_ };
    RecordingHandler handler_ { log_ };
    HTTPUpstreamSession* session_ = nullptr;
    int peerFd_ = -1;
};

} // namespace

TEST_F(UpstreamSessionTest, DrainedSessionClosesAfterItsOnlyTransaction)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    ASSERT_NE(txn, nullptr);
    EXPECT_EQ(txn->getSequenceNumber(), 0u);
    // HTTP/1.x allows one transaction at a time.
    RecordingHandler second(log_);
    EXPECT_EQ(session_->newTransaction(&second), nullptr);
    ByteRecorder bytes(log_);
    txn->setTransportCallback(&bytes);
    txn->sendHeaders(getRequest());
    txn->sendEOM();
    session_->drain();
    EXPECT_FALSE(destroyed()) << "a drained session waits for its open transaction";
    peerWrite("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    base_.loop();
    EXPECT_EQ(log_,
        (Log { "cb:firstByte", "cb:lastByte", "headers 200", "body hello", "eom", "detach", "info:destroyed" }));
    const std::string request = peerRead();
    EXPECT_EQ(request.rfind("GET /index HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(info_.written, request.size());
}

TEST_F(UpstreamSessionTest, PeerCloseBeforeTheResponseIsAnIngressError)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    txn->sendHeaders(getRequest());
    txn->sendEOM();
    session_->drain();
    shutdown(peerFd_, SHUT_WR);
    base_.loop();
    EXPECT_EQ(log_, (Log { "error 0 EOF", "detach", "info:destroyed" }));
}

TEST_F(UpstreamSessionTest, HandlerAbortingInsideACallbackEndsEverythingSafely)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    txn->sendHeaders(getRequest());
    txn->sendEOM();
    handler_.afterHeaders = [&] { handler_.txn->sendAbort(); };
    peerWrite("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    base_.loop();
    // The abort resets the connection: no body, no end of message.
    EXPECT_EQ(log_, (Log { "headers 200", "detach", "info:destroyed" }));
}

TEST_F(UpstreamSessionTest, DrainWithoutTransactionsDestroysAtOnce)
{
    session_->drain();
    EXPECT_TRUE(destroyed());
}

TEST_F(UpstreamSessionTest, ConnectionCloseResponseEndsTheSession)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    txn->sendHeaders(getRequest());
    txn->sendEOM();
    peerWrite("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
    base_.loop();
    EXPECT_EQ(log_, (Log { "headers 200", "body ok", "eom", "detach", "info:destroyed" }));
}

TEST_F(UpstreamSessionTest, TransactionTimeoutReachesTheHandler)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    txn->sendHeaders(getRequest());
    txn->sendEOM();
    session_->drain();
    base_.loop();
    EXPECT_EQ(log_, (Log { "error 0 Timeout", "detach", "info:destroyed" }));
}

TEST_F(UpstreamSessionTest, RefusedRequestFailsTheTransactionAndTheConnectionCarriesNothing)
{
    HTTPTransaction* txn = session_->newTransaction(&handler_);
    HTTPMessage request = getRequest();
    request.getHeaders().add("X-Value", "v\r\n\r\nGET /smuggled HTTP/1.1");
    // Reported from inside the call, which ends the transaction.
    txn->sendHeaders(request);
    EXPECT_EQ(log_, (Log { "error 2 MalformedInput", "detach" }));
    base_.loop();
    EXPECT_EQ(log_, (Log { "error 2 MalformedInput", "detach", "info:destroyed" }));
    char byte;
    EXPECT_EQ(read(peerFd_, &byte, 1), 0) << "closed without a byte";
}

TEST_F(UpstreamSessionTest, RequestRefusedFromSetTransactionEndsItSafely)
{
    class SendingHandler : public RecordingHandler {
    public:
        using RecordingHandler::RecordingHandler;
        void setTransaction(HTTPTransaction* t) noexcept override
        {
            RecordingHandler::setTransaction(t);
            HTTPMessage request = getRequest();
            request.setMethod("GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET");
            t->sendHeaders(request);
        }
    } sending(log_);
    EXPECT_EQ(session_->newTransaction(&sending), nullptr);
    base_.loop();
    EXPECT_EQ(log_, (Log { "error 2 MalformedInput", "detach", "info:destroyed" }));
    char byte;
    EXPECT_EQ(read(peerFd_, &byte, 1), 0) << "closed without a byte";
}
