// Received-data buffers: the whole body at close, or each CR LF-ended chunk
// of a streamed body as soon as its terminator arrives, however the body is
// cut into appends.
#include <HVNetworker/HVReceivedChunkedDataMemoryBuffer.h>
#include <HVNetworker/HVReceivedData.h>
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Testing/Strings.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Collector : public NSObject, public HVReceivedDataBufferDelegate {
    OBJC_CLASS(Collector, NSObject, HVReceivedDataBufferDelegate)
public:
    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data) override
    {
        data->performRead([&](NSData* bytes) { pieces.emplace_back(bytes->view()); });
    }
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError*) override { }
    void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol*, uint32_t count) override { appended.push_back(count); }
    std::vector<std::string> pieces;
    std::vector<uint32_t> appended;
};

} // namespace

OBJC_REGISTER_CLASS(Collector)

namespace {

void append(HVReceivedDataBufferProtocol* buffer, const std::string& bytes)
{
    buffer->appendData(NSData::dataWithBytes(bytes.data(), bytes.size()).get());
}

using HVReceivedDataBufferTest = SoftAssertCapture;

TEST_F(HVReceivedDataBufferTest, ChunksAreDeliveredWhenTheirTerminatorArrives)
{
    struct Case {
        const char* name;
        std::vector<std::string> appends;
        std::vector<std::string> beforeClose;
        std::vector<std::string> afterClose;
        uint32_t chunks;
        bool trailingAssertion;
    };
    const Case cases[] = {
        { "chunk then rest", { "a\r\nb", "\r\n" }, { "a", "b" }, { "a", "b" }, 2, false },
        { "terminator split", { "a\r", "\nb\r\n" }, { "a", "b" }, { "a", "b" }, 2, false },
        { "empty chunks skipped", { "\r\n\r\nx\r\n" }, { "x" }, { "x" }, 1, false },
        { "trailing garbage", { "x\r\ny" }, { "x" }, { "x" }, 1, true },
        { "trailing blanks", { "x\r\n \r" }, { "x" }, { "x" }, 1, false },
        { "no terminator", { "[{\"code\":", "200}]" }, {}, { "[{\"code\":200}]" }, 0, false },
        { "leading terminator only", { "\r\n{\"a\":1}" }, {}, { "{\"a\":1}" }, 0, false },
        { "one byte at a time", { "a", "b", "\r", "\n", "c", "\r", "\n" }, { "ab", "c" }, { "ab", "c" }, 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = make<HVReceivedChunkedDataMemoryBuffer>();
        auto collector = make<Collector>();
        buffer->setDelegate(collector.get());
        buffer->open();
        for (const std::string& bytes : c.appends)
            append(buffer.get(), bytes);
        EXPECT_EQ(collector->pieces, c.beforeClose);
        buffer->close();
        EXPECT_EQ(collector->pieces, c.afterClose);
        EXPECT_EQ(buffer->chunksProcessed(), c.chunks);
        EXPECT_EQ(takeAssertionReasons().size(), c.trailingAssertion ? 1u : 0u);
    }
}

TEST_F(HVReceivedDataBufferTest, AStreamedBodyGivesTheSameChunksWhereverItIsCut)
{
    const std::string body = "{\"first\":{\"code\":200,\"body\":\"{}\"}}\r\n{\"second\":null}\r\n\r\n{\"third\":[1,2,3]}\r\n";
    const std::vector<std::string> expected { "{\"first\":{\"code\":200,\"body\":\"{}\"}}", "{\"second\":null}", "{\"third\":[1,2,3]}" };
    for (size_t first = 0; first <= body.size(); ++first) {
        for (size_t second = first; second <= body.size(); second += 7) {
            SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
            auto buffer = make<HVReceivedChunkedDataMemoryBuffer>();
            auto collector = make<Collector>();
            buffer->setDelegate(collector.get());
            buffer->open();
            append(buffer.get(), body.substr(0, first));
            append(buffer.get(), body.substr(first, second - first));
            append(buffer.get(), body.substr(second));
            EXPECT_EQ(buffer->length(), 0u);
            buffer->close();
            ASSERT_EQ(collector->pieces, expected);
        }
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVReceivedDataBufferTest, TheMemoryBufferDeliversTheWholeBodyOnceAtClose)
{
    auto buffer = make<HVReceivedDataMemoryBuffer>();
    auto collector = make<Collector>();
    buffer->setDelegate(collector.get());
    buffer->open();
    append(buffer.get(), "ab\r\n");
    append(buffer.get(), "");
    append(buffer.get(), "cde");
    EXPECT_TRUE(collector->pieces.empty());
    EXPECT_EQ(buffer->length(), 7u);
    buffer->close();
    EXPECT_EQ(collector->pieces, (std::vector<std::string> { "ab\r\ncde" }));
    EXPECT_EQ(collector->appended, (std::vector<uint32_t> { 4, 0, 3 }));
}

TEST_F(HVReceivedDataBufferTest, CallsInTheWrongStateRaise)
{
    for (Ref<NSObject> object : { Ref<NSObject>(make<HVReceivedDataMemoryBuffer>()), Ref<NSObject>(make<HVReceivedChunkedDataMemoryBuffer>()) }) {
        Id<HVReceivedDataBufferProtocol> buffer(object.get());
        SCOPED_TRACE(object->getClass()->name());
        EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { buffer->length(); }), "Buffer must be opened before its length can be determined.");
        EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { append(buffer.get(), "x"); }), "Buffer must be opened before it can be appended to.");
        EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { buffer->close(); }), "Buffer must be opened before it can be closed.");
        buffer->open();
        EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { buffer->open(); }), "Buffer is already opened and can't be opened twice!");
        EXPECT_EQ(NetworkerTesting::nameRaisedBy([&] { buffer->close(); buffer->close(); }), "NSInternalInconsistencyException");
    }
    auto data = make<HVReceivedData>(NSData::dataWithBytes("abc", 3).get());
    data->performRead(nullptr);
    EXPECT_EQ(data->length(), 3u);
}

} // namespace
