// HVJSONResponseHandlerInternal.cpp
#include <HVNetworker/HVJSONResponseHandlerInternal.h>

#include <HVNetworker/HVHTTPContentTypeDataValidator.h>
#include <HVNetworker/HVLogResponseHook.h>
#include <HVNetworker/HVNonNilDataValidator.h>
#include <HVNetworker/HVResponseProcessorConfiguration.h>
#include <HVNetworker/HVSessionInvalidatorHook.h>
#include <HVNetworker/HVTimeSyncHook.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVJSONResponseHandlerInternal)

HVJSONResponseHandlerInternal::HVJSONResponseHandlerInternal(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response)
    : m_request(request)
    , m_receivedDataBuffer(buffer)
    , m_HTTPURLResponse(response)
{
    HVCheckResponseHandlerArguments(request, buffer, response);
    buffer->setDelegate(Id<HVReceivedDataBufferDelegate>(this));
    m_configuration = make<HVResponseProcessorConfiguration>();
}

HVJSONResponseHandlerInternal::~HVJSONResponseHandlerInternal()
{
    if (m_receivedDataBuffer)
        m_receivedDataBuffer->setDelegate(nullptr);
}

void HVJSONResponseHandlerInternal::addLeadingStages(NSSet* contentTypes)
{
    m_configuration->addDataHook(Id<HVDataHooking>(make<HVTimeSyncHook>()));
    m_configuration->addDataValidator(Id<HVDataValidating>(make<HVHTTPContentTypeDataValidator>(contentTypes)));
    m_configuration->addDataValidator(Id<HVDataValidating>(make<HVNonNilDataValidator>()));
}

void HVJSONResponseHandlerInternal::finishConfiguration(const Id<HVDataSerializing>& serializer, const Id<HVContentInterpreting>& interpreter)
{
    m_configuration->addContentHook(Id<HVContentHooking>(make<HVLogResponseHook>()));
    m_configuration->addErrorHook(Id<HVErrorHooking>(make<HVSessionInvalidatorHook>()));
    m_processor = make<HVResponseProcessor>(m_request, serializer, interpreter, m_HTTPURLResponse.get());
    m_processor->setDelegate(Id<HVResponseProcessorDelegate>(this));
}

void HVJSONResponseHandlerInternal::openHandler()
{
    m_receivedDataBuffer->open();
}

void HVJSONResponseHandlerInternal::handleData(NSData* data)
{
    m_receivedDataBuffer->appendData(data);
}

void HVJSONResponseHandlerInternal::closeHandler()
{
    m_receivedDataBuffer->close();
}

void HVJSONResponseHandlerInternal::receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data)
{
    Ref<HVJSONResponseHandlerInternal> protectedThis(this);
    data->performRead([&](NSData* bytes) {
        if (m_processor) {
            m_processor->processData(bytes, m_configuration);
            return;
        }
        if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
            delegate->responseHandlerDidHandleResponse(this, bytes, true);
    });
}

void HVJSONResponseHandlerInternal::receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol*, uint32_t count)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidProcessBytes(this, count);
}

void HVJSONResponseHandlerInternal::receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

void HVJSONResponseHandlerInternal::responseProcessorDidProcessResponse(HVResponseProcessor*, NSObject* response)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidHandleResponse(this, response, true);
}

void HVJSONResponseHandlerInternal::responseProcessorDidFailWithError(HVResponseProcessor*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

void HVJSONResponseHandlerInternal::addDataValidator(const Id<HVDataValidating>& validator)
{
    m_configuration->addDataValidator(validator);
}

void HVJSONResponseHandlerInternal::addContentValidator(const Id<HVContentValidating>& validator)
{
    m_configuration->addContentValidator(validator);
}

void HVJSONResponseHandlerInternal::addDataHook(const Id<HVDataHooking>& hook)
{
    m_configuration->addDataHook(hook);
}

void HVJSONResponseHandlerInternal::addContentHook(const Id<HVContentHooking>& hook)
{
    m_configuration->addContentHook(hook);
}

void HVJSONResponseHandlerInternal::addResponseHook(const Id<HVResponseHooking>& hook)
{
    m_configuration->addResponseHook(hook);
}

void HVJSONResponseHandlerInternal::addErrorHook(const Id<HVErrorHooking>& hook)
{
    m_configuration->addErrorHook(hook);
}

Ref<NSString> HVJSONResponseHandlerInternal::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(m_receivedDataBuffer.object(), NSSTR("receivedDataBuffer")));
}
