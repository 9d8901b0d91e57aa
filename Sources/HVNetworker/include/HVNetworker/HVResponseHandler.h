// HVResponseHandler.h: what reads a response's body for the requester, and
// the plain handler that delivers the body unchanged.
//
// The requester makes a handler with the request's factory when the
// response head arrives, becomes its delegate, opens it, hands it each
// piece of the body and closes it; the handler reports one final response
// (or, for a streamed body, several with the last marked final) or one
// error. Everything runs on the requester's queue.
#pragma once

#include <HVNetworker/HVReceivedData.h>
#include <HVNetworker/HVRequest.h>

class HVResponseHandling;

class HVResponseHandlerDelegate {
    OBJC_PROTOCOL(HVResponseHandlerDelegate, NSObjectProtocol)
public:
    virtual ~HVResponseHandlerDelegate() = default;
    // responseHandler:didHandleResponse:finalResponse:
    virtual void responseHandlerDidHandleResponse(HVResponseHandling* handler, NSObject* response, bool finalResponse) = 0;
    // responseHandler:didFailWithError:
    virtual void responseHandlerDidFailWithError(HVResponseHandling* handler, NSError* error) = 0;
    // responseHandler:didProcessBytes:
    virtual void responseHandlerDidProcessBytes(HVResponseHandling* handler, uint32_t count) = 0;
};

class HVResponseHandling {
    OBJC_PROTOCOL(HVResponseHandling, NSObjectProtocol)
public:
    virtual ~HVResponseHandling() = default;
    virtual void openHandler() = 0;
    virtual void handleData(NSData* data) = 0;
    virtual void closeHandler() = 0;
    virtual Id<HVRequest> request() const = 0;
    virtual Id<HVReceivedDataBufferProtocol> receivedDataBuffer() const = 0;
    virtual Id<HVResponseHandlerDelegate> delegate() const = 0;
    virtual void setDelegate(const Id<HVResponseHandlerDelegate>& delegate) = 0;
};

class HVHTTPResponseHandling : public HVResponseHandling {
    OBJC_PROTOCOL(HVHTTPResponseHandling, NSObjectProtocol, HVResponseHandling)
public:
    virtual NSHTTPURLResponse* HTTPURLResponse() const = 0;
};

// The checks every handler makes of its arguments, in order, each failure
// an NSInvalidArgumentException: "Request cannot be nil.", "Response
// buffer cannot be nil.", "Response buffer cannot have an existing
// delegate", "HTTPURLResponse cannot be nil.".
void HVCheckResponseHandlerArguments(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response);

class HVResponseHandler : public NSObject, public HVReceivedDataBufferDelegate, public HVHTTPResponseHandling, public HVTestable {
    OBJC_CLASS(HVResponseHandler, NSObject, HVReceivedDataBufferDelegate, HVHTTPResponseHandling, HVTestable)
public:
    // initWithRequest:receivedDataBuffer:HTTPURLResponse: — the checks
    // above; then the handler is the buffer's delegate.
    HVResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response);
    ~HVResponseHandler() override;

    void openHandler() override;
    void handleData(NSData* data) override;
    void closeHandler() override;
    Id<HVRequest> request() const override { return m_request; }
    Id<HVReceivedDataBufferProtocol> receivedDataBuffer() const override { return m_receivedDataBuffer; }
    NSHTTPURLResponse* HTTPURLResponse() const override { return m_HTTPURLResponse.get(); }
    Id<HVResponseHandlerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVResponseHandlerDelegate>& delegate) override { m_delegate = WeakId<HVResponseHandlerDelegate>(delegate); }

    // The body's bytes as the final response.
    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol* buffer, HVReceivedData* data) override;
    void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol* buffer, uint32_t count) override;
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol* buffer, NSError* error) override;

    Ref<NSString> description() const override;

private:
    const Id<HVRequest> m_request;
    const Id<HVReceivedDataBufferProtocol> m_receivedDataBuffer;
    const Ref<NSHTTPURLResponse> m_HTTPURLResponse;
    WeakId<HVResponseHandlerDelegate> m_delegate;
};
