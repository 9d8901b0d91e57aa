// HVResponseHandler.cpp
#include <HVNetworker/HVResponseHandler.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVResponseHandler)

void HVCheckResponseHandlerArguments(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "Request cannot be nil.");
    if (!buffer)
        NSException::raise(NSInvalidArgumentException, "Response buffer cannot be nil.");
    if (buffer->delegate())
        NSException::raise(NSInvalidArgumentException, "Response buffer cannot have an existing delegate");
    if (!response)
        NSException::raise(NSInvalidArgumentException, "HTTPURLResponse cannot be nil.");
}

HVResponseHandler::HVResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response)
    : m_request(request)
    , m_receivedDataBuffer(buffer)
    , m_HTTPURLResponse(response)
{
    HVCheckResponseHandlerArguments(request, buffer, response);
    buffer->setDelegate(Id<HVReceivedDataBufferDelegate>(this));
}

HVResponseHandler::~HVResponseHandler()
{
    if (m_receivedDataBuffer)
        m_receivedDataBuffer->setDelegate(nullptr);
}

void HVResponseHandler::openHandler()
{
    m_receivedDataBuffer->open();
}

void HVResponseHandler::handleData(NSData* data)
{
    m_receivedDataBuffer->appendData(data);
}

void HVResponseHandler::closeHandler()
{
    m_receivedDataBuffer->close();
}

void HVResponseHandler::receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data)
{
    Ref<NSData> bytes;
    data->performRead([&](NSData* read) { bytes = read; });
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidHandleResponse(this, bytes, true);
}

void HVResponseHandler::receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol*, uint32_t count)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidProcessBytes(this, count);
}

void HVResponseHandler::receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

Ref<NSString> HVResponseHandler::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(m_receivedDataBuffer.object(), NSSTR("receivedDataBuffer")));
}
