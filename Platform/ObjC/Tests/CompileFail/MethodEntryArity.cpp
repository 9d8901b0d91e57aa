// expect: the selector has one colon per parameter of the member function
#include <ObjC/NSObject.h>
#include <ObjC/Reflection.h>

class CFFeed : public NSObject {
    OBJC_CLASS(CFFeed, NSObject)
public:
    void reload(NSObject*) { }
};
#ifdef FAULT
OBJC_REGISTER_CLASS(CFFeed, .methods = { objc_method<&CFFeed::reload, "reload">() })
#else
OBJC_REGISTER_CLASS(CFFeed, .methods = { objc_method<&CFFeed::reload, "reload:">() })
#endif
