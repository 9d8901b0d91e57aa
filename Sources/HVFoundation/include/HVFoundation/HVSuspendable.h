// HVSuspendable.h: something that can be paused and resumed.
#pragma once

#include <ObjC/NSObject.h>

class HVSuspendable {
    OBJC_PROTOCOL(HVSuspendable)
public:
    virtual ~HVSuspendable() = default;
    virtual bool isSuspended() const = 0;
    virtual void setSuspended(bool suspended) = 0;
};
