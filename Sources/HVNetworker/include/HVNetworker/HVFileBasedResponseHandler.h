// HVFileBasedResponseHandler.h: the handler of a response that is not an
// HTTP response: the body, kept in memory, is the final response.
#pragma once

#include <HVNetworker/HVResponseHandler.h>

class HVFileBasedResponseHandler : public NSObject, public HVReceivedDataBufferDelegate, public HVTestable, public HVResponseHandling {
    OBJC_CLASS(HVFileBasedResponseHandler, NSObject, HVReceivedDataBufferDelegate, HVTestable, HVResponseHandling)
public:
    // initWithRequest:receivedDataBuffer: — NSInvalidArgumentException
    // "request cannot be nil.", "receivedDataBuffer cannot be nil.",
    // "receivedDataBuffer's delegate should be nil.".
    HVFileBasedResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer);
    ~HVFileBasedResponseHandler() override;

    void openHandler() override;
    void handleData(NSData* data) override;
    void closeHandler() override;
    Id<HVRequest> request() const override { return m_request; }
    Id<HVReceivedDataBufferProtocol> receivedDataBuffer() const override { return m_receivedDataBuffer; }
    Id<HVResponseHandlerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVResponseHandlerDelegate>& delegate) override { m_delegate = WeakId<HVResponseHandlerDelegate>(delegate); }

    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol* buffer, HVReceivedData* data) override;
    void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol* buffer, uint32_t count) override;
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol* buffer, NSError* error) override;

    Ref<NSString> description() const override;

private:
    const Id<HVRequest> m_request;
    const Id<HVReceivedDataBufferProtocol> m_receivedDataBuffer;
    WeakId<HVResponseHandlerDelegate> m_delegate;
};
