// HTTPChecks.h: a codec filter that refuses a request whose method forbids
// a body while its headers announce one, on ingress and on egress.
#pragma once

#include <ti/quintar/lib/http/codec/HTTPCodecFilter.h>

namespace halvora::quintar {

class HTTPChecks : public PassThroughHTTPCodecFilter {
public:
    /// An incoming request that breaks the rule becomes a 400 ParseHeader
    /// error for a new transaction instead of headers.
    void onHeadersComplete(StreamID stream, std::unique_ptr<HTTPMessage> msg) override;
    /// Sending such a request is a programming error.
    void generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
        StreamID assocStream = NoTransaction, HTTPHeaderSize* size = nullptr) override;
};

} // namespace halvora::quintar
