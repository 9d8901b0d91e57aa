// expect: OBJC_CLASS names the class it stands in
#include <ObjC/NSObject.h>

class CFCar : public NSObject {
    OBJC_CLASS(CFCar, NSObject)
};
OBJC_REGISTER_CLASS(CFCar)

class CFTruck : public CFCar {
#ifdef FAULT
    OBJC_CLASS(CFCar, CFCar)
#else
    OBJC_CLASS(CFTruck, CFCar)
#endif
};
OBJC_REGISTER_CLASS(CFTruck)
