// HVReceivedDataMemoryBuffer.cpp
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVReceivedDataMemoryBuffer)

HVReceivedDataMemoryBuffer::HVReceivedDataMemoryBuffer() = default;
HVReceivedDataMemoryBuffer::~HVReceivedDataMemoryBuffer() = default;

void HVReceivedDataMemoryBuffer::open()
{
    if (m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer is already opened and can't be opened twice!");
    m_data = NSMutableData::data();
    m_opened = true;
}

void HVReceivedDataMemoryBuffer::appendData(NSData* data)
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before it can be appended to.");
    if (data)
        m_data->appendData(data);
    Id<HVReceivedDataBufferDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(receivedDataBuffer:didAppendBytes:)))
        delegate->receivedDataBufferDidAppendBytes(this, data ? static_cast<uint32_t>(data->length()) : 0);
}

void HVReceivedDataMemoryBuffer::close()
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before it can be closed.");
    auto received = make<HVReceivedData>(m_data);
    if (Id<HVReceivedDataBufferDelegate> delegate = this->delegate())
        delegate->receivedDataBufferDidReceiveData(this, received);
    m_opened = false;
}

uint32_t HVReceivedDataMemoryBuffer::length() const
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before its length can be determined.");
    return static_cast<uint32_t>(m_data->length());
}

Ref<NSString> HVReceivedDataMemoryBuffer::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("isOpen"), m_opened ? NSSTR("YES") : NSSTR("NO") },
        { NSSTR("currentBufferLength"), NSNumber::numberWithUnsignedInt(m_data ? static_cast<uint32_t>(m_data->length()) : 0) },
    }));
}
