#include <ti/quintar/lib/http/codec/HTTPChecks.h>

#include <ti/quintar/lib/http/RFC2616.h>

#include <glog/logging.h>

namespace halvora::quintar {

// Requests arrive at the server side and leave from the client side; the
// direction tells which messages are requests.

void HTTPChecks::onHeadersComplete(StreamID stream, std::unique_ptr<HTTPMessage> msg)
{
    if (getTransportDirection() == TransportDirection::DOWNSTREAM
        && RFC2616::isRequestBodyAllowed(msg->getMethod()) == RFC2616::BodyAllowed::NOT_ALLOWED
        && RFC2616::headersImplyBody(msg->getHeaders())) {
        HTTPException ex(HTTPException::INGRESS);
        ex.setQuintarError(QuintarError::ParseHeader);
        ex.setHttpStatusCode(400);
        msg.reset();
        callback_->onError(stream, ex, true);
        return;
    }
    callback_->onHeadersComplete(stream, std::move(msg));
}

void HTTPChecks::generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
    StreamID assocStream, HTTPHeaderSize* size)
{
    if (getTransportDirection() == TransportDirection::UPSTREAM && RFC2616::headersImplyBody(msg.getHeaders())) {
        CHECK(RFC2616::isRequestBodyAllowed(msg.getMethod()) != RFC2616::BodyAllowed::NOT_ALLOWED);
    }
    call_->generateHeader(stream, writeBuf, msg, assocStream, size);
}

} // namespace halvora::quintar
