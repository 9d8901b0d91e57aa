#include <ti/quintar/lib/http/codec/HTTPChecks.h>

#include <gtest/gtest.h>

#include <vector>

using namespace halvora::quintar;

namespace {

// A codec that only records the header blocks it is asked to encode.
class RecordingCodec : public HTTPCodec {
public:
    explicit RecordingCodec(TransportDirection direction)
        : direction_(direction)
    {
    }
    const std::string& getCodecProtocolString() const override { return name_; }
    TransportDirection getTransportDirection() const override { return direction_; }
    StreamID createStream() override { return 1; }
    void setCallback(Callback*) override {}
    bool isBusy() const override { return false; }
    bool hasPartialTransaction() const override { return false; }
    void setParserPaused(bool) override {}
    size_t onIngress(const mossbank::IOBuf&) override { return 0; }
    void onIngressEOF() override {}
    bool isReusable() const override { return true; }
    bool closesOnEgressComplete() const override { return false; }
    bool supportsParallelRequests() const override { return false; }
    void generateHeader(StreamID stream, mossbank::IOBufQueue&, const HTTPMessage&, StreamID, HTTPHeaderSize*) override
    {
        headersGenerated.push_back(stream);
    }
    size_t generateBody(StreamID, mossbank::IOBufQueue&, std::unique_ptr<mossbank::IOBuf>, bool) override { return 0; }
    size_t generateChunkHeader(StreamID, mossbank::IOBufQueue&, size_t) override { return 0; }
    size_t generateChunkTerminator(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateTrailers(StreamID, mossbank::IOBufQueue&, const HTTPHeaders&) override { return 0; }
    size_t generateEOM(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateRstStream(StreamID, mossbank::IOBufQueue&, ErrorCode) override { return 0; }

    std::vector<StreamID> headersGenerated;

private:
    TransportDirection direction_;
    std::string name_;
};

class RecordingCallback : public HTTPCodec::Callback {
public:
    void onMessageBegin(HTTPCodec::StreamID, HTTPMessage*) override {}
    void onHeadersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPMessage>) override
    {
        headers.push_back(stream);
    }
    void onBody(HTTPCodec::StreamID, std::unique_ptr<mossbank::IOBuf>) override {}
    void onTrailersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPHeaders>) override {}
    void onMessageComplete(HTTPCodec::StreamID, bool) override {}
    void onError(HTTPCodec::StreamID stream, const HTTPException& error, bool newTxn) override
    {
        errors.push_back(stream);
        lastError = std::make_unique<HTTPException>(error);
        lastNewTxn = newTxn;
    }
    std::vector<HTTPCodec::StreamID> headers;
    std::vector<HTTPCodec::StreamID> errors;
    std::unique_ptr<HTTPException> lastError;
    bool lastNewTxn = false;
};

std::unique_ptr<HTTPMessage> request(const char* method, bool contentLength)
{
    auto msg = std::make_unique<HTTPMessage>();
    msg->setMethod(method);
    msg->setURL("/x");
    if (contentLength)
        msg->getHeaders().add("Content-Length", "3");
    return msg;
}

struct Chain {
    explicit Chain(TransportDirection direction)
    {
        auto owned = std::make_unique<RecordingCodec>(direction);
        codec = owned.get();
        chain = std::make_unique<HTTPCodecFilterChain>(std::move(owned));
        auto checks = std::make_unique<HTTPChecks>();
        filter = checks.get();
        chain->addFilter(std::move(checks));
        chain->setCallback(&callback);
    }
    RecordingCodec* codec;
    HTTPChecks* filter;
    RecordingCallback callback;
    std::unique_ptr<HTTPCodecFilterChain> chain;
};

} // namespace

TEST(HTTPChecksTest, IngressRequestsWithForbiddenBody)
{
    struct Case {
        const char* method;
        bool contentLength;
        bool refused;
    };
    const Case cases[] = {
        { "TRACE", true, true },
        { "TRACE", false, false },
        { "GET", true, false },
        { "POST", true, false },
        { "FROB", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.contentLength ? " with body" : ""));
        Chain chain(TransportDirection::DOWNSTREAM);
        static_cast<HTTPCodec::Callback*>(chain.filter)->onHeadersComplete(7, request(c.method, c.contentLength));
        EXPECT_EQ(chain.callback.errors.size(), c.refused ? 1u : 0u);
        EXPECT_EQ(chain.callback.headers.size(), c.refused ? 0u : 1u);
        if (c.refused) {
            const HTTPException& ex = *chain.callback.lastError;
            EXPECT_EQ(chain.callback.errors[0], 7u);
            EXPECT_TRUE(chain.callback.lastNewTxn);
            EXPECT_EQ(ex.getDirection(), HTTPException::INGRESS);
            EXPECT_EQ(ex.getQuintarError(), QuintarError::ParseHeader);
            EXPECT_EQ(ex.getHttpStatusCode(), 400u);
            EXPECT_FALSE(ex.hasCodecStatusCode());
        }
    }
}

TEST(HTTPChecksTest, ResponsesPassOnTheClientSide)
{
    Chain chain(TransportDirection::UPSTREAM);
    auto response = std::make_unique<HTTPMessage>();
    response->setStatusCode(200);
    response->getHeaders().add("Content-Length", "3");
    static_cast<HTTPCodec::Callback*>(chain.filter)->onHeadersComplete(1, std::move(response));
    EXPECT_EQ(chain.callback.headers.size(), 1u);
}

TEST(HTTPChecksTest, EgressChecksRequests)
{
    Chain chain(TransportDirection::UPSTREAM);
    mossbank::IOBufQueue buf;
    (*chain.chain)->generateHeader(1, buf, *request("GET", true));
    (*chain.chain)->generateHeader(3, buf, *request("TRACE", false));
    EXPECT_EQ(chain.codec->headersGenerated, (std::vector<HTTPCodec::StreamID> { 1, 3 }));
    EXPECT_DEATH((*chain.chain)->generateHeader(5, buf, *request("TRACE", true)),
        "Check failed: RFC2616::isRequestBodyAllowed\\(msg.getMethod\\(\\)\\) != RFC2616::BodyAllowed::NOT_ALLOWED");
}
