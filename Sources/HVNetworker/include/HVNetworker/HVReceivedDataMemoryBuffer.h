// HVReceivedDataMemoryBuffer.h: collects the whole body and delivers it
// once, when it is closed (the delegate still sees an open buffer then).
#pragma once

#include <HVNetworker/HVReceivedData.h>

class HVReceivedDataMemoryBuffer : public NSObject, public HVReceivedDataBufferProtocol, public HVTestable {
    OBJC_CLASS(HVReceivedDataMemoryBuffer, NSObject, HVReceivedDataBufferProtocol, HVTestable)
public:
    HVReceivedDataMemoryBuffer();
    ~HVReceivedDataMemoryBuffer() override;

    void open() override;
    void close() override;
    void appendData(NSData* data) override;
    uint32_t length() const override;
    Id<HVReceivedDataBufferDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const Id<HVReceivedDataBufferDelegate>& delegate) override { m_delegate = WeakId<HVReceivedDataBufferDelegate>(delegate); }
    bool isOpen() const { return m_opened; }

    // "<HVReceivedDataMemoryBuffer: 0x...; isOpen = YES; currentBufferLength = 3>"
    Ref<NSString> description() const override;

private:
    Ref<NSMutableData> m_data;
    bool m_opened { false };
    WeakId<HVReceivedDataBufferDelegate> m_delegate;
};
