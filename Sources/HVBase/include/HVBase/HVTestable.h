// HVTestable.h: the marker of classes that offer test hooks (methods named
// for tests, inspection of their state). It has no operations.
#pragma once

#include <ObjC/NSObject.h>

class HVTestable {
    OBJC_PROTOCOL(HVTestable, NSObjectProtocol)
public:
    virtual ~HVTestable() = default;
};
