// HVReceivedChunkedDataMemoryBuffer.h: the buffer of graph batch
// responses. A streamed batch body is a sequence of chunks, each ended by
// CR LF; every non-empty chunk is delivered as soon as its terminator has
// arrived. A body without chunks is delivered whole at close (empty leading
// chunks removed); after chunks, what is left at close must be LF, CR or
// space only (else a non-fatal assertion) and is dropped.
#pragma once

#include <HVNetworker/HVReceivedData.h>

class HVReceivedChunkedDataMemoryBuffer : public NSObject, public HVReceivedDataBufferProtocol, public HVTestable {
    OBJC_CLASS(HVReceivedChunkedDataMemoryBuffer, NSObject, HVReceivedDataBufferProtocol, HVTestable)
public:
    HVReceivedChunkedDataMemoryBuffer();
    ~HVReceivedChunkedDataMemoryBuffer() override;

    void open() override;
    void close() override;
    void appendData(NSData* data) override;
    // The bytes not yet delivered.
    uint32_t length() const override;
    Id<HVReceivedDataBufferDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVReceivedDataBufferDelegate>& delegate) override { m_delegate = WeakId<HVReceivedDataBufferDelegate>(delegate); }
    bool isOpen() const { return m_opened; }
    uint32_t chunksProcessed() const { return m_chunksProcessed; }

    // Searches only the bytes just appended (and the one before them).
    void _processNewData(int32_t count);
    // Whether the rest holds nothing but LF, CR and space.
    bool _isBufferConsumed() const;

    Ref<NSString> description() const override;

private:
    Ref<NSMutableData> m_data;
    bool m_opened { false };
    uint32_t m_chunksProcessed { 0 };
    WeakId<HVReceivedDataBufferDelegate> m_delegate;
};
