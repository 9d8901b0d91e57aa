// HVTracerRunLoopObserver.h: measures run-loop passes as "Run Loop" trace
// sections. The installer creates the entry and exit observers and calls
// startTracer / stopTracer from them.
#pragma once

#include <HVBase/HVTracer.h>

#include <CoreFoundation/CFRunLoop.h>
#include <ObjC/NSObject.h>

#include <cstdint>
#include <functional>

class HVTracerRunLoopObserver : public NSObject {
    OBJC_CLASS(HVTracerRunLoopObserver, NSObject)
public:
    HVTracerRunLoopObserver();
    ~HVTracerRunLoopObserver() override;

    // Not owned.
    CFRunLoopObserverRef entryObserver() const { return m_entryObserver; }
    void setEntryObserver(CFRunLoopObserverRef observer) { m_entryObserver = observer; }
    CFRunLoopObserverRef exitObserver() const { return m_exitObserver; }
    void setExitObserver(CFRunLoopObserverRef observer) { m_exitObserver = observer; }

    // The open section, or nil.
    HVTracer* tracerID() const { return m_tracerID.get(); }

    // Both blocks must be set before the first start.
    const std::function<void()>& entryBlock() const { return m_entryBlock; }
    void setEntryBlock(std::function<void()> block) { m_entryBlock = std::move(block); }
    const std::function<void(uint64_t)>& exitBlock() const { return m_exitBlock; }
    void setExitBlock(std::function<void(uint64_t)> block) { m_exitBlock = std::move(block); }

    uint64_t loggingThreshold() const { return m_loggingThreshold; }
    void setLoggingThreshold(uint64_t threshold) { m_loggingThreshold = threshold; }

    // Calling thread only; a start while measuring and a stop while idle do
    // nothing.
    void startTracer();
    void stopTracer();

private:
    CFRunLoopObserverRef m_entryObserver { nullptr };
    CFRunLoopObserverRef m_exitObserver { nullptr };
    Ref<HVTracer> m_tracerID;
    std::function<void()> m_entryBlock;
    std::function<void(uint64_t)> m_exitBlock;
    uint64_t m_loggingThreshold { 0 };
};
