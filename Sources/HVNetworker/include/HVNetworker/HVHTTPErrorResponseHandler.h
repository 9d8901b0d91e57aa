// HVHTTPErrorResponseHandler.h: the handler of a response with an error
// status: the body is decoded as text, logged when response logging is on,
// and always delivered as a failure: HVResponseHandlerDomain code 1 with
// the text under HVResponseHandlerContentErrorKey (or the string
// serializer's error when the body is not UTF-8).
#pragma once

#include <HVNetworker/HVResponseHandler.h>
#include <HVNetworker/HVResponseProcessor.h>

class HVResponseProcessorConfiguration;

extern NSString* const HVResponseHandlerDomain;
extern NSString* const HVResponseHandlerContentErrorKey;

class HVHTTPErrorResponseHandler : public NSObject,
                                   public HVResponseProcessorDelegate,
                                   public HVReceivedDataBufferDelegate,
                                   public HVTestable,
                                   public HVHTTPResponseHandling,
                                   public HVConfigurableResponseProcessing {
    OBJC_CLASS(HVHTTPErrorResponseHandler, NSObject, HVResponseProcessorDelegate, HVReceivedDataBufferDelegate, HVTestable, HVHTTPResponseHandling,
        HVConfigurableResponseProcessing)
public:
    // The checks of HVResponseHandler; content hook HVLogResponseHook, error
    // hook HVSessionInvalidatorHook.
    HVHTTPErrorResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response);
    ~HVHTTPErrorResponseHandler() override;

    void openHandler() override;
    void handleData(NSData* data) override;
    void closeHandler() override;
    Id<HVRequest> request() const override { return m_request; }
    Id<HVReceivedDataBufferProtocol> receivedDataBuffer() const override { return m_receivedDataBuffer; }
    NSHTTPURLResponse* HTTPURLResponse() const override { return m_HTTPURLResponse.get(); }
    Id<HVResponseHandlerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVResponseHandlerDelegate>& delegate) override { m_delegate = WeakId<HVResponseHandlerDelegate>(delegate); }

    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol* buffer, HVReceivedData* data) override;
    void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol* buffer, uint32_t count) override;
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol* buffer, NSError* error) override;
    void responseProcessorDidProcessResponse(HVResponseProcessor* processor, NSObject* response) override;
    void responseProcessorDidFailWithError(HVResponseProcessor* processor, NSError* error) override;

    void addDataValidator(const Id<HVDataValidating>& validator) override;
    void addContentValidator(const Id<HVContentValidating>& validator) override;
    void addDataHook(const Id<HVDataHooking>& hook) override;
    void addContentHook(const Id<HVContentHooking>& hook) override;
    void addResponseHook(const Id<HVResponseHooking>& hook) override;
    void addErrorHook(const Id<HVErrorHooking>& hook) override;

    HVResponseProcessor* processor() const { return m_processor.get(); }
    HVResponseProcessorConfiguration* configuration() const { return m_configuration.get(); }
    Ref<NSString> description() const override;

private:
    const Id<HVRequest> m_request;
    const Id<HVReceivedDataBufferProtocol> m_receivedDataBuffer;
    const Ref<NSHTTPURLResponse> m_HTTPURLResponse;
    Ref<HVResponseProcessorConfiguration> m_configuration;
    Ref<HVResponseProcessor> m_processor;
    WeakId<HVResponseHandlerDelegate> m_delegate;
};
