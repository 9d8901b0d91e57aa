// expect: a class derives from every protocol its OBJC_CLASS names
#include <ObjC/NSObject.h>

class CFListener {
    OBJC_PROTOCOL(CFListener)
public:
    virtual ~CFListener() = default;
};

#ifdef FAULT
class CFThing : public NSObject {
#else
class CFThing : public NSObject, public CFListener {
#endif
    OBJC_CLASS(CFThing, NSObject, CFListener)
};
OBJC_REGISTER_CLASS(CFThing)
