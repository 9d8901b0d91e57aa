// HTTP1xCodecFuzzer.cpp: outside bytes into the HTTP/1.x codec's ingress.
//
// The first input byte picks the direction, the request sent before
// (upstream), whether the callback pauses the parser at every event, and
// the second byte how the rest is split into reads. Events must form whole
// messages in order and stop after an error; a downstream codec then also
// writes a response, so egress runs on the state ingress left.
#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/IOBufQueue.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace halvora::quintar;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Checks the order of events: begin, headers, body and chunks, complete;
// nothing after an error.
class OrderCheckingCallback : public HTTPCodec::Callback {
public:
    OrderCheckingCallback(HTTP1xCodec& codec, bool pauseAtEveryEvent)
        : codec_(codec)
        , pauseAtEveryEvent_(pauseAtEveryEvent)
    {
    }

    void onMessageBegin(HTTPCodec::StreamID, HTTPMessage* msg) override
    {
        check(!failed && msg && (state_ == Idle));
        state_ = Begun;
        event();
    }
    void onHeadersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPMessage> msg) override
    {
        check(!failed && msg && state_ == Begun);
        msg->getHeaders().forEach([](HeaderCode, const std::string& name, const std::string& value) {
            check(name.size() + value.size() < (1u << 20));
        });
        sawRequest = true;
        state_ = InBody;
        event();
    }
    void onBody(HTTPCodec::StreamID, std::unique_ptr<mossbank::IOBuf> chain) override
    {
        check(!failed && chain && (state_ == InBody || state_ == Tunnel));
        // Read every byte handed over.
        size_t sum = 0;
        for (size_t i = 0; i < chain->length(); ++i)
            sum += chain->data()[i];
        (void)sum;
        event();
    }
    void onChunkHeader(HTTPCodec::StreamID, size_t length) override
    {
        check(!failed && state_ == InBody && length != 0);
        event();
    }
    void onChunkComplete(HTTPCodec::StreamID) override
    {
        check(!failed && state_ == InBody);
        event();
    }
    void onTrailersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPHeaders> trailers) override
    {
        check(!failed && trailers && state_ == InBody);
        event();
    }
    void onMessageComplete(HTTPCodec::StreamID, bool upgrade) override
    {
        check(!failed && (state_ == InBody || state_ == Tunnel));
        state_ = upgrade ? Tunnel : Idle;
        event();
    }
    void onError(HTTPCodec::StreamID, const HTTPException& error, bool) override
    {
        check(!failed && error.what() != nullptr);
        failed = true;
    }

    bool failed = false;
    bool sawRequest = false;

private:
    void event()
    {
        if (pauseAtEveryEvent_)
            codec_.setParserPaused(true);
    }

    enum { Idle, Begun, InBody, Tunnel } state_ = Idle;
    HTTP1xCodec& codec_;
    bool pauseAtEveryEvent_;
};

std::unique_ptr<mossbank::IOBuf> bufferOf(const std::string& bytes)
{
    auto buf = mossbank::IOBuf::create(bytes.size());
    memcpy(buf->writableTail(), bytes.data(), bytes.size());
    buf->append(bytes.size());
    return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const size_t step = data[1] == 0 ? size : data[1];
    const auto direction = (selector & 0x01) ? TransportDirection::DOWNSTREAM : TransportDirection::UPSTREAM;
    const bool pause = (selector & 0x02) != 0;

    HTTP1xCodec codec(direction);
    OrderCheckingCallback callback(codec, pause);
    codec.setCallback(&callback);

    if (direction == TransportDirection::UPSTREAM) {
        const char* methods[] = {"GET", "HEAD", "CONNECT", "POST"};
        HTTPMessage request;
        request.setMethod(methods[(selector >> 2) & 0x03]);
        request.setURL("/");
        request.setHTTPVersion(1, 1);
        mossbank::IOBufQueue out;
        const auto stream = codec.createStream();
        codec.generateHeader(stream, out, request);
        codec.generateEOM(stream, out);
    }

    // Reads of `step` bytes, each offered together with what the codec left.
    std::string pending;
    for (size_t pos = 2; pos < size || !pending.empty();) {
        if (pos < size) {
            const size_t n = std::min(step, size - pos);
            pending.append(reinterpret_cast<const char*>(data + pos), n);
            pos += n;
        }
        size_t consumed = codec.onIngress(*bufferOf(pending));
        if (consumed == 0 && pause && !callback.failed) {
            codec.setParserPaused(false);
            consumed = codec.onIngress(*bufferOf(pending));
        }
        check(consumed <= pending.size());
        pending.erase(0, consumed);
        if (consumed == 0 && pos >= size)
            break;
    }
    codec.setParserPaused(false);
    codec.onIngressEOF();

    if (direction == TransportDirection::DOWNSTREAM && callback.sawRequest) {
        HTTPMessage response;
        response.setStatusCode(static_cast<uint16_t>(100 + selector % 500));
        response.setStatusMessage("Status");
        response.setHTTPVersion(1, 1);
        mossbank::IOBufQueue out;
        codec.generateHeader(1, out, response);
        codec.generateBody(1, out, bufferOf("body"), true);
    }
    return 0;
}
