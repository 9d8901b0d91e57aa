// HVHTTPErrorResponseHandler.cpp
#include <HVNetworker/HVHTTPErrorResponseHandler.h>

#include <HVNetworker/HVLogResponseHook.h>
#include <HVNetworker/HVResponseProcessorConfiguration.h>
#include <HVNetworker/HVSessionInvalidatorHook.h>
#include <HVNetworker/HVStringFromDataResponseSerializer.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURLResponse.h>

NSString* const HVResponseHandlerDomain = NSString::constantString("HVResponseHandlerDomain");
NSString* const HVResponseHandlerContentErrorKey = NSString::constantString("HVResponseHandlerContentErrorKey");

OBJC_REGISTER_CLASS(HVHTTPErrorResponseHandler)

HVHTTPErrorResponseHandler::HVHTTPErrorResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response)
    : m_request(request)
    , m_receivedDataBuffer(buffer)
    , m_HTTPURLResponse(response)
{
    HVCheckResponseHandlerArguments(request, buffer, response);
    buffer->setDelegate(Id<HVReceivedDataBufferDelegate>(this));
    m_configuration = make<HVResponseProcessorConfiguration>();
    m_configuration->addContentHook(Id<HVContentHooking>(make<HVLogResponseHook>()));
    m_configuration->addErrorHook(Id<HVErrorHooking>(make<HVSessionInvalidatorHook>()));
    m_processor = make<HVResponseProcessor>(request, Id<HVDataSerializing>(make<HVStringFromDataResponseSerializer>()), nullptr, response);
    m_processor->setDelegate(Id<HVResponseProcessorDelegate>(this));
}

HVHTTPErrorResponseHandler::~HVHTTPErrorResponseHandler()
{
    if (m_receivedDataBuffer)
        m_receivedDataBuffer->setDelegate(nullptr);
}

void HVHTTPErrorResponseHandler::openHandler()
{
    m_receivedDataBuffer->open();
}

void HVHTTPErrorResponseHandler::handleData(NSData* data)
{
    m_receivedDataBuffer->appendData(data);
}

void HVHTTPErrorResponseHandler::closeHandler()
{
    m_receivedDataBuffer->close();
}

void HVHTTPErrorResponseHandler::receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data)
{
    Ref<HVHTTPErrorResponseHandler> protectedThis(this);
    data->performRead([&](NSData* bytes) { m_processor->processData(bytes, m_configuration); });
}

void HVHTTPErrorResponseHandler::receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol*, uint32_t count)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidProcessBytes(this, count);
}

void HVHTTPErrorResponseHandler::receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

void HVHTTPErrorResponseHandler::responseProcessorDidProcessResponse(HVResponseProcessor*, NSObject* response)
{
    Ref<NSError> error = NSError::errorWithDomain(HVResponseHandlerDomain, 1, NSDictionary::dictionaryWithObject(response, HVResponseHandlerContentErrorKey));
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

void HVHTTPErrorResponseHandler::responseProcessorDidFailWithError(HVResponseProcessor*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

void HVHTTPErrorResponseHandler::addDataValidator(const Id<HVDataValidating>& validator)
{
    m_configuration->addDataValidator(validator);
}

void HVHTTPErrorResponseHandler::addContentValidator(const Id<HVContentValidating>& validator)
{
    m_configuration->addContentValidator(validator);
}

void HVHTTPErrorResponseHandler::addDataHook(const Id<HVDataHooking>& hook)
{
    m_configuration->addDataHook(hook);
}

void HVHTTPErrorResponseHandler::addContentHook(const Id<HVContentHooking>& hook)
{
    m_configuration->addContentHook(hook);
}

void HVHTTPErrorResponseHandler::addResponseHook(const Id<HVResponseHooking>& hook)
{
    m_configuration->addResponseHook(hook);
}

void HVHTTPErrorResponseHandler::addErrorHook(const Id<HVErrorHooking>& hook)
{
    m_configuration->addErrorHook(hook);
}

Ref<NSString> HVHTTPErrorResponseHandler::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("receivedDataBuffer"), m_receivedDataBuffer.object() },
        { NSSTR("request"), m_request.object() },
        { NSSTR("HTTPURLResponse"), m_HTTPURLResponse },
    }));
}
