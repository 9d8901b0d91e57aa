// FlowControlFilter.h: connection-level flow control as a codec filter.
//
// Counts body bytes against a connection receive window and a send window
// (65536 bytes each to start), generates connection-level window updates as
// the session processes body, and applies the peer's connection-level
// window updates. An overrun of either window is a connection error with
// FLOW_CONTROL_ERROR, after which the codec reports itself not reusable.
#pragma once

#include <ti/quintar/lib/http/Window.h>
#include <ti/quintar/lib/http/codec/HTTPCodecFilter.h>

#include <cstdint>
#include <memory>

namespace halvora::quintar {

class FlowControlFilter : public PassThroughHTTPCodecFilter {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        /// The connection send window opened after it was exhausted.
        virtual void onConnectionSendWindowOpen() = 0;
    };

    /// A receive capacity above the initial 65536 is announced at once with
    /// a window update for stream 0 written into `writeBuf`; a lower one is
    /// ignored.
    FlowControlFilter(Callback& callback, mossbank::IOBufQueue& writeBuf, HTTPCodec* codec, uint32_t recvCapacity);

    /// Accounts for body the session has processed; true when a
    /// connection-level window update was written into `writeBuf`.
    bool ingressBytesProcessed(mossbank::IOBufQueue& writeBuf, uint32_t delta);
    /// Bytes of body that may be sent now.
    uint32_t getAvailableSend() const;

    bool isReusable() const override;
    size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf, std::unique_ptr<mossbank::IOBuf> chain,
        bool eom) override;
    size_t generateWindowUpdate(StreamID stream, uint32_t delta, mossbank::IOBufQueue& writeBuf) override;

    void onBody(StreamID stream, std::unique_ptr<mossbank::IOBuf> chain) override;
    void onWindowUpdate(StreamID stream, uint32_t amount) override;

private:
    void failConnection();

    Callback& notify_;
    Window recvWindow_;
    Window sendWindow_;
    uint32_t toAck_ = 0;
    bool error_ = false;
    bool sendsBlocked_ = false;
};

} // namespace halvora::quintar
