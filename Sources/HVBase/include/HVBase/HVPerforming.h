// HVPerforming.h: objects that run blocks in their own execution context (a
// dispatch queue or a thread). Services take one where they must know
// where to deliver results (callbackPerformer, responsePerformer, ...).
#pragma once

#include <ObjC/Id.h>

#include <functional>

class HVPerforming {
    OBJC_PROTOCOL(HVPerforming)
public:
    virtual ~HVPerforming() = default;
    // Runs the block later in the performer's context; returns at once.
    virtual void performBlock(std::function<void()> block) = 0;
    // Runs the block in the performer's context and returns after it ran.
    virtual void performBlockAndWait(std::function<void()> block) = 0;
    // Whether the calling code runs in the performer's context now.
    virtual bool isCurrentPerformer() const = 0;
};
