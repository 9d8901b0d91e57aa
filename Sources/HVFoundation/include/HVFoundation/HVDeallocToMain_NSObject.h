// HVDeallocToMain_NSObject.h: a base class whose instances are always
// destroyed on the main thread, whichever thread drops the last reference.
//
// It keeps its own reference count in steps of two: 0 is one reference,
// each further reference adds 2, the low bit marks an object being
// destroyed and -2 means the last reference is gone and destruction has not
// begun. Misuse (retaining a destroyed object, releasing too often) stops
// the process. Any thread.
#pragma once

#include <ObjC/NSObject.h>

#include <atomic>

class HVDeallocToMain_NSObject : public NSObject {
    OBJC_CLASS(HVDeallocToMain_NSObject, NSObject)
public:
    HVDeallocToMain_NSObject() = default;

    void retain() const override;
    // The last release destroys the object at once on the main thread, or
    // queues its destruction on the main queue from any other thread.
    void release() const override;
    // For weak references: NO once the last reference has gone.
    bool tryRetain() const override;
    NSUInteger retainCount() const;
    bool isDeallocating() const;

protected:
    ~HVDeallocToMain_NSObject() override = default;

private:
    void destroy() const;

    mutable std::atomic<int32_t> m_retainCount { 0 };
};
