// CAGradientLayer.h: a layer that draws a colour gradient over its
// background, along the line from startPoint to endPoint (unit coordinates
// of the bounds, y down), the colours placed at `locations` (spread evenly
// without them) and extended beyond both ends. colors, locations,
// startPoint and endPoint animate.
#pragma once

#include <QuartzCore/CALayer.h>

class NSArray;

extern NSString* const kCAGradientLayerAxial;

class CAGradientLayer : public CALayer {
    OBJC_CLASS(CAGradientLayer, CALayer)
public:
    CAGradientLayer();
    ~CAGradientLayer() override;
    static Ref<CAGradientLayer> layer() { return make<CAGradientLayer>(); }

    // Bridged CGColors (CFBridgingObject).
    NSArray* colors() const { return m_colors.get(); }
    void setColors(NSArray* colors);
    // NSNumbers from 0 to 1, one per colour.
    NSArray* locations() const { return m_locations.get(); }
    void setLocations(NSArray* locations);
    // (0.5, 0) and (0.5, 1) by default: top to bottom.
    CGPoint startPoint() const { return m_startPoint; }
    void setStartPoint(CGPoint point);
    CGPoint endPoint() const { return m_endPoint; }
    void setEndPoint(CGPoint point);
    // kCAGradientLayerAxial, the only kind drawn.
    NSString* type() const { return m_type.get(); }
    void setType(NSString* type);

    bool isImplicitlyAnimatedKey(NSString* key) const override;
    void renderOwnContent(CGContextRef context) const override;

protected:
    void copyModelValuesTo(CALayer* copy) const override;

private:
    Ref<NSArray> m_colors;
    Ref<NSArray> m_locations;
    CGPoint m_startPoint { 0.5, 0 };
    CGPoint m_endPoint { 0.5, 1 };
    Ref<NSString> m_type;
};
