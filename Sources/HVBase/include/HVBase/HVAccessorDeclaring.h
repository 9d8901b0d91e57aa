// HVAccessorDeclaring.h: a class that names the accessor of its shared
// instance. An adopting class registers the class method
// "singletonAccessor", which answers the selector of that accessor (itself
// a registered class method), so that the provider map can obtain the
// shared instance without knowing the class:
//
//   OBJC_REGISTER_CLASS(HVLocaleMap, .classMethods = {
//       objc_class_method<&HVLocaleMap::singletonAccessor, "singletonAccessor">(),
//       objc_class_method<&HVLocaleMap::sharedMapObject, "sharedMap">() })
#pragma once

#include <ObjC/NSObject.h>

class HVAccessorDeclaring {
    OBJC_PROTOCOL(HVAccessorDeclaring, NSObjectProtocol)
public:
    virtual ~HVAccessorDeclaring() = default;
};
