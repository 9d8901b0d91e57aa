// expect: declares itself with OBJC_CLASS
#include <ObjC/NSObject.h>

class CFBase : public NSObject {
    OBJC_CLASS(CFBase, NSObject)
};
OBJC_REGISTER_CLASS(CFBase)

class CFDerived : public CFBase {
#ifndef FAULT
    OBJC_CLASS(CFDerived, CFBase)
#endif
};
#ifndef FAULT
OBJC_REGISTER_CLASS(CFDerived)
#endif

Ref<NSObject> makeOne()
{
    return make<CFDerived>();
}
