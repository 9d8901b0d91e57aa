// HVFileBasedResponseHandler.cpp
#include <HVNetworker/HVFileBasedResponseHandler.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(HVFileBasedResponseHandler)

HVFileBasedResponseHandler::HVFileBasedResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer)
    : m_request(request)
    , m_receivedDataBuffer(buffer)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "request cannot be nil.");
    if (!buffer)
        NSException::raise(NSInvalidArgumentException, "receivedDataBuffer cannot be nil.");
    if (buffer->delegate())
        NSException::raise(NSInvalidArgumentException, "receivedDataBuffer's delegate should be nil.");
    buffer->setDelegate(Id<HVReceivedDataBufferDelegate>(this));
}

HVFileBasedResponseHandler::~HVFileBasedResponseHandler()
{
    if (m_receivedDataBuffer)
        m_receivedDataBuffer->setDelegate(nullptr);
}

void HVFileBasedResponseHandler::openHandler()
{
    m_receivedDataBuffer->open();
}

void HVFileBasedResponseHandler::handleData(NSData* data)
{
    m_receivedDataBuffer->appendData(data);
}

void HVFileBasedResponseHandler::closeHandler()
{
    m_receivedDataBuffer->close();
}

void HVFileBasedResponseHandler::receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data)
{
    Ref<NSData> bytes;
    data->performRead([&](NSData* read) { bytes = read; });
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidHandleResponse(this, bytes, true);
}

void HVFileBasedResponseHandler::receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol*, uint32_t count)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidProcessBytes(this, count);
}

void HVFileBasedResponseHandler::receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError* error)
{
    if (Id<HVResponseHandlerDelegate> delegate = this->delegate())
        delegate->responseHandlerDidFailWithError(this, error);
}

Ref<NSString> HVFileBasedResponseHandler::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(m_receivedDataBuffer.object(), NSSTR("receivedDataBuffer")));
}
