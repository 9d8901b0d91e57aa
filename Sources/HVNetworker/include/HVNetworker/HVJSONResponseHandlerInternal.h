// HVJSONResponseHandlerInternal.h: what the JSON handlers share (the single,
// batch and streamed ones): the request, the buffer, the HTTP response and
// the delegate; opening, feeding and closing the buffer; the buffer's
// reports; and, for the subclasses that drive a processor, their
// configuration, the forwarding of added stages, and the processor's
// failures. This base itself hands the body's bytes unchanged to the
// delegate as the final response.
#pragma once

#include <HVNetworker/HVResponseHandler.h>
#include <HVNetworker/HVResponseProcessor.h>

class HVResponseProcessorConfiguration;
class NSSet;

class HVJSONResponseHandlerInternal : public NSObject,
                                      public HVReceivedDataBufferDelegate,
                                      public HVHTTPResponseHandling,
                                      public HVResponseProcessorDelegate,
                                      public HVConfigurableResponseProcessing,
                                      public HVTestable {
    OBJC_CLASS(HVJSONResponseHandlerInternal, NSObject, HVReceivedDataBufferDelegate, HVHTTPResponseHandling, HVResponseProcessorDelegate,
        HVConfigurableResponseProcessing, HVTestable)
public:
    ~HVJSONResponseHandlerInternal() override;

    void openHandler() override;
    void handleData(NSData* data) override;
    void closeHandler() override;
    Id<HVRequest> request() const override { return m_request; }
    Id<HVReceivedDataBufferProtocol> receivedDataBuffer() const override { return m_receivedDataBuffer; }
    NSHTTPURLResponse* HTTPURLResponse() const override { return m_HTTPURLResponse.get(); }
    Id<HVResponseHandlerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVResponseHandlerDelegate>& delegate) override { m_delegate = WeakId<HVResponseHandlerDelegate>(delegate); }

    // The body's bytes: unchanged to the delegate here; to the processor
    // in the subclasses.
    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol* buffer, HVReceivedData* data) override;
    void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol* buffer, uint32_t count) override;
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol* buffer, NSError* error) override;

    // A processed response is the final response (the streamed handler
    // tells which one is last).
    void responseProcessorDidProcessResponse(HVResponseProcessor* processor, NSObject* response) override;
    void responseProcessorDidFailWithError(HVResponseProcessor* processor, NSError* error) override;

    // After the handler's own stages of the same kind.
    void addDataValidator(const Id<HVDataValidating>& validator) override;
    void addContentValidator(const Id<HVContentValidating>& validator) override;
    void addDataHook(const Id<HVDataHooking>& hook) override;
    void addContentHook(const Id<HVContentHooking>& hook) override;
    void addResponseHook(const Id<HVResponseHooking>& hook) override;
    void addErrorHook(const Id<HVErrorHooking>& hook) override;

    HVResponseProcessor* processor() const { return m_processor.get(); }
    HVResponseProcessorConfiguration* configuration() const { return m_configuration.get(); }

    // "<Class: 0x...; receivedDataBuffer = ...>"
    Ref<NSString> description() const override;

protected:
    // The checks and texts of HVResponseHandler; the handler becomes the
    // buffer's delegate and gets an empty configuration.
    HVJSONResponseHandlerInternal(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response);
    // The time sync hook, the content-type validator with the types, the
    // empty-body validator; after the content validators a subclass adds,
    // the log hook and the session invalidator (see finishConfiguration).
    void addLeadingStages(NSSet* contentTypes);
    void finishConfiguration(const Id<HVDataSerializing>& serializer, const Id<HVContentInterpreting>& interpreter);

private:
    const Id<HVRequest> m_request;
    const Id<HVReceivedDataBufferProtocol> m_receivedDataBuffer;
    const Ref<NSHTTPURLResponse> m_HTTPURLResponse;
    WeakId<HVResponseHandlerDelegate> m_delegate;
    Ref<HVResponseProcessorConfiguration> m_configuration;
    Ref<HVResponseProcessor> m_processor;
};
