#include <HVFoundation/HVNoGeometryLayoutLayer.h>

#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVNoGeometryLayoutLayer)

HVNoGeometryLayoutLayer::~HVNoGeometryLayoutLayer() = default;

Ref<NSObject> HVNoGeometryLayoutLayer::defaultValueForKey(NSString* key) const
{
    if (key && key->isEqualToString(NSSTR("needsLayoutOnGeometryChange")))
        return NSNumber::numberWithBool(false);
    return CALayer::defaultValueForKey(key);
}
