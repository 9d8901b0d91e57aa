#include <ti/quintar/lib/http/codec/FlowControlFilter.h>

#include <glog/logging.h>

namespace halvora::quintar {

namespace {
// The initial window of a SPDY connection.
constexpr uint32_t kInitialWindow = 65536;
} // namespace

FlowControlFilter::FlowControlFilter(Callback& callback, mossbank::IOBufQueue& writeBuf, HTTPCodec* codec,
    uint32_t recvCapacity)
    : notify_(callback)
    , recvWindow_(kInitialWindow)
    , sendWindow_(kInitialWindow)
{
    if (recvCapacity < kInitialWindow) {
        LOG(WARNING) << "Ignoring low conn-level recv window size of " << recvCapacity;
    } else if (recvCapacity > kInitialWindow) {
        uint32_t delta = recvCapacity - kInitialWindow;
        VLOG(4) << "Incrementing default conn-level recv window by " << delta;
        CHECK(recvWindow_.setCapacity(recvCapacity));
        codec->generateWindowUpdate(NoTransaction, delta, writeBuf);
    }
}

bool FlowControlFilter::ingressBytesProcessed(mossbank::IOBufQueue& writeBuf, uint32_t delta)
{
    toAck_ += delta;
    if (toAck_ > recvWindow_.getCapacity() / 2) {
        CHECK(recvWindow_.free(static_cast<int32_t>(toAck_)));
        call_->generateWindowUpdate(NoTransaction, toAck_, writeBuf);
        toAck_ = 0;
        return true;
    }
    return false;
}

uint32_t FlowControlFilter::getAvailableSend() const
{
    return sendWindow_.getNonNegativeSize();
}

bool FlowControlFilter::isReusable() const
{
    if (error_)
        return false;
    return call_->isReusable();
}

size_t FlowControlFilter::generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf,
    std::unique_ptr<mossbank::IOBuf> chain, bool eom)
{
    const uint64_t length = chain ? chain->chainDataLength() : 0;
    bool success = length <= static_cast<uint64_t>(INT32_MAX) && sendWindow_.reserve(static_cast<int32_t>(length));
    CHECK(success) << "Session-level send window underflowed! "
                   << "Too much data sent without WINDOW_UPDATES!";
    if (sendWindow_.getNonNegativeSize() == 0)
        sendsBlocked_ = true;
    return call_->generateBody(stream, writeBuf, std::move(chain), eom);
}

size_t FlowControlFilter::generateWindowUpdate(StreamID stream, uint32_t delta, mossbank::IOBufQueue& writeBuf)
{
    CHECK(stream) << " someone tried to manually manipulate a conn-level window";
    return call_->generateWindowUpdate(stream, delta, writeBuf);
}

void FlowControlFilter::failConnection()
{
    error_ = true;
    HTTPException ex(HTTPException::INGRESS_AND_EGRESS);
    ex.setCodecStatusCode(ErrorCode::FLOW_CONTROL_ERROR);
    callback_->onError(NoTransaction, ex, false);
}

void FlowControlFilter::onBody(StreamID stream, std::unique_ptr<mossbank::IOBuf> chain)
{
    const uint64_t length = chain ? chain->chainDataLength() : 0;
    if (length > static_cast<uint64_t>(INT32_MAX) || !recvWindow_.reserve(static_cast<int32_t>(length))) {
        chain.reset();
        failConnection();
        return;
    }
    callback_->onBody(stream, std::move(chain));
}

void FlowControlFilter::onWindowUpdate(StreamID stream, uint32_t amount)
{
    if (stream != NoTransaction) {
        callback_->onWindowUpdate(stream, amount);
        return;
    }
    if (amount > static_cast<uint32_t>(INT32_MAX) || !sendWindow_.free(static_cast<int32_t>(amount))) {
        LOG(WARNING) << "Remote side sent connection-level WINDOW_UPDATE "
                     << "that could not be applied. Aborting session.";
        failConnection();
    }
    if (sendsBlocked_ && sendWindow_.getNonNegativeSize() > 0) {
        sendsBlocked_ = false;
        notify_.onConnectionSendWindowOpen();
    }
}

} // namespace halvora::quintar
