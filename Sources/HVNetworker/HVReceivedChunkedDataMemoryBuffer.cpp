// HVReceivedChunkedDataMemoryBuffer.cpp
#include <HVNetworker/HVReceivedChunkedDataMemoryBuffer.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <cstring>

OBJC_REGISTER_CLASS(HVReceivedChunkedDataMemoryBuffer)

namespace {

// The position of the first CR LF in [from, end), or -1.
ptrdiff_t findTerminator(const uint8_t* bytes, size_t from, size_t end)
{
    for (size_t i = from; i + 1 < end; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n')
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

}

HVReceivedChunkedDataMemoryBuffer::HVReceivedChunkedDataMemoryBuffer() = default;
HVReceivedChunkedDataMemoryBuffer::~HVReceivedChunkedDataMemoryBuffer() = default;

void HVReceivedChunkedDataMemoryBuffer::open()
{
    if (m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer is already opened and can't be opened twice!");
    m_data = NSMutableData::data();
    m_opened = true;
    m_chunksProcessed = 0;
}

void HVReceivedChunkedDataMemoryBuffer::appendData(NSData* data)
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before it can be appended to.");
    uint32_t count = data ? static_cast<uint32_t>(data->length()) : 0;
    if (data)
        m_data->appendData(data);
    Id<HVReceivedDataBufferDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(receivedDataBuffer:didAppendBytes:)))
        delegate->receivedDataBufferDidAppendBytes(this, count);
    _processNewData(static_cast<int32_t>(count));
}

void HVReceivedChunkedDataMemoryBuffer::_processNewData(int32_t count)
{
    size_t length = m_data->length();
    if (!length || count <= 0)
        return;
    auto newBytes = static_cast<size_t>(count);
    const auto* bytes = static_cast<const uint8_t*>(m_data->bytes());
    size_t searchFrom = length - newBytes;
    // A terminator may be split between two appends.
    if (length != newBytes && bytes[searchFrom - 1] == '\r')
        --searchFrom;
    size_t consumed = 0;
    Ref<HVReceivedChunkedDataMemoryBuffer> protectedThis(this);
    for (ptrdiff_t terminator = findTerminator(bytes, searchFrom, length); terminator >= 0; terminator = findTerminator(bytes, consumed, length)) {
        auto end = static_cast<size_t>(terminator);
        if (end > consumed) {
            ++m_chunksProcessed;
            auto chunk = make<HVReceivedData>(NSData::dataWithBytes(bytes + consumed, static_cast<NSUInteger>(end - consumed)));
            if (Id<HVReceivedDataBufferDelegate> delegate = this->delegate())
                delegate->receivedDataBufferDidReceiveData(this, chunk);
            if (!m_opened || !m_data)
                return;
            // The delegate may not change the store, but read it again.
            bytes = static_cast<const uint8_t*>(m_data->bytes());
        }
        consumed = end + 2;
        if (consumed >= length)
            break;
    }
    if (consumed)
        m_data->replaceBytesInRange(NSMakeRange(0, static_cast<NSUInteger>(consumed)), nullptr, 0);
}

bool HVReceivedChunkedDataMemoryBuffer::_isBufferConsumed() const
{
    if (!m_data)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(m_data->bytes());
    for (size_t i = 0; i < m_data->length(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != ' ')
            return false;
    }
    return true;
}

void HVReceivedChunkedDataMemoryBuffer::close()
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before it can be closed.");
    m_opened = false;
    if (m_chunksProcessed) {
        if (!_isBufferConsumed())
            HVFailAssert("Found invalid trailing data in streamed API response.");
        return;
    }
    // A body without chunks: its leading empty chunks go.
    const auto* bytes = static_cast<const uint8_t*>(m_data->bytes());
    size_t start = 0;
    while (start + 1 < m_data->length() && bytes[start] == '\r' && bytes[start + 1] == '\n')
        start += 2;
    auto received = make<HVReceivedData>(NSData::dataWithBytes(bytes + start, static_cast<NSUInteger>(m_data->length() - start)));
    if (Id<HVReceivedDataBufferDelegate> delegate = this->delegate())
        delegate->receivedDataBufferDidReceiveData(this, received);
}

uint32_t HVReceivedChunkedDataMemoryBuffer::length() const
{
    if (!m_opened)
        NSException::raise(NSInternalInconsistencyException, "Buffer must be opened before its length can be determined.");
    return static_cast<uint32_t>(m_data->length());
}

Ref<NSString> HVReceivedChunkedDataMemoryBuffer::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("isOpen"), m_opened ? NSSTR("YES") : NSSTR("NO") },
        { NSSTR("currentBufferLength"), NSNumber::numberWithUnsignedInt(m_data ? static_cast<uint32_t>(m_data->length()) : 0) },
        { NSSTR("chunksProcessed"), NSNumber::numberWithUnsignedInt(m_chunksProcessed) },
        { NSSTR("bufferConsumed"), _isBufferConsumed() ? NSSTR("YES") : NSSTR("NO") },
    }));
}
