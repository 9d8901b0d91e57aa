// HTTPCodecFilter.cpp: the pass-through filter forwards everything unchanged.
#include <ti/quintar/lib/http/codec/HTTPCodecFilter.h>

namespace halvora::quintar {

using StreamID = HTTPCodec::StreamID;
using mossbank::IOBuf;
using mossbank::IOBufQueue;

PassThroughHTTPCodecFilter::~PassThroughHTTPCodecFilter() = default;

// Callbacks.

void PassThroughHTTPCodecFilter::onMessageBegin(StreamID stream, HTTPMessage* msg)
{
    callback_->onMessageBegin(stream, msg);
}

void PassThroughHTTPCodecFilter::onPushMessageBegin(StreamID stream, StreamID assocStream, HTTPMessage* msg)
{
    callback_->onPushMessageBegin(stream, assocStream, msg);
}

void PassThroughHTTPCodecFilter::onHeadersComplete(StreamID stream, std::unique_ptr<HTTPMessage> msg)
{
    callback_->onHeadersComplete(stream, std::move(msg));
}

void PassThroughHTTPCodecFilter::onBody(StreamID stream, std::unique_ptr<IOBuf> chain)
{
    callback_->onBody(stream, std::move(chain));
}

void PassThroughHTTPCodecFilter::onChunkHeader(StreamID stream, size_t length)
{
    callback_->onChunkHeader(stream, length);
}

void PassThroughHTTPCodecFilter::onChunkComplete(StreamID stream)
{
    callback_->onChunkComplete(stream);
}

void PassThroughHTTPCodecFilter::onTrailersComplete(StreamID stream, std::unique_ptr<HTTPHeaders> trailers)
{
    callback_->onTrailersComplete(stream, std::move(trailers));
}

void PassThroughHTTPCodecFilter::onMessageComplete(StreamID stream, bool upgrade)
{
    callback_->onMessageComplete(stream, upgrade);
}

void PassThroughHTTPCodecFilter::onError(StreamID stream, const HTTPException& error, bool newTxn)
{
    callback_->onError(stream, error, newTxn);
}

void PassThroughHTTPCodecFilter::onAbort(StreamID stream)
{
    callback_->onAbort(stream);
}

void PassThroughHTTPCodecFilter::onGoaway(uint64_t lastGoodStreamID)
{
    callback_->onGoaway(lastGoodStreamID);
}

void PassThroughHTTPCodecFilter::onPingRequest(uint64_t uniqueID)
{
    callback_->onPingRequest(uniqueID);
}

void PassThroughHTTPCodecFilter::onPingReply(uint64_t uniqueID)
{
    callback_->onPingReply(uniqueID);
}

void PassThroughHTTPCodecFilter::onWindowUpdate(StreamID stream, uint32_t amount)
{
    callback_->onWindowUpdate(stream, amount);
}

void PassThroughHTTPCodecFilter::onSettingsInitialWindowSize(uint32_t initialWindowSize)
{
    callback_->onSettingsInitialWindowSize(initialWindowSize);
}

void PassThroughHTTPCodecFilter::onSettingsMaxConcurrentStreams(uint32_t maxStreams)
{
    callback_->onSettingsMaxConcurrentStreams(maxStreams);
}

uint32_t PassThroughHTTPCodecFilter::numOutgoingStreams() const
{
    return callback_->numOutgoingStreams();
}

uint32_t PassThroughHTTPCodecFilter::numIncomingStreams() const
{
    return callback_->numIncomingStreams();
}

// Calls.

const std::string& PassThroughHTTPCodecFilter::getCodecProtocolString() const
{
    return call_->getCodecProtocolString();
}

TransportDirection PassThroughHTTPCodecFilter::getTransportDirection() const
{
    return call_->getTransportDirection();
}

bool PassThroughHTTPCodecFilter::supportsStreamFlowControl() const
{
    return call_->supportsStreamFlowControl();
}

bool PassThroughHTTPCodecFilter::supportsSessionFlowControl() const
{
    return call_->supportsSessionFlowControl();
}

StreamID PassThroughHTTPCodecFilter::createStream()
{
    return call_->createStream();
}

void PassThroughHTTPCodecFilter::setCallback(HTTPCodec::Callback* callback)
{
    setCallbackInternal(callback);
}

bool PassThroughHTTPCodecFilter::isBusy() const
{
    return call_->isBusy();
}

bool PassThroughHTTPCodecFilter::hasPartialTransaction() const
{
    return call_->hasPartialTransaction();
}

void PassThroughHTTPCodecFilter::setParserPaused(bool paused)
{
    call_->setParserPaused(paused);
}

size_t PassThroughHTTPCodecFilter::onIngress(const IOBuf& buf)
{
    return call_->onIngress(buf);
}

void PassThroughHTTPCodecFilter::onIngressEOF()
{
    call_->onIngressEOF();
}

bool PassThroughHTTPCodecFilter::isReusable() const
{
    return call_->isReusable();
}

bool PassThroughHTTPCodecFilter::closesOnEgressComplete() const
{
    return call_->closesOnEgressComplete();
}

bool PassThroughHTTPCodecFilter::supportsParallelRequests() const
{
    return call_->supportsParallelRequests();
}

void PassThroughHTTPCodecFilter::generateHeader(StreamID stream, IOBufQueue& writeBuf, const HTTPMessage& msg,
    StreamID assocStream, HTTPHeaderSize* size)
{
    call_->generateHeader(stream, writeBuf, msg, assocStream, size);
}

size_t PassThroughHTTPCodecFilter::generateBody(StreamID stream, IOBufQueue& writeBuf,
    std::unique_ptr<IOBuf> chain, bool eom)
{
    return call_->generateBody(stream, writeBuf, std::move(chain), eom);
}

size_t PassThroughHTTPCodecFilter::generateChunkHeader(StreamID stream, IOBufQueue& writeBuf, size_t length)
{
    return call_->generateChunkHeader(stream, writeBuf, length);
}

size_t PassThroughHTTPCodecFilter::generateChunkTerminator(StreamID stream, IOBufQueue& writeBuf)
{
    return call_->generateChunkTerminator(stream, writeBuf);
}

size_t PassThroughHTTPCodecFilter::generateTrailers(StreamID stream, IOBufQueue& writeBuf,
    const HTTPHeaders& trailers)
{
    return call_->generateTrailers(stream, writeBuf, trailers);
}

size_t PassThroughHTTPCodecFilter::generateEOM(StreamID stream, IOBufQueue& writeBuf)
{
    return call_->generateEOM(stream, writeBuf);
}

size_t PassThroughHTTPCodecFilter::generateRstStream(StreamID stream, IOBufQueue& writeBuf, ErrorCode code)
{
    return call_->generateRstStream(stream, writeBuf, code);
}

size_t PassThroughHTTPCodecFilter::generatePingRequest(IOBufQueue& writeBuf)
{
    return call_->generatePingRequest(writeBuf);
}

size_t PassThroughHTTPCodecFilter::generatePingReply(IOBufQueue& writeBuf, uint64_t uniqueID)
{
    return call_->generatePingReply(writeBuf, uniqueID);
}

size_t PassThroughHTTPCodecFilter::generateSettings(IOBufQueue& writeBuf)
{
    return call_->generateSettings(writeBuf);
}

size_t PassThroughHTTPCodecFilter::generateWindowUpdate(StreamID stream, uint32_t delta, IOBufQueue& writeBuf)
{
    return call_->generateWindowUpdate(stream, delta, writeBuf);
}

void PassThroughHTTPCodecFilter::failUnknownStream(StreamID stream)
{
    call_->failUnknownStream(stream);
}

void PassThroughHTTPCodecFilter::setEgressInitialWindowSize(uint32_t size)
{
    call_->setEgressInitialWindowSize(size);
}

void PassThroughHTTPCodecFilter::setMaxConcurrentIncomingStreams(uint32_t maxStreams)
{
    call_->setMaxConcurrentIncomingStreams(maxStreams);
}

uint32_t PassThroughHTTPCodecFilter::getIngressInitialWindowSize() const
{
    return call_->getIngressInitialWindowSize();
}

} // namespace halvora::quintar
