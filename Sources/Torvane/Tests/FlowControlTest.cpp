#include <ti/quintar/lib/http/Window.h>
#include <ti/quintar/lib/http/codec/FlowControlFilter.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace halvora::quintar;
using ::testing::_;
using ::testing::Return;
using ::testing::StrictMock;

namespace {

constexpr uint32_t kMax = INT32_MAX;

std::unique_ptr<mossbank::IOBuf> bytes(size_t n)
{
    auto buf = mossbank::IOBuf::create(n);
    std::memset(buf->writableData(), 'b', n);
    buf->append(n);
    return buf;
}

class MockCodec : public HTTPCodec {
public:
    MOCK_METHOD(const std::string&, getCodecProtocolString, (), (const, override));
    MOCK_METHOD(TransportDirection, getTransportDirection, (), (const, override));
    MOCK_METHOD(StreamID, createStream, (), (override));
    MOCK_METHOD(void, setCallback, (Callback*), (override));
    MOCK_METHOD(bool, isBusy, (), (const, override));
    MOCK_METHOD(bool, hasPartialTransaction, (), (const, override));
    MOCK_METHOD(void, setParserPaused, (bool), (override));
    MOCK_METHOD(size_t, onIngress, (const mossbank::IOBuf&), (override));
    MOCK_METHOD(void, onIngressEOF, (), (override));
    MOCK_METHOD(bool, isReusable, (), (const, override));
    MOCK_METHOD(bool, closesOnEgressComplete, (), (const, override));
    MOCK_METHOD(bool, supportsParallelRequests, (), (const, override));
    MOCK_METHOD(void, generateHeader,
        (StreamID, mossbank::IOBufQueue&, const HTTPMessage&, StreamID, HTTPHeaderSize*), (override));
    size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf, std::unique_ptr<mossbank::IOBuf> chain,
        bool eom) override
    {
        return generateBodyLength(stream, chain ? chain->chainDataLength() : 0, eom);
    }
    MOCK_METHOD(size_t, generateBodyLength, (StreamID, size_t, bool));
    MOCK_METHOD(size_t, generateChunkHeader, (StreamID, mossbank::IOBufQueue&, size_t), (override));
    MOCK_METHOD(size_t, generateChunkTerminator, (StreamID, mossbank::IOBufQueue&), (override));
    MOCK_METHOD(size_t, generateTrailers, (StreamID, mossbank::IOBufQueue&, const HTTPHeaders&), (override));
    MOCK_METHOD(size_t, generateEOM, (StreamID, mossbank::IOBufQueue&), (override));
    MOCK_METHOD(size_t, generateRstStream, (StreamID, mossbank::IOBufQueue&, ErrorCode), (override));
    MOCK_METHOD(size_t, generateWindowUpdate, (StreamID, uint32_t, mossbank::IOBufQueue&), (override));
};

class MockCallback : public HTTPCodec::Callback {
public:
    MOCK_METHOD(void, onMessageBegin, (HTTPCodec::StreamID, HTTPMessage*), (override));
    void onHeadersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPMessage> msg) override
    {
        onHeaders(stream, msg.get());
    }
    MOCK_METHOD(void, onHeaders, (HTTPCodec::StreamID, HTTPMessage*));
    void onBody(HTTPCodec::StreamID stream, std::unique_ptr<mossbank::IOBuf> chain) override
    {
        onBodyLength(stream, chain ? chain->chainDataLength() : 0);
    }
    MOCK_METHOD(void, onBodyLength, (HTTPCodec::StreamID, size_t));
    MOCK_METHOD(void, onTrailersComplete, (HTTPCodec::StreamID, std::unique_ptr<HTTPHeaders>), (override));
    MOCK_METHOD(void, onMessageComplete, (HTTPCodec::StreamID, bool), (override));
    MOCK_METHOD(void, onError, (HTTPCodec::StreamID, const HTTPException&, bool), (override));
    MOCK_METHOD(void, onWindowUpdate, (HTTPCodec::StreamID, uint32_t), (override));
};

class MockWindowOpen : public FlowControlFilter::Callback {
public:
    MOCK_METHOD(void, onConnectionSendWindowOpen, (), (override));
};

MATCHER_P(FlowControlConnectionError, unused, "")
{
    return arg.getDirection() == HTTPException::INGRESS_AND_EGRESS
        && arg.getCodecStatusCode() == ErrorCode::FLOW_CONTROL_ERROR && arg.getQuintarError() == QuintarError::None
        && !arg.hasHttpStatusCode();
}

// A chain of: head, flow-control filter, mock codec; the mock callback is
// the session.
class FlowControlFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto codec = std::make_unique<StrictMock<MockCodec>>();
        codec_ = codec.get();
        EXPECT_CALL(*codec_, setCallback(_)).Times(::testing::AnyNumber());
        chain_ = std::make_unique<HTTPCodecFilterChain>(std::move(codec));
        auto filter = std::make_unique<FlowControlFilter>(windowOpen_, writeBuf_, chain_->call(), 65536);
        filter_ = filter.get();
        chain_->addFilter(std::move(filter));
        chain_->setCallback(&callback_);
    }

    mossbank::IOBufQueue writeBuf_ { mossbank::IOBufQueue::cacheChainLength() };
    StrictMock<MockCodec>* codec_ = nullptr;
    StrictMock<MockCallback> callback_;
    StrictMock<MockWindowOpen> windowOpen_;
    std::unique_ptr<HTTPCodecFilterChain> chain_;
    FlowControlFilter* filter_ = nullptr;
};

} // namespace

TEST(WindowTest, ReserveAgainstCapacity)
{
    Window w(65536);
    EXPECT_TRUE(w.reserve(65536));
    EXPECT_EQ(w.getSize(), 0);
    EXPECT_FALSE(w.reserve(1));
    EXPECT_EQ(w.getSize(), 0);
    EXPECT_TRUE(w.reserve(1, false));
    EXPECT_EQ(w.getSize(), -1);
    EXPECT_EQ(w.getNonNegativeSize(), 0u);
    EXPECT_FALSE(w.reserve(-1, false));
    EXPECT_TRUE(w.free(65537));
    EXPECT_EQ(w.getSize(), 65536);
}

TEST(WindowTest, LimitsOfASigned32BitWindow)
{
    struct Case {
        const char* name;
        uint32_t capacity;
        int32_t reserveFirst;
        bool freeOk;
        int32_t freeAmount;
    };
    const Case cases[] = {
        { "free beyond max size", kMax, 0, false, 1 },
        { "free back what was reserved", kMax, 10, true, 10 },
        { "free more than reserved on a small window", 10, 0, true, 5 },
        { "negative free", 10, 0, false, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.capacity);
        ASSERT_TRUE(w.reserve(c.reserveFirst));
        const int32_t before = w.getSize();
        EXPECT_EQ(w.free(c.freeAmount), c.freeOk);
        if (!c.freeOk) {
            EXPECT_EQ(w.getSize(), before);
        }
    }

    Window w(10);
    EXPECT_FALSE(w.setCapacity(kMax + 1));
    ASSERT_TRUE(w.reserve(8));
    EXPECT_TRUE(w.setCapacity(4));
    EXPECT_EQ(w.getSize(), -4);
    EXPECT_EQ(w.getOutstanding(), 8u);
    // Growing the capacity may not push the size past the maximum.
    ASSERT_TRUE(w.free(8 + 100));
    EXPECT_FALSE(w.setCapacity(kMax));
    EXPECT_EQ(w.getCapacity(), 4u);
    // Reserving past the maximum outstanding count overflows.
    Window big(kMax);
    ASSERT_TRUE(big.reserve(kMax - 1));
    EXPECT_FALSE(big.reserve(2, false));
}

TEST_F(FlowControlFilterTest, ProcessedIngressAcksOnceMoreThanHalfIsPending)
{
    EXPECT_FALSE(filter_->ingressBytesProcessed(writeBuf_, 32768));
    EXPECT_CALL(*codec_, generateWindowUpdate(0, 32769, _)).WillOnce(Return(16));
    EXPECT_TRUE(filter_->ingressBytesProcessed(writeBuf_, 1));
    EXPECT_FALSE(filter_->ingressBytesProcessed(writeBuf_, 100));
}

TEST_F(FlowControlFilterTest, OversizedConnectionBodyIsAConnectionError)
{
    EXPECT_CALL(callback_, onBodyLength(1, 65536));
    static_cast<HTTPCodec::Callback*>(filter_)->onBody(1, bytes(65536));
    EXPECT_CALL(callback_, onError(0, FlowControlConnectionError(0), false));
    static_cast<HTTPCodec::Callback*>(filter_)->onBody(3, bytes(1));
    EXPECT_FALSE(chain_->call()->isReusable());
}

TEST_F(FlowControlFilterTest, BlockedSendWindowReopensOnce)
{
    EXPECT_CALL(*codec_, isReusable()).WillRepeatedly(Return(true));
    EXPECT_TRUE((*chain_)->isReusable());
    EXPECT_CALL(*codec_, generateBodyLength(1, 65536, false)).WillOnce(Return(65536 + 8));
    EXPECT_EQ((*chain_)->generateBody(1, writeBuf_, bytes(65536), false), 65536u + 8);
    EXPECT_EQ(filter_->getAvailableSend(), 0u);

    // Stream-level updates pass through untouched.
    EXPECT_CALL(callback_, onWindowUpdate(1, 10));
    static_cast<HTTPCodec::Callback*>(filter_)->onWindowUpdate(1, 10);
    EXPECT_CALL(windowOpen_, onConnectionSendWindowOpen()).Times(1);
    static_cast<HTTPCodec::Callback*>(filter_)->onWindowUpdate(0, 5);
    static_cast<HTTPCodec::Callback*>(filter_)->onWindowUpdate(0, 5);
    EXPECT_EQ(filter_->getAvailableSend(), 10u);

    // An update that would pass 2^31-1 aborts the session.
    EXPECT_CALL(callback_, onError(0, FlowControlConnectionError(0), false));
    static_cast<HTTPCodec::Callback*>(filter_)->onWindowUpdate(0, kMax);
    EXPECT_FALSE((*chain_)->isReusable());
}

TEST(FlowControlFilterConstruction, LargerReceiveCapacityIsAnnounced)
{
    mossbank::IOBufQueue writeBuf(mossbank::IOBufQueue::cacheChainLength());
    StrictMock<MockCodec> codec;
    StrictMock<MockWindowOpen> windowOpen;
    EXPECT_CALL(codec, generateWindowUpdate(0, 100000 - 65536, _)).WillOnce(Return(16));
    FlowControlFilter bigger(windowOpen, writeBuf, &codec, 100000);
    FlowControlFilter smaller(windowOpen, writeBuf, &codec, 1000);
    EXPECT_FALSE(smaller.ingressBytesProcessed(writeBuf, 32768));
}

TEST_F(FlowControlFilterTest, SendingPastTheWindowIsFatal)
{
    EXPECT_CALL(*codec_, generateBodyLength(_, _, _)).WillRepeatedly(Return(1));
    EXPECT_DEATH((*chain_)->generateBody(1, writeBuf_, bytes(65537), false), "Session-level send window underflowed");
}
