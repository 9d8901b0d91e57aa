// HVInvalidating.h: the protocol of objects that can be shut down. After
// invalidate, isValid answers NO; what else still works is the class's to
// say.
#pragma once

#include <ObjC/NSObject.h>

class HVInvalidating {
    OBJC_PROTOCOL(HVInvalidating, NSObjectProtocol)
public:
    virtual ~HVInvalidating() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};
