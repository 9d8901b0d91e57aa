#include <QuartzCore/CAGradientLayer.h>

#include "CALayerInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <vector>

NSString* const kCAGradientLayerAxial = NSString::constantString("axial");

OBJC_REGISTER_CLASS(CAGradientLayer,
    .properties = {
        CA_KVC_ENTRY(CAGradientLayer, colors, setColors, Ref<NSArray>),
        CA_KVC_ENTRY(CAGradientLayer, locations, setLocations, Ref<NSArray>),
        CA_KVC_ENTRY(CAGradientLayer, startPoint, setStartPoint, CGPoint),
        CA_KVC_ENTRY(CAGradientLayer, endPoint, setEndPoint, CGPoint),
        CA_KVC_ENTRY(CAGradientLayer, type, setType, Ref<NSString>),
    })

CAGradientLayer::CAGradientLayer() = default;

CAGradientLayer::~CAGradientLayer() = default;

void CAGradientLayer::setColors(NSArray* colors)
{
    Id<CAAction> action = actionForChange(NSSTR("colors"));
    m_colors = colors ? NSArray::arrayWithArray(colors) : nullptr;
    didChange(NSSTR("colors"), action);
}

void CAGradientLayer::setLocations(NSArray* locations)
{
    Id<CAAction> action = actionForChange(NSSTR("locations"));
    m_locations = locations ? NSArray::arrayWithArray(locations) : nullptr;
    didChange(NSSTR("locations"), action);
}

void CAGradientLayer::setStartPoint(CGPoint point)
{
    if (CGPointEqualToPoint(point, m_startPoint))
        return;
    Id<CAAction> action = actionForChange(NSSTR("startPoint"));
    m_startPoint = point;
    didChange(NSSTR("startPoint"), action);
}

void CAGradientLayer::setEndPoint(CGPoint point)
{
    if (CGPointEqualToPoint(point, m_endPoint))
        return;
    Id<CAAction> action = actionForChange(NSSTR("endPoint"));
    m_endPoint = point;
    didChange(NSSTR("endPoint"), action);
}

void CAGradientLayer::setType(NSString* type)
{
    m_type = type;
}

bool CAGradientLayer::isImplicitlyAnimatedKey(NSString* key) const
{
    if (key && (key->isEqualToString(NSSTR("colors")) || key->isEqualToString(NSSTR("locations")) || key->isEqualToString(NSSTR("startPoint"))
            || key->isEqualToString(NSSTR("endPoint"))))
        return true;
    return CALayer::isImplicitlyAnimatedKey(key);
}

void CAGradientLayer::copyModelValuesTo(CALayer* copy) const
{
    CALayer::copyModelValuesTo(copy);
    auto* gradient = cast<CAGradientLayer>(copy);
    gradient->m_colors = m_colors;
    gradient->m_locations = m_locations;
    gradient->m_startPoint = m_startPoint;
    gradient->m_endPoint = m_endPoint;
    gradient->m_type = m_type;
}

void CAGradientLayer::renderOwnContent(CGContextRef context) const
{
    if (!m_colors || !m_colors->count())
        return;
    std::vector<CGFloat> components;
    for (NSObject* object : *m_colors) {
        CGColorRGBA rgba = CGColorGetRGBA(CFBridgingCast<CGColor>(object));
        components.insert(components.end(), { rgba.red, rgba.green, rgba.blue, rgba.alpha });
    }
    size_t count = m_colors->count();
    std::vector<CGFloat> locations;
    if (m_locations && m_locations->count() == count) {
        for (NSObject* object : *m_locations) {
            auto* number = dyn_cast<NSNumber>(object);
            locations.push_back(number ? number->floatValue() : 0);
        }
    }
    if (count == 1) {
        // One colour fills the bounds.
        components.insert(components.end(), components.begin(), components.end());
        count = 2;
        locations.clear();
    }
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGGradient> gradient = CGGradientCreateWithColorComponents(rgb.get(), components.data(), locations.empty() ? nullptr : locations.data(), count);
    CGRect bounds = CGRectStandardize(this->bounds());
    CGPoint start = CGPointMake(bounds.origin.x + m_startPoint.x * bounds.size.width, bounds.origin.y + m_startPoint.y * bounds.size.height);
    CGPoint end = CGPointMake(bounds.origin.x + m_endPoint.x * bounds.size.width, bounds.origin.y + m_endPoint.y * bounds.size.height);
    CGContextSaveGState(context);
    CGContextBeginPath(context);
    CAAddRoundedRect(context, bounds, cornerRadius());
    CGContextClip(context);
    CGContextDrawLinearGradient(context, gradient.get(), start, end, kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(context);
}
