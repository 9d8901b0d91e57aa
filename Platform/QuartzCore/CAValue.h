// CAValue.h: the values animations interpolate, and reading and writing
// them on layers by key path. Private to QuartzCore.
//
// Numbers, points, sizes, rectangles, transforms and colours interpolate
// component by component (affine transforms through their translation,
// rotation, scale and shear, so that a turn stays a turn); lists element
// by element; paths point by point when they have the same elements. Other
// values (images, strings) do not interpolate: they switch halfway.
#pragma once

#include <QuartzCore/CATransform3D.h>

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGPath.h>
#include <ObjC/NSObject.h>

#include <vector>

class CALayer;
class NSString;

struct CAValue {
    enum class Kind { None, Number, Point, Size, Rect, Transform, Color, List, Path, Object };

    Kind kind { Kind::None };
    double number { 0 };
    CGPoint point {};
    CGSize size {};
    CGRect rect {};
    CATransform3D transform {};
    CGColorRGBA color {};
    std::vector<CAValue> list;
    Ref<CGPath> path;
    Ref<NSObject> object;

    static CAValue makeNumber(double value);
    static CAValue makePoint(CGPoint value);
    static CAValue makeSize(CGSize value);
    static CAValue makeRect(CGRect value);
    static CAValue makeTransform(const CATransform3D& value);
    // A null colour is transparent black.
    static CAValue makeColor(CGColorRef value);
    static CAValue makePath(CGPathRef value);

    bool isNone() const { return kind == Kind::None; }
    // Numbers, NSValues of the geometry types, bridged colours and paths,
    // arrays of those; anything else is kept as an object. Nil is None.
    static CAValue fromObject(NSObject* object);
    Ref<NSObject> toObject() const;
    Ref<CGColor> makeCGColor() const;

    static CAValue interpolate(const CAValue& from, const CAValue& to, double fraction);
    // Component sums and differences, for additive, cumulative and "by"
    // animations; the first value where the kinds differ.
    static CAValue add(const CAValue& a, const CAValue& b);
    static CAValue subtract(const CAValue& a, const CAValue& b);
    static CAValue multiply(const CAValue& a, double factor);
    // A distance between two values of a kind, for paced keyframes.
    static double distance(const CAValue& a, const CAValue& b);
};

// The value of an animatable key path ("position", "position.x",
// "transform.rotation.z", "bounds.size.width", a subclass's or a dynamic
// key) of a layer; None when the key has no value.
CAValue CALayerGetAnimatableValue(const CALayer* layer, NSString* keyPath);
// Sets it on a layer (a presentation copy: no actions run).
void CALayerSetAnimatableValue(CALayer* layer, NSString* keyPath, const CAValue& value);

// An affine transform as translation, rotation, scale and shear.
struct CADecomposedTransform {
    CGFloat translationX { 0 }, translationY { 0 };
    CGFloat scaleX { 1 }, scaleY { 1 };
    CGFloat rotation { 0 };
    CGFloat shear { 0 };
};
CADecomposedTransform CADecomposeAffineTransform(CGAffineTransform transform);
CGAffineTransform CAComposeAffineTransform(const CADecomposedTransform& parts);

// What a property animation writes: `value`, moved on by `perPass` for each
// completed pass of a cumulative animation, added to `underlying` for an
// additive one.
CAValue CAResolveAnimatedValue(bool additive, bool cumulative, const CAValue& underlying, const CAValue& value, const CAValue& perPass, double iteration);
