// An upstream session speaking SPDY/3.1 over a socket pair. The session's
// loop runs on its own thread; the test plays the server on the other end
// of the pair with frames written by hand, and reads the session's frames
// back through a server-side codec.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>
#include <ti/quintar/lib/http/session/ConnectionManager.h>
#include <ti/quintar/lib/http/session/HTTPUpstreamSession.h>

#include "Tests/LoopTestSupport.h"
#include "Tests/SPDYTestSupport.h"

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/async/TAsyncSocket.h>
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace halvora::quintar;
using namespace spdy_test;
using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncTimeoutSet;

namespace {

using Log = std::vector<std::string>;
using namespace std::chrono_literals;

// Records every event with the transaction's stream id in front.
class StreamHandler : public HTTPTransactionHandler {
public:
    explicit StreamHandler(Log& log)
        : log_(log)
    {
    }
    void setTransaction(HTTPTransaction* t) noexcept override
    {
        txn = t;
        id = t->getID();
    }
    void detachTransaction() noexcept override
    {
        add("detach");
        txn = nullptr;
    }
    void onHeaders(std::unique_ptr<HTTPMessage> msg) noexcept override
    {
        add("headers " + std::to_string(msg->getStatusCode()));
        if (pauseOnHeaders)
            txn->pauseIngress();
        if (afterHeaders)
            afterHeaders();
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept override
    {
        const std::string data = toString(chain.get());
        bodyBytes += data.size();
        if (logBodies)
            add("body " + data);
    }
    void onChunkHeader(size_t) noexcept override {}
    void onChunkComplete() noexcept override {}
    void onTrailers(std::unique_ptr<HTTPHeaders>) noexcept override {}
    void onEOM() noexcept override { add("eom"); }
    void onUpgrade(UpgradeProtocol) noexcept override {}
    void onError(const HTTPException& error) noexcept override
    {
        add("error " + std::to_string(error.getDirection()) + " " + quintarErrorName(error.getQuintarError()));
    }
    void onEgressPaused() noexcept override {}
    void onEgressResumed() noexcept override {}
    void onPushedTransaction(HTTPTransaction*) noexcept override {}

    HTTPTransaction* txn = nullptr;
    HTTPCodec::StreamID id = 0;
    bool pauseOnHeaders = false;
    std::function<void()> afterHeaders;
    bool logBodies = true;
    size_t bodyBytes = 0;

private:
    void add(const std::string& what) { log_.push_back(std::to_string(id) + " " + what); }
    Log& log_;
};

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
    void bytesWritten(const HTTPSession&, uint32_t) override {}
    void requestBegun(const HTTPSession&) override {}
    void requestEnded(const HTTPSession&, uint32_t) override {}
    void connectionActivated(const HTTPSession&) override {}
    void connectionDeactivated(const HTTPSession&) override {}
    void sessionDestroyed(const HTTPSession&) override { log_.push_back("info:destroyed"); }
    void ingressMessage(const HTTPSession&, const HTTPMessage&) override {}
    void ingressLimitExceeded(const HTTPSession&) override { log_.push_back("info:ingressLimitExceeded"); }
    void ingressPaused(const HTTPSession&) override { log_.push_back("info:ingressPaused"); }
    void transactionDetached(const HTTPSession&) override {}
    void pingReplySent(int64_t latency) override { log_.push_back(latency >= 0 ? "info:pingReplySent" : "bad"); }
    void outgoingStreamsFull(const HTTPSession&) override {}
    void outgoingStreamsNotFull(const HTTPSession&) override {}

private:
    Log& log_;
};

// Lets the tests see the acknowledgement events in flight.
class TestSession : public HTTPUpstreamSession {
public:
    using HTTPUpstreamSession::HTTPUpstreamSession;
    size_t ackEventsInFlight() const { return ackEvents_.size(); }
};

HTTPMessage getRequest(const std::string& url = "/index")
{
    HTTPMessage msg;
    msg.setMethod("GET");
    msg.setURL(url);
    msg.setHTTPVersion(1, 1);
    msg.getHeaders().add("Host", "example.test");
    return msg;
}

std::unique_ptr<mossbank::IOBuf> bytes(size_t n, char c) { return toIOBuf(std::string(n, c)); }

// Joins frames made in order (header blocks share one compression stream).
std::string cat(std::initializer_list<std::string> frames)
{
    std::string out;
    for (const auto& f : frames)
        out += f;
    return out;
}

std::string goawayFrame(uint32_t lastGood) { return controlFrame(3, 7, 0, be32(lastGood) + be32(0)); }
std::string windowUpdateFrame(uint32_t stream, uint32_t delta)
{
    return controlFrame(3, 9, 0, be32(stream) + be32(delta));
}

// One connection: the session with its loop thread, and the peer.
class Harness {
public:
    explicit Harness(uint32_t ingressBufferLimit = 65536)
        : savedIngressLimit_(HTTPSession::kIngressBufferLimit)
    {
        HTTPSession::kIngressBufferLimit = ingressBufferLimit;
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peerFd_ = fds[1];
        fcntl(peerFd_, F_SETFL, O_NONBLOCK);
        timeouts_.reset(new TAsyncTimeoutSet(&base_, 5000ms));
        HTTPSession::TransportPtr sock(new TAsyncSocket(&base_, fds[0]));
        apache::thrift::transport::TSocketAddress addr;
        addr.setFromIpPort("127.0.0.1", 443);
        session = new TestSession(timeouts_.get(), std::move(sock), addr, addr,
            std::make_unique<SPDYCodec>(TransportDirection::UPSTREAM, SPDY3_1), TransportInfo(), &info_);
        peerCodec_.setCallback(&peer);
        loopThread_ = std::thread([this] { base_.loop(); });
    }

    ~Harness()
    {
        inLoop([this] {
            if (!destroyed())
                session->dropConnection();
            keepAlive_.release();
        });
        loopThread_.join();
        close(peerFd_);
        HTTPSession::kIngressBufferLimit = savedIngressLimit_;
    }

    // Runs `fn` on the loop thread and waits for it.
    template <class F>
    auto inLoop(F fn) -> decltype(fn())
    {
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        base_.runInEventBaseThread([&task] { task(); });
        return result.get();
    }

    Log log() { return inLoop([this] { return log_; }); }
    void clearLog()
    {
        inLoop([this] { log_.clear(); });
    }
    bool destroyed() const { return std::find(log_.begin(), log_.end(), "info:destroyed") != log_.end(); }
    bool logHas(const std::string& entry)
    {
        return inLoop([&] { return std::find(log_.begin(), log_.end(), entry) != log_.end(); });
    }
    bool waitForLog(const std::string& entry, std::chrono::milliseconds limit = 3000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!logHas(entry)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Handlers outlive the session.
    StreamHandler* handler()
    {
        handlers_.push_back(std::make_unique<StreamHandler>(log_));
        return handlers_.back().get();
    }

    HTTPTransaction* openGet(StreamHandler& handler)
    {
        return inLoop([&] {
            HTTPTransaction* txn = session->newTransaction(&handler);
            if (txn != nullptr) {
                txn->sendHeaders(getRequest());
                txn->sendEOM();
            }
            return txn;
        });
    }

    void peerWrite(const std::string& data)
    {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = write(peerFd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else {
                pollfd p { peerFd_, POLLOUT, 0 };
                ASSERT_GE(poll(&p, 1, 1000), 0);
            }
        }
    }

    void peerShutdownWrite() { shutdown(peerFd_, SHUT_WR); }

    // Reads and decodes what the session writes until `until` holds or
    // `limit` has passed; returns whether it held.
    bool peerReadUntil(const std::function<bool()>& until, std::chrono::milliseconds limit = 3000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!until()) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || peerEOF)
                return false;
            pollfd p { peerFd_, POLLIN, 0 };
            if (poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buf[16384];
            ssize_t n = read(peerFd_, buf, sizeof(buf));
            if (n == 0)
                peerEOF = true;
            if (n > 0)
                peerFeeder_.feed(std::string(buf, size_t(n)));
        }
        return true;
    }
    bool peerSaw(const std::string& event, std::chrono::milliseconds limit = 3000ms)
    {
        return peerReadUntil([&] { return seen(event); }, limit);
    }
    bool seen(const std::string& event) const
    {
        return std::find(peer.events.begin(), peer.events.end(), event) != peer.events.end();
    }
    size_t position(const std::string& event) const
    {
        return size_t(std::find(peer.events.begin(), peer.events.end(), event) - peer.events.begin());
    }

    std::string reply(uint32_t stream, const Pairs& extra = {}, uint8_t flags = 0)
    {
        Pairs headers { { ":status", "200 OK" }, { ":version", "HTTP/1.1" } };
        headers.insert(headers.end(), extra.begin(), extra.end());
        return synReplyFrame(3, stream, flags, peerCompressor_.compress(nameValueBlock(3, headers)));
    }

    // A ping of the peer's own (the peer's codec ignores replies to pings
    // it did not send); `pong` is the event its reply will be.
    std::string ping(std::string& pong)
    {
        mossbank::IOBufQueue queue;
        peerCodec_.generatePingRequest(queue);
        const std::string frame = drain(queue);
        uint32_t id = 0;
        for (size_t i = 8; i < 12; ++i)
            id = id << 8 | uint8_t(frame.at(i));
        pong = "pong " + std::to_string(id);
        return frame;
    }

    mossbank::EventBase& base() { return base_; }

    TestSession* session = nullptr;
    RecordingCallback peer;
    bool peerEOF = false;

private:
    uint32_t savedIngressLimit_;
    mossbank::EventBase base_;
    torvane_test::Watchdog watchdog_ { &base_ };
    torvane_test::KeepAlive keepAlive_ { &base_ };
    TAsyncTimeoutSet::UniquePtr timeouts_;
    Log log_;
    RecordingInfo info_ { log_ };
    std::vector<std::unique_ptr<StreamHandler>> handlers_;
    std::thread loopThread_;
    int peerFd_ = -1;
    SPDYCodec peerCodec_ { TransportDirection::DOWNSTREAM, SPDY3_1 };
    Feeder peerFeeder_ { peerCodec_ };
    PeerCompressor peerCompressor_ { 3 };
};

} // namespace

TEST(SPDYSession, ConcurrentTransactionsAreMultiplexedWithInterleavedData)
{
    Harness h;
    auto a = h.handler(), b = h.handler(), c = h.handler();
    ASSERT_NE(h.openGet(*a), nullptr);
    // The second request's body is sent in two pieces around the third
    // request.
    h.inLoop([&] {
        HTTPTransaction* txn = h.session->newTransaction(b);
        HTTPMessage post = getRequest("/upload");
        post.setMethod("POST");
        txn->sendHeaders(post);
        txn->sendBody(toIOBuf("first,"));
    });
    ASSERT_NE(h.openGet(*c), nullptr);
    h.inLoop([&] {
        b->txn->sendBody(toIOBuf("second"));
        b->txn->sendEOM();
    });
    ASSERT_TRUE(h.peerSaw("eom 1")) << h.peer.joined();
    ASSERT_TRUE(h.peerSaw("eom 3")) << h.peer.joined();
    ASSERT_TRUE(h.peerSaw("eom 5")) << h.peer.joined();
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 3u);
    EXPECT_EQ(c->id, 5u);
    EXPECT_EQ(h.peer.bodies[3], "first,second");
    EXPECT_EQ(h.peer.messages[3]->getMethodString(), "POST");
    EXPECT_EQ(h.peer.messages[5]->getURL(), "/index");

    h.peerWrite(cat({ h.reply(5), h.reply(1), dataFrame(1, 0, "aa"), dataFrame(5, 0, "bb"), h.reply(3),
        dataFrame(3, 1, "cc"), dataFrame(1, 1, "dd"), dataFrame(5, 1, "ee") }));
    ASSERT_TRUE(h.waitForLog("5 detach"));
    EXPECT_EQ(h.log(),
        (Log { "5 headers 200", "1 headers 200", "1 body aa", "5 body bb", "3 headers 200", "3 body cc", "3 eom",
            "3 detach", "1 body dd", "1 eom", "1 detach", "5 body ee", "5 eom", "5 detach" }));
    // An idle SPDY session stays open for more transactions.
    EXPECT_EQ(h.inLoop([&] { return h.session->getNumTransactions(); }), 0u);
    auto d = h.handler();
    ASSERT_NE(h.openGet(*d), nullptr);
    EXPECT_EQ(d->id, 7u);
    EXPECT_TRUE(h.peerSaw("eom 7"));
}

TEST(SPDYSession, PingRepliesGoOutAheadOfQueuedEgress)
{
    Harness h;
    auto a = h.handler();
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 1"));
    // The response's headers make the handler abort its stream: the abort
    // is encoded before the two pings that follow in the same read, and the
    // replies are written ahead of it.
    a->afterHeaders = [&] { a->txn->sendAbort(); };
    std::string pong1, pong2;
    h.peerWrite(cat({ h.reply(1), h.ping(pong1), h.ping(pong2) }));
    ASSERT_TRUE(h.peerSaw("abort 1")) << h.peer.joined();
    ASSERT_TRUE(h.seen(pong1)) << h.peer.joined();
    ASSERT_TRUE(h.seen(pong2)) << h.peer.joined();
    EXPECT_LT(h.position(pong1), h.position("abort 1")) << h.peer.joined();
    EXPECT_LT(h.position(pong2), h.position("abort 1")) << h.peer.joined();
    ASSERT_TRUE(h.waitForLog("1 detach"));
    // Each reply is reported once written.
    const Log log = h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "info:pingReplySent"), 2) << ::testing::PrintToString(log);

    // Pings on an idle session are answered one by one, in order.
    std::string pong3, pong4;
    h.peerWrite(h.ping(pong3));
    ASSERT_TRUE(h.peerSaw(pong3));
    h.peerWrite(h.ping(pong4));
    ASSERT_TRUE(h.peerSaw(pong4));
    EXPECT_LT(h.position(pong3), h.position(pong4));
}

TEST(SPDYSession, SessionAndStreamWindowsHoldBodyBytes)
{
    Harness h;
    auto a = h.handler();
    a->logBodies = false;
    const size_t bodySize = 70000;
    h.inLoop([&] {
        HTTPTransaction* txn = h.session->newTransaction(a);
        HTTPMessage post = getRequest("/upload");
        post.setMethod("POST");
        txn->sendHeaders(post);
        txn->sendBody(bytes(bodySize, 'u'));
        txn->sendEOM();
    });
    // The stream's and the session's windows are both 65536 bytes.
    auto received = [&] { return h.peer.bodies[1].size(); };
    EXPECT_FALSE(h.peerReadUntil([&] { return received() > 65536; }, 300ms));
    EXPECT_EQ(received(), 65536u);
    EXPECT_FALSE(h.seen("eom 1"));

    // Control frames are not held by the windows.
    std::string pong;
    h.peerWrite(h.ping(pong));
    ASSERT_TRUE(h.peerSaw(pong));

    // More room on the stream alone does not pass the session window.
    h.peerWrite(windowUpdateFrame(1, 10000));
    EXPECT_FALSE(h.peerReadUntil([&] { return received() > 65536; }, 300ms));
    EXPECT_EQ(received(), 65536u);

    // The session window opening releases the rest.
    h.peerWrite(windowUpdateFrame(0, 10000));
    ASSERT_TRUE(h.peerSaw("eom 1")) << received();
    EXPECT_EQ(received(), bodySize);

    // Ingress: the body the handler consumes is given back to the peer, on
    // the session once more than half of its window is used.
    h.peerWrite(h.reply(1));
    for (int i = 0; i < 5; ++i)
        h.peerWrite(dataFrame(1, i == 4 ? 1 : 0, std::string(8000, 'd')));
    ASSERT_TRUE(h.waitForLog("1 eom"));
    auto credit = [&](const std::string& prefix) {
        uint64_t sum = 0;
        for (const auto& e : h.peer.events)
            if (e.rfind(prefix, 0) == 0)
                sum += std::stoull(e.substr(prefix.size()));
        return sum;
    };
    h.peerReadUntil([&] { return credit("window 0 ") > 0; });
    EXPECT_EQ(a->bodyBytes, 40000u);
    EXPECT_GT(credit("window 0 "), 32768u) << h.peer.joined();
    EXPECT_LE(credit("window 0 "), 40000u) << h.peer.joined();
    EXPECT_EQ(credit("window 1 "), 40000u) << h.peer.joined();
}

TEST(SPDYSession, GoawayEndsStreamsAboveTheLastGoodOne)
{
    Harness h;
    std::vector<StreamHandler*> handlers;
    for (int i = 0; i < 5; ++i) {
        handlers.push_back(h.handler());
        ASSERT_NE(h.openGet(*handlers.back()), nullptr);
    }
    ASSERT_TRUE(h.peerSaw("eom 9"));
    h.peerWrite(goawayFrame(5));
    ASSERT_TRUE(h.waitForLog("9 detach"));
    EXPECT_EQ(h.log(),
        (Log { "7 error 2 StreamUnacknowledged", "7 detach", "9 error 2 StreamUnacknowledged", "9 detach" }));
    auto late = h.handler();
    EXPECT_EQ(h.inLoop([&] { return h.session->newTransaction(late); }), nullptr)
        << "the session is draining";

    // The streams the peer accepted still finish; then the session closes.
    h.clearLog();
    h.peerWrite(
        cat({ h.reply(3), h.reply(1), dataFrame(3, 1, "three"), dataFrame(1, 1, "one"), h.reply(5, {}, 1) }));
    ASSERT_TRUE(h.waitForLog("info:destroyed"));
    EXPECT_EQ(h.log(),
        (Log { "3 headers 200", "1 headers 200", "3 body three", "3 eom", "3 detach", "1 body one", "1 eom",
            "1 detach", "5 headers 200", "5 eom", "5 detach", "info:destroyed" }));
    h.peerReadUntil([&] { return h.peerEOF; });
    EXPECT_TRUE(h.peerEOF);
    EXPECT_TRUE(h.seen("goaway 0")) << h.peer.joined();
}

TEST(SPDYSession, GoawayDropsTheQueuedBodyOfAnUnacknowledgedStream)
{
    Harness h;
    auto a = h.handler(), b = h.handler();
    a->logBodies = false;
    // Stream 1 fills the session window; stream 3's body waits behind it.
    h.inLoop([&] {
        for (StreamHandler* handler : { a, b }) {
            HTTPTransaction* txn = h.session->newTransaction(handler);
            HTTPMessage post = getRequest("/upload");
            post.setMethod("POST");
            txn->sendHeaders(post);
            txn->sendBody(bytes(40000, 'u'));
            txn->sendEOM();
        }
    });
    EXPECT_FALSE(h.peerReadUntil([&] { return h.peer.bodies[1].size() + h.peer.bodies[3].size() > 65536; }, 300ms));
    EXPECT_FALSE(h.seen("eom 3"));
    h.peerWrite(goawayFrame(1));
    ASSERT_TRUE(h.waitForLog("3 detach"));
    EXPECT_EQ(h.log(), (Log { "3 error 2 StreamUnacknowledged", "3 detach" }));
    // Window credit now goes to stream 1 alone.
    const size_t stream3 = h.peer.bodies[3].size();
    h.peerWrite(windowUpdateFrame(0, 65536) + windowUpdateFrame(1, 65536));
    ASSERT_TRUE(h.peerSaw("eom 1")) << h.peer.joined();
    EXPECT_EQ(h.peer.bodies[1].size(), 40000u);
    EXPECT_FALSE(h.seen("eom 3"));
    EXPECT_EQ(h.peer.bodies[3].size(), stream3);
    h.peerWrite(h.reply(1, {}, 1));
    ASSERT_TRUE(h.waitForLog("info:destroyed"));
}

TEST(SPDYSession, PeerCloseEndsEveryOpenStream)
{
    Harness h;
    auto a = h.handler(), b = h.handler();
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_NE(h.openGet(*b), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 3"));
    h.peerWrite(h.reply(3));
    h.peerShutdownWrite();
    ASSERT_TRUE(h.waitForLog("info:destroyed"));
    EXPECT_EQ(h.log(),
        (Log { "3 headers 200", "1 error 0 EOF", "1 detach", "3 error 0 EOF", "3 detach", "info:destroyed" }));
}

TEST(SPDYSession, IngressBufferLimitPausesReading)
{
    Harness h(1000);
    auto a = h.handler();
    a->pauseOnHeaders = true;
    a->logBodies = false;
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 1"));
    h.peerWrite(h.reply(1) + dataFrame(1, 0, std::string(600, 'x')) + dataFrame(1, 0, std::string(600, 'y')));
    ASSERT_TRUE(h.waitForLog("info:ingressPaused"));
    EXPECT_EQ(h.log(), (Log { "1 headers 200", "info:ingressLimitExceeded", "info:ingressPaused" }));
    EXPECT_TRUE(h.inLoop([&] { return h.session->isReadingPaused(); }));
    EXPECT_EQ(h.inLoop([&] { return h.session->getPendingReadSize(); }), 1200u);

    // Nothing more is read while the buffered body is above the limit.
    std::string pong;
    h.peerWrite(h.ping(pong) + dataFrame(1, 1, "z"));
    EXPECT_FALSE(h.peerSaw(pong, 300ms));

    h.inLoop([&] { a->txn->resumeIngress(); });
    ASSERT_TRUE(h.peerSaw(pong));
    ASSERT_TRUE(h.waitForLog("1 eom"));
    EXPECT_EQ(a->bodyBytes, 1201u);
    EXPECT_FALSE(h.inLoop([&] { return h.session->isReadingPaused(); }));
    EXPECT_EQ(h.inLoop([&] { return h.session->getPendingReadSize(); }), 0u);
}

TEST(SPDYSession, AbortingAStreamThatHoldsBufferedBodyResumesReading)
{
    Harness h(1000);
    auto a = h.handler(), b = h.handler();
    a->pauseOnHeaders = true;
    a->logBodies = false;
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_NE(h.openGet(*b), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 3"));
    h.peerWrite(cat({ h.reply(1), dataFrame(1, 0, std::string(1200, 'x')), h.reply(3), dataFrame(3, 1, "ok") }));
    ASSERT_TRUE(h.waitForLog("info:ingressPaused"));
    // The bytes the aborted stream never delivered no longer count.
    h.inLoop([&] { a->txn->sendAbort(); });
    ASSERT_TRUE(h.peerSaw("abort 1"));
    ASSERT_TRUE(h.waitForLog("3 detach"));
    ASSERT_TRUE(h.waitForLog("1 detach"));
    Log log = h.log();
    log.erase(std::find(log.begin(), log.end(), "1 detach"));
    EXPECT_EQ(log, (Log { "1 headers 200", "info:ingressLimitExceeded", "info:ingressPaused", "3 headers 200",
                       "3 body ok", "3 eom", "3 detach" }));
    EXPECT_EQ(h.inLoop([&] { return h.session->getPendingReadSize(); }), 0u);
    EXPECT_FALSE(h.inLoop([&] { return h.session->isReadingPaused(); }));
}

TEST(SPDYSession, BodyWithinTheLimitKeepsReadingWhileEveryStreamIsPaused)
{
    Harness h;
    auto a = h.handler(), b = h.handler();
    a->pauseOnHeaders = true;
    b->pauseOnHeaders = true;
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_NE(h.openGet(*b), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 3"));
    // Both streams are paused but hold little: the session reads on.
    std::string pong;
    h.peerWrite(cat({ h.reply(1), dataFrame(1, 1, "one"), h.reply(3), dataFrame(3, 1, "three"), h.ping(pong) }));
    ASSERT_TRUE(h.peerSaw(pong));
    ASSERT_TRUE(h.waitForLog("info:pingReplySent"));
    EXPECT_EQ(h.log(), (Log { "1 headers 200", "3 headers 200", "info:pingReplySent" }));
    EXPECT_FALSE(h.inLoop([&] { return h.session->isReadingPaused(); }));
    EXPECT_EQ(h.inLoop([&] { return h.session->getPendingReadSize(); }), 8u);
    h.inLoop([&] {
        b->txn->resumeIngress();
        a->txn->resumeIngress();
    });
    ASSERT_TRUE(h.waitForLog("1 detach"));
    EXPECT_EQ(h.log(),
        (Log { "1 headers 200", "3 headers 200", "info:pingReplySent", "3 body three", "3 eom", "3 detach",
            "1 body one", "1 eom", "1 detach" }));
}

TEST(SPDYSession, IdleTimeout)
{
    struct Case {
        const char* name;
        bool drained;
        bool transactionOpen;
        Log expected;
    };
    const Case cases[] = {
        { "an idle session closes cleanly", false, false, { "info:destroyed" } },
        { "a session awaiting a response stays", false, true, {} },
        { "a drained session with an open transaction is dropped", true, true,
            { "1 error 2 Dropped", "1 detach", "info:destroyed" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAsyncTimeoutSet::UniquePtr idleTimeouts;
        std::unique_ptr<ConnectionManager> manager;
        Harness h;
        h.inLoop([&] {
            idleTimeouts.reset(new TAsyncTimeoutSet(&h.base(), 50ms));
            manager = std::make_unique<ConnectionManager>(idleTimeouts.get(), nullptr);
        });
        auto a = h.handler();
        ASSERT_NE(h.openGet(*a), nullptr);
        ASSERT_TRUE(h.peerSaw("eom 1"));
        h.inLoop([&] { manager->addConnection(h.session); });
        if (!c.transactionOpen) {
            h.peerWrite(h.reply(1, {}, 1));
            ASSERT_TRUE(h.waitForLog("1 detach"));
            h.clearLog();
        }
        if (c.drained)
            h.inLoop([&] { h.session->drain(); });
        if (c.expected.empty()) {
            // Several idle intervals pass.
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(h.log(), c.expected);
            EXPECT_FALSE(h.peerReadUntil([&] { return h.peerEOF; }, 10ms));
            continue;
        }
        ASSERT_TRUE(h.waitForLog("info:destroyed"));
        EXPECT_EQ(h.log(), c.expected);
        h.peerReadUntil([&] { return h.peerEOF; });
        EXPECT_TRUE(h.peerEOF);
        EXPECT_TRUE(h.seen("goaway 0")) << h.peer.joined();
        EXPECT_EQ(manager->getNumConnections(), 0u);
    }
}

TEST(SPDYSession, NotifyPendingShutdownAnnouncesTheEnd)
{
    struct Case {
        const char* agent;
        bool chrome;
    };
    const Case cases[] = {
        { "Mozilla/5.0 Chrome/27.0.1453.110 Safari/537.36", true },
        { "Chrome/19.1", true },
        { "Chrome/28.0.1500.52", false },
        { "Chrome/9.0.597", false },
        { "Chrome/1", false },
        { "curl/7.88", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        Harness h;
        auto a = h.handler(), b = h.handler();
        ASSERT_NE(h.openGet(*a), nullptr);
        ASSERT_NE(h.openGet(*b), nullptr);
        ASSERT_TRUE(h.peerSaw("eom 3"));
        h.peerWrite(h.reply(1, { { "user-agent", c.agent } }, 1));
        ASSERT_TRUE(h.waitForLog("1 detach"));
        EXPECT_EQ(h.inLoop([&] { return h.session->isChromeWorkaround(); }), c.chrome);

        h.inLoop([&] { h.session->notifyPendingShutdown(); });
        ASSERT_TRUE(h.peerSaw(c.chrome ? "maxstreams 0" : "goaway 0")) << h.peer.joined();
        EXPECT_EQ(h.seen("goaway 0"), !c.chrome) << h.peer.joined();
        EXPECT_FALSE(h.inLoop([&] { return h.session->isDrainRequested(); }));

        // The open stream still finishes. After a GOAWAY the session can
        // carry nothing more and closes with it; settings leave it open.
        h.peerWrite(h.reply(3, {}, 1));
        ASSERT_TRUE(h.waitForLog("3 detach"));
        Log expected { "1 headers 200", "1 eom", "1 detach", "3 headers 200", "3 eom", "3 detach" };
        if (!c.chrome)
            expected.push_back("info:destroyed");
        else
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(h.log(), expected);
    }
}

TEST(SPDYSession, ChromeWorkaroundKeepsTheSessionOpenUntilItDrains)
{
    Harness h;
    auto a = h.handler(), b = h.handler();
    ASSERT_NE(h.openGet(*a), nullptr);
    ASSERT_TRUE(h.peerSaw("eom 1"));
    h.peerWrite(h.reply(1, { { "user-agent", "Chrome/27.0.1453" } }));
    ASSERT_TRUE(h.waitForLog("1 headers 200"));
    ASSERT_TRUE(h.inLoop([&] { return h.session->isChromeWorkaround(); }));
    ASSERT_NE(h.openGet(*b), nullptr);
    h.inLoop([&] { h.session->notifyPendingShutdown(); });
    ASSERT_TRUE(h.peerSaw("maxstreams 0")) << h.peer.joined();
    EXPECT_FALSE(h.seen("goaway 0"));
    // A later transaction's agent is not looked at.
    h.peerWrite(dataFrame(1, 1, "x") + h.reply(3, { { "user-agent", "curl/7.88" } }, 1));
    ASSERT_TRUE(h.waitForLog("3 detach"));
    EXPECT_TRUE(h.inLoop([&] { return h.session->isChromeWorkaround(); }));
    EXPECT_FALSE(h.peerSaw("goaway 0", 100ms)) << h.peer.joined();
    h.inLoop([&] { h.session->drain(); });
    ASSERT_TRUE(h.peerSaw("goaway 0")) << h.peer.joined();
    ASSERT_TRUE(h.waitForLog("info:destroyed"));
}

TEST(SPDYSession, AckTrackingFollowsTheLastByteOfEachMessage)
{
    struct Case {
        uint32_t maxAckEvents;
        size_t tracked;
        bool drainWhileTracking;
    };
    for (const Case& c : { Case { 1, 1, false }, Case { 2, 2, false }, Case { 2, 2, true } }) {
        SCOPED_TRACE(::testing::Message() << c.maxAckEvents << (c.drainWhileTracking ? " drained" : ""));
        HTTPSession::AckTrackingConfig config;
        config.maxAckEvents = c.maxAckEvents;
        TAsyncTimeoutSet::UniquePtr ackTimeouts;
        Harness h;
        auto a = h.handler(), b = h.handler();
        h.inLoop([&] {
            ackTimeouts.reset(new TAsyncTimeoutSet(&h.base(), 200ms));
            h.session->setAckTracking(&config, ackTimeouts.get());
            for (StreamHandler* handler : { a, b }) {
                HTTPTransaction* txn = h.session->newTransaction(handler);
                txn->sendHeaders(getRequest());
                txn->sendEOM();
            }
        });
        ASSERT_TRUE(h.peerSaw("eom 3"));
        EXPECT_EQ(h.inLoop([&] { return h.session->ackEventsInFlight(); }), c.tracked);
        EXPECT_TRUE(h.inLoop([&] { return h.session->getPendingByteEvents().empty(); }));
        if (c.drainWhileTracking) {
            // The session ends cleanly with acknowledgements outstanding.
            h.peerWrite(cat({ h.reply(1, {}, 1), h.reply(3, {}, 1) }));
            h.inLoop([&] { h.session->drain(); });
            ASSERT_TRUE(h.waitForLog("info:destroyed"));
            EXPECT_EQ(h.log(), (Log { "1 headers 200", "1 eom", "3 headers 200", "3 eom", "1 detach", "3 detach",
                                   "info:destroyed" }));
            continue;
        }
        // Unacknowledged bytes are given up when their timeout fires.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (h.inLoop([&] { return h.session->ackEventsInFlight(); }) != 0
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(h.inLoop([&] { return h.session->ackEventsInFlight(); }), 0u);
        h.peerWrite(cat({ h.reply(1, {}, 1), h.reply(3, {}, 1) }));
        ASSERT_TRUE(h.waitForLog("3 detach"));
    }
}
