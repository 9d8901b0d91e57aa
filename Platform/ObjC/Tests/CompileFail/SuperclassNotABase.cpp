// expect: the superclass named by OBJC_CLASS is a base of the class
#include <ObjC/NSObject.h>

class CFVehicle : public NSObject {
    OBJC_CLASS(CFVehicle, NSObject)
};
OBJC_REGISTER_CLASS(CFVehicle)

class CFBoat : public NSObject {
#ifdef FAULT
    OBJC_CLASS(CFBoat, CFVehicle)
#else
    OBJC_CLASS(CFBoat, NSObject)
#endif
};
OBJC_REGISTER_CLASS(CFBoat)
