// HVReceivedData.h: the received-data buffers' interfaces, and one piece of
// a response body they hand to their delegate.
//
// A response handler owns a buffer, appends each piece of the body the
// requester hands it, and the buffer gives back whole units of data
// (HVReceivedData) when they are ready: the whole body at close, or each
// CR LF-terminated chunk of a streamed body. Buffers run on their handler's
// thread (the requester's queue) and take no locks.
#pragma once

#include <HVBase/HVTestable.h>

#include <Foundation/NSData.h>
#include <ObjC/Id.h>

#include <functional>
#include <string_view>

class HVReceivedData;
class HVReceivedDataBufferProtocol;

class HVReceivedDataBufferDelegate {
    OBJC_PROTOCOL(HVReceivedDataBufferDelegate, NSObjectProtocol)
public:
    virtual ~HVReceivedDataBufferDelegate() = default;
    // receivedDataBuffer:didReceiveData:
    virtual void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol* buffer, HVReceivedData* data) = 0;
    // receivedDataBuffer:didFailWithError:
    virtual void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol* buffer, NSError* error) = 0;
    // receivedDataBuffer:didAppendBytes: (optional)
    virtual void receivedDataBufferDidAppendBytes(HVReceivedDataBufferProtocol* buffer, uint32_t count) { }
};
OBJC_METHOD_SELECTORS(HVReceivedDataBufferDelegate, (receivedDataBufferDidAppendBytes, "receivedDataBuffer:didAppendBytes:"))

class HVReceivedDataBufferProtocol {
    OBJC_PROTOCOL(HVReceivedDataBufferProtocol, NSObjectProtocol)
public:
    virtual ~HVReceivedDataBufferProtocol() = default;
    // Wrong-state calls raise NSInternalInconsistencyException.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void appendData(NSData* data) = 0;
    virtual uint32_t length() const = 0;
    virtual Id<HVReceivedDataBufferDelegate> delegate() const = 0;
    virtual void setDelegate(const Id<HVReceivedDataBufferDelegate>& delegate) = 0;
};

class HVReceivedData : public NSObject {
    OBJC_CLASS(HVReceivedData, NSObject)
public:
    // initWithData: (kept, not copied).
    explicit HVReceivedData(NSData* data);
    ~HVReceivedData() override;

    uint32_t length() const { return static_cast<uint32_t>(m_data->length()); }
    // Calls the block at once with the bytes; nothing for an empty block.
    void performRead(const std::function<void(NSData* bytes)>& block) const;

    // "<HVReceivedData: 0x...; length = 12>"
    Ref<NSString> description() const override;

private:
    const Ref<NSData> m_data;
};
