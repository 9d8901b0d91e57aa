// HVNoGeometryLayoutLayer.h: a layer whose geometry changes do not ask for
// layout ("needsLayoutOnGeometryChange" defaults to NO).
#pragma once

#include <QuartzCore/CALayer.h>

class HVNoGeometryLayoutLayer : public CALayer {
    OBJC_CLASS(HVNoGeometryLayoutLayer, CALayer)
public:
    HVNoGeometryLayoutLayer() = default;
    ~HVNoGeometryLayoutLayer() override;

    Ref<NSObject> defaultValueForKey(NSString* key) const override;
};
