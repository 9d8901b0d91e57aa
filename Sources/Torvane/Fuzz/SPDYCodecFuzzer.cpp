// SPDYCodecFuzzer.cpp: outside bytes into the SPDY codec's ingress.
//
// The first input byte picks the version and direction and how the rest is
// split into reads; the codec must end every input in events or errors.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/IOBufQueue.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace halvora::quintar;

namespace {

class NullCallback : public HTTPCodec::Callback {
public:
    void onMessageBegin(HTTPCodec::StreamID, HTTPMessage*) override {}
    void onHeadersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPMessage> msg) override
    {
        // Touch what the codec built.
        msg->getHeaders().forEach([](HeaderCode, const std::string&, const std::string&) {});
    }
    void onBody(HTTPCodec::StreamID, std::unique_ptr<mossbank::IOBuf>) override {}
    void onTrailersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPHeaders>) override {}
    void onMessageComplete(HTTPCodec::StreamID, bool) override {}
    void onError(HTTPCodec::StreamID, const HTTPException&, bool) override { sessionFailed = true; }

    bool sessionFailed = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const SPDYVersion versions[] = { SPDY2, SPDY3, SPDY3_1 };
    SPDYCodec codec((selector & 0x01) ? TransportDirection::UPSTREAM : TransportDirection::DOWNSTREAM,
        versions[(selector >> 1) % 3]);
    NullCallback callback;
    codec.setCallback(&callback);
    const size_t step = 1 + ((selector >> 3) & 0x1f) * 7;

    // Reads of `step` bytes, each offered together with what the codec left.
    mossbank::IOBufQueue pending;
    for (size_t pos = 1; pos < size; pos += step) {
        size_t n = std::min(step, size - pos);
        pending.appendBytes(data + pos, n);
        auto chain = pending.move();
        size_t consumed = codec.onIngress(*chain);
        size_t total = chain->chainDataLength();
        if (consumed > total)
            __builtin_trap();
        pending.appendChain(std::move(chain));
        pending.trimStart(consumed);
    }

    // The egress side must keep working after whatever came in.
    mossbank::IOBufQueue out;
    codec.generatePingRequest(out);
    codec.generateSettings(out);
    codec.generateRstStream(0, out, ErrorCode::PROTOCOL_ERROR);
    return 0;
}
