// NSDiscardableContent.h: objects whose content may be thrown away under
// memory pressure unless it is being accessed.
//
// beginContentAccess answers whether the content is (still) there and, when
// it is, keeps it until the matching endContentAccess; accesses nest.
#pragma once

#include <ObjC/NSObject.h>

class NSDiscardableContent {
    OBJC_PROTOCOL(NSDiscardableContent, NSObjectProtocol)
public:
    virtual ~NSDiscardableContent() = default;
    virtual bool beginContentAccess() = 0;
    virtual void endContentAccess() = 0;
    // Throws the content away when nobody is accessing it.
    virtual void discardContentIfPossible() = 0;
    virtual bool isContentDiscarded() const = 0;
};
