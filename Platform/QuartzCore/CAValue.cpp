#include "CAValue.h"

#include <QuartzCore/CALayer.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

// MARK: - Making values

CAValue CAValue::makeNumber(double value)
{
    CAValue result;
    result.kind = Kind::Number;
    result.number = value;
    return result;
}

CAValue CAValue::makePoint(CGPoint value)
{
    CAValue result;
    result.kind = Kind::Point;
    result.point = value;
    return result;
}

CAValue CAValue::makeSize(CGSize value)
{
    CAValue result;
    result.kind = Kind::Size;
    result.size = value;
    return result;
}

CAValue CAValue::makeRect(CGRect value)
{
    CAValue result;
    result.kind = Kind::Rect;
    result.rect = value;
    return result;
}

CAValue CAValue::makeTransform(const CATransform3D& value)
{
    CAValue result;
    result.kind = Kind::Transform;
    result.transform = value;
    return result;
}

CAValue CAValue::makeColor(CGColorRef value)
{
    CAValue result;
    result.kind = Kind::Color;
    result.color = CGColorGetRGBA(value);
    return result;
}

CAValue CAValue::makePath(CGPathRef value)
{
    CAValue result;
    if (!value)
        return result;
    result.kind = Kind::Path;
    result.path = const_cast<CGPath*>(value);
    return result;
}

CAValue CAValue::fromObject(NSObject* object)
{
    if (!object)
        return {};
    if (auto* number = dyn_cast<NSNumber>(object))
        return makeNumber(number->doubleValue());
    if (auto* value = dyn_cast<NSValue>(object)) {
        if (value->holds<CGPoint>())
            return makePoint(value->value<CGPoint>());
        if (value->holds<CGSize>())
            return makeSize(value->value<CGSize>());
        if (value->holds<CGRect>())
            return makeRect(value->value<CGRect>());
        if (value->holds<CATransform3D>())
            return makeTransform(value->value<CATransform3D>());
        if (value->holds<CGAffineTransform>())
            return makeTransform(CATransform3DMakeAffineTransform(value->value<CGAffineTransform>()));
    }
    if (CGColor* color = CFBridgingCast<CGColor>(object))
        return makeColor(color);
    if (CGPath* path = CFBridgingCast<CGPath>(object))
        return makePath(path);
    if (auto* array = dyn_cast<NSArray>(object)) {
        CAValue result;
        result.kind = Kind::List;
        for (NSObject* element : *array)
            result.list.push_back(fromObject(element));
        return result;
    }
    CAValue result;
    result.kind = Kind::Object;
    result.object = object;
    return result;
}

Ref<CGColor> CAValue::makeCGColor() const
{
    static CGColorSpace* const rgb = CGColorSpaceCreateDeviceRGB().leakRef();
    const CGFloat components[] = { color.red, color.green, color.blue, color.alpha };
    return CGColorCreate(rgb, components);
}

Ref<NSObject> CAValue::toObject() const
{
    switch (kind) {
    case Kind::None:
        return nullptr;
    case Kind::Number:
        return NSNumber::numberWithDouble(number);
    case Kind::Point:
        return NSValue::valueWithValue(point);
    case Kind::Size:
        return NSValue::valueWithValue(size);
    case Kind::Rect:
        return NSValue::valueWithValue(rect);
    case Kind::Transform:
        return NSValue::valueWithValue(transform);
    case Kind::Color:
        return CFBridgingObject(makeCGColor().get());
    case Kind::Path:
        return CFBridgingObject(path.get());
    case Kind::List: {
        Ref<NSMutableArray> array = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(list.size()));
        for (const CAValue& element : list) {
            Ref<NSObject> object = element.toObject();
            if (object)
                array->addObject(object.get());
        }
        return array;
    }
    case Kind::Object:
        return object;
    }
    return nullptr;
}

// MARK: - Transforms

static bool isAffine(const CATransform3D& t)
{
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 && t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

CADecomposedTransform CADecomposeAffineTransform(CGAffineTransform m)
{
    CADecomposedTransform parts;
    parts.translationX = m.tx;
    parts.translationY = m.ty;
    parts.scaleX = std::hypot(m.a, m.b);
    if (parts.scaleX == 0) {
        // Degenerate in x: read the rest from the second row.
        parts.scaleY = std::hypot(m.c, m.d);
        parts.rotation = parts.scaleY ? std::atan2(-m.c, m.d) : 0;
        parts.shear = 0;
        return parts;
    }
    parts.rotation = std::atan2(m.b, m.a);
    parts.shear = (m.a * m.c + m.b * m.d) / (parts.scaleX * parts.scaleX);
    parts.scaleY = (m.a * m.d - m.b * m.c) / parts.scaleX;
    return parts;
}

CGAffineTransform CAComposeAffineTransform(const CADecomposedTransform& parts)
{
    CGFloat cosine = std::cos(parts.rotation), sine = std::sin(parts.rotation);
    CGAffineTransform m;
    m.a = parts.scaleX * cosine;
    m.b = parts.scaleX * sine;
    m.c = parts.shear * m.a - parts.scaleY * sine;
    m.d = parts.shear * m.b + parts.scaleY * cosine;
    m.tx = parts.translationX;
    m.ty = parts.translationY;
    return m;
}

static CGFloat lerp(CGFloat a, CGFloat b, double t)
{
    return static_cast<CGFloat>(a + (b - a) * t);
}

static CATransform3D interpolateTransforms(const CATransform3D& a, const CATransform3D& b, double t)
{
    if (isAffine(a) && isAffine(b)) {
        CADecomposedTransform from = CADecomposeAffineTransform(CATransform3DGetAffineTransform(a));
        CADecomposedTransform to = CADecomposeAffineTransform(CATransform3DGetAffineTransform(b));
        // The shorter way round.
        CGFloat turn = to.rotation - from.rotation;
        if (turn > M_PI)
            to.rotation -= static_cast<CGFloat>(2 * M_PI);
        else if (turn < -M_PI)
            to.rotation += static_cast<CGFloat>(2 * M_PI);
        CADecomposedTransform parts;
        parts.translationX = lerp(from.translationX, to.translationX, t);
        parts.translationY = lerp(from.translationY, to.translationY, t);
        parts.scaleX = lerp(from.scaleX, to.scaleX, t);
        parts.scaleY = lerp(from.scaleY, to.scaleY, t);
        parts.rotation = lerp(from.rotation, to.rotation, t);
        parts.shear = lerp(from.shear, to.shear, t);
        return CATransform3DMakeAffineTransform(CAComposeAffineTransform(parts));
    }
    CATransform3D result;
    const CGFloat* from = &a.m11;
    const CGFloat* to = &b.m11;
    CGFloat* out = &result.m11;
    for (int i = 0; i < 16; ++i)
        out[i] = lerp(from[i], to[i], t);
    return result;
}

// MARK: - Paths

namespace {
struct PathElement {
    CGPathElementType type;
    std::vector<CGPoint> points;
};
}

static std::vector<PathElement> elementsOf(CGPathRef path)
{
    std::vector<PathElement> elements;
    CGPathApply(path, [&](const CGPathElement* element) {
        size_t count = element->type == kCGPathElementAddCurveToPoint ? 3 : element->type == kCGPathElementAddQuadCurveToPoint ? 2 : element->type == kCGPathElementCloseSubpath ? 0 : 1;
        elements.push_back({ element->type, std::vector<CGPoint>(element->points, element->points + count) });
    });
    return elements;
}

static Ref<CGPath> pathOf(const std::vector<PathElement>& elements)
{
    Ref<CGPath> path = CGPathCreateMutable();
    for (const PathElement& element : elements) {
        const std::vector<CGPoint>& p = element.points;
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            CGPathMoveToPoint(path.get(), nullptr, p[0].x, p[0].y);
            break;
        case kCGPathElementAddLineToPoint:
            CGPathAddLineToPoint(path.get(), nullptr, p[0].x, p[0].y);
            break;
        case kCGPathElementAddQuadCurveToPoint:
            CGPathAddQuadCurveToPoint(path.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case kCGPathElementAddCurveToPoint:
            CGPathAddCurveToPoint(path.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case kCGPathElementCloseSubpath:
            CGPathCloseSubpath(path.get());
            break;
        }
    }
    return path;
}

static bool sameShape(const std::vector<PathElement>& a, const std::vector<PathElement>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type)
            return false;
    }
    return true;
}

// MARK: - Arithmetic

static CGColorRGBA mixColors(const CGColorRGBA& a, const CGColorRGBA& b, double t)
{
    return { lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t), lerp(a.alpha, b.alpha, t) };
}

CAValue CAValue::interpolate(const CAValue& from, const CAValue& to, double t)
{
    if (from.kind != to.kind || from.kind == Kind::None || from.kind == Kind::Object)
        return t < 0.5 ? from : to;
    CAValue result = from;
    switch (from.kind) {
    case Kind::Number:
        result.number = from.number + (to.number - from.number) * t;
        break;
    case Kind::Point:
        result.point = CGPointMake(lerp(from.point.x, to.point.x, t), lerp(from.point.y, to.point.y, t));
        break;
    case Kind::Size:
        result.size = CGSizeMake(lerp(from.size.width, to.size.width, t), lerp(from.size.height, to.size.height, t));
        break;
    case Kind::Rect:
        result.rect = CGRectMake(lerp(from.rect.origin.x, to.rect.origin.x, t), lerp(from.rect.origin.y, to.rect.origin.y, t),
            lerp(from.rect.size.width, to.rect.size.width, t), lerp(from.rect.size.height, to.rect.size.height, t));
        break;
    case Kind::Transform:
        result.transform = interpolateTransforms(from.transform, to.transform, t);
        break;
    case Kind::Color:
        result.color = mixColors(from.color, to.color, t);
        break;
    case Kind::List:
        if (from.list.size() != to.list.size())
            return t < 0.5 ? from : to;
        for (size_t i = 0; i < from.list.size(); ++i)
            result.list[i] = interpolate(from.list[i], to.list[i], t);
        break;
    case Kind::Path: {
        std::vector<PathElement> a = elementsOf(from.path.get());
        std::vector<PathElement> b = elementsOf(to.path.get());
        if (!sameShape(a, b))
            return t < 0.5 ? from : to;
        for (size_t i = 0; i < a.size(); ++i) {
            for (size_t j = 0; j < a[i].points.size(); ++j)
                a[i].points[j] = CGPointMake(lerp(a[i].points[j].x, b[i].points[j].x, t), lerp(a[i].points[j].y, b[i].points[j].y, t));
        }
        result.path = pathOf(a);
        break;
    }
    case Kind::None:
    case Kind::Object:
        break;
    }
    return result;
}

// Applies `op` to each pair of components.
template<class Op>
static CAValue combine(const CAValue& a, const CAValue& b, Op op)
{
    if (a.kind != b.kind)
        return a;
    CAValue result = a;
    switch (a.kind) {
    case CAValue::Kind::Number:
        result.number = op(a.number, b.number);
        break;
    case CAValue::Kind::Point:
        result.point = CGPointMake(op(a.point.x, b.point.x), op(a.point.y, b.point.y));
        break;
    case CAValue::Kind::Size:
        result.size = CGSizeMake(op(a.size.width, b.size.width), op(a.size.height, b.size.height));
        break;
    case CAValue::Kind::Rect:
        result.rect = CGRectMake(op(a.rect.origin.x, b.rect.origin.x), op(a.rect.origin.y, b.rect.origin.y), op(a.rect.size.width, b.rect.size.width),
            op(a.rect.size.height, b.rect.size.height));
        break;
    case CAValue::Kind::Color:
        result.color = { op(a.color.red, b.color.red), op(a.color.green, b.color.green), op(a.color.blue, b.color.blue), op(a.color.alpha, b.color.alpha) };
        break;
    case CAValue::Kind::List:
        if (a.list.size() != b.list.size())
            return a;
        for (size_t i = 0; i < a.list.size(); ++i)
            result.list[i] = combine(a.list[i], b.list[i], op);
        break;
    case CAValue::Kind::Transform:
    case CAValue::Kind::Path:
    case CAValue::Kind::None:
    case CAValue::Kind::Object:
        break;
    }
    return result;
}

CAValue CAValue::add(const CAValue& a, const CAValue& b)
{
    // Transforms add by concatenation: b applied after a.
    if (a.kind == Kind::Transform && b.kind == Kind::Transform)
        return makeTransform(CATransform3DConcat(a.transform, b.transform));
    return combine(a, b, [](auto x, auto y) { return static_cast<decltype(x)>(x + y); });
}

CAValue CAValue::subtract(const CAValue& a, const CAValue& b)
{
    if (a.kind == Kind::Transform && b.kind == Kind::Transform)
        return makeTransform(CATransform3DConcat(a.transform, CATransform3DInvert(b.transform)));
    return combine(a, b, [](auto x, auto y) { return static_cast<decltype(x)>(x - y); });
}

CAValue CAValue::multiply(const CAValue& a, double factor)
{
    if (a.kind == Kind::Transform)
        return interpolate(makeTransform(CATransform3DIdentity), a, factor);
    return combine(a, a, [factor](auto x, auto) { return static_cast<decltype(x)>(x * factor); });
}

double CAValue::distance(const CAValue& a, const CAValue& b)
{
    if (a.kind != b.kind)
        return 0;
    switch (a.kind) {
    case Kind::Number:
        return std::abs(b.number - a.number);
    case Kind::Point:
        return std::hypot(b.point.x - a.point.x, b.point.y - a.point.y);
    case Kind::Size:
        return std::hypot(b.size.width - a.size.width, b.size.height - a.size.height);
    case Kind::Rect:
        return std::hypot(std::hypot(b.rect.origin.x - a.rect.origin.x, b.rect.origin.y - a.rect.origin.y),
            std::hypot(b.rect.size.width - a.rect.size.width, b.rect.size.height - a.rect.size.height));
    case Kind::Color:
        return std::hypot(std::hypot(b.color.red - a.color.red, b.color.green - a.color.green), std::hypot(b.color.blue - a.color.blue, b.color.alpha - a.color.alpha));
    case Kind::Transform: {
        double sum = 0;
        const CGFloat* x = &a.transform.m11;
        const CGFloat* y = &b.transform.m11;
        for (int i = 0; i < 16; ++i)
            sum += double(y[i] - x[i]) * double(y[i] - x[i]);
        return std::sqrt(sum);
    }
    case Kind::List: {
        double sum = 0;
        for (size_t i = 0; i < std::min(a.list.size(), b.list.size()); ++i)
            sum += distance(a.list[i], b.list[i]);
        return sum;
    }
    case Kind::Path:
    case Kind::None:
    case Kind::Object:
        return 0;
    }
    return 0;
}

// MARK: - Key paths on layers

static bool is(std::string_view key, const char* name)
{
    return key == name;
}

// The value of a layer's own key (no dots).
static CAValue baseValue(const CALayer* layer, std::string_view key, NSString* keyObject)
{
    if (is(key, "position"))
        return CAValue::makePoint(layer->position());
    if (is(key, "bounds"))
        return CAValue::makeRect(layer->bounds());
    if (is(key, "anchorPoint"))
        return CAValue::makePoint(layer->anchorPoint());
    if (is(key, "zPosition"))
        return CAValue::makeNumber(layer->zPosition());
    if (is(key, "transform"))
        return CAValue::makeTransform(layer->transform());
    if (is(key, "sublayerTransform"))
        return CAValue::makeTransform(layer->sublayerTransform());
    if (is(key, "opacity"))
        return CAValue::makeNumber(layer->opacity());
    if (is(key, "backgroundColor"))
        return CAValue::makeColor(layer->backgroundColor());
    if (is(key, "borderColor"))
        return CAValue::makeColor(layer->borderColor());
    if (is(key, "borderWidth"))
        return CAValue::makeNumber(layer->borderWidth());
    if (is(key, "cornerRadius"))
        return CAValue::makeNumber(layer->cornerRadius());
    if (is(key, "contentsRect"))
        return CAValue::makeRect(layer->contentsRect());
    if (is(key, "contentsCenter"))
        return CAValue::makeRect(layer->contentsCenter());
    if (is(key, "shadowOpacity"))
        return CAValue::makeNumber(layer->shadowOpacity());
    if (is(key, "shadowRadius"))
        return CAValue::makeNumber(layer->shadowRadius());
    if (is(key, "shadowOffset"))
        return CAValue::makeSize(layer->shadowOffset());
    if (is(key, "shadowColor"))
        return CAValue::makeColor(layer->shadowColor());
    if (is(key, "shadowPath"))
        return CAValue::makePath(layer->shadowPath());
    if (is(key, "hidden"))
        return CAValue::makeNumber(layer->isHidden());
    if (is(key, "masksToBounds"))
        return CAValue::makeNumber(layer->masksToBounds());
    if (is(key, "contents")) {
        CAValue value;
        value.kind = CAValue::Kind::Object;
        value.object = CFBridgingObject(layer->contents());
        if (!value.object)
            value.kind = CAValue::Kind::None;
        return value;
    }
    return CAValue::fromObject(layer->valueForKey(keyObject).get());
}

static void setBaseValue(CALayer* layer, std::string_view key, NSString* keyObject, const CAValue& value)
{
    using Kind = CAValue::Kind;
    if (is(key, "position") && value.kind == Kind::Point)
        return layer->setPosition(value.point);
    if (is(key, "bounds") && value.kind == Kind::Rect)
        return layer->setBounds(value.rect);
    if (is(key, "anchorPoint") && value.kind == Kind::Point)
        return layer->setAnchorPoint(value.point);
    if (is(key, "zPosition") && value.kind == Kind::Number)
        return layer->setZPosition(static_cast<CGFloat>(value.number));
    if (is(key, "transform") && value.kind == Kind::Transform)
        return layer->setTransform(value.transform);
    if (is(key, "sublayerTransform") && value.kind == Kind::Transform)
        return layer->setSublayerTransform(value.transform);
    if (is(key, "opacity") && value.kind == Kind::Number)
        return layer->setOpacity(static_cast<float>(value.number));
    if (is(key, "backgroundColor") && value.kind == Kind::Color)
        return layer->setBackgroundColor(value.makeCGColor().get());
    if (is(key, "borderColor") && value.kind == Kind::Color)
        return layer->setBorderColor(value.makeCGColor().get());
    if (is(key, "borderWidth") && value.kind == Kind::Number)
        return layer->setBorderWidth(static_cast<CGFloat>(value.number));
    if (is(key, "cornerRadius") && value.kind == Kind::Number)
        return layer->setCornerRadius(static_cast<CGFloat>(value.number));
    if (is(key, "contentsRect") && value.kind == Kind::Rect)
        return layer->setContentsRect(value.rect);
    if (is(key, "contentsCenter") && value.kind == Kind::Rect)
        return layer->setContentsCenter(value.rect);
    if (is(key, "shadowOpacity") && value.kind == Kind::Number)
        return layer->setShadowOpacity(static_cast<float>(value.number));
    if (is(key, "shadowRadius") && value.kind == Kind::Number)
        return layer->setShadowRadius(static_cast<CGFloat>(value.number));
    if (is(key, "shadowOffset") && value.kind == Kind::Size)
        return layer->setShadowOffset(value.size);
    if (is(key, "shadowColor") && value.kind == Kind::Color)
        return layer->setShadowColor(value.makeCGColor().get());
    if (is(key, "shadowPath"))
        return layer->setShadowPath(value.kind == Kind::Path ? value.path.get() : nullptr);
    if (is(key, "hidden") && value.kind == Kind::Number)
        return layer->setHidden(value.number != 0);
    if (is(key, "masksToBounds") && value.kind == Kind::Number)
        return layer->setMasksToBounds(value.number != 0);
    if (is(key, "contents"))
        return layer->setContents(value.kind == Kind::Object ? CFBridgingCast<CGImage>(value.object.get()) : nullptr);
    layer->setValueForKey(value.toObject().get(), keyObject);
}

// Components of a value: "x", "y", "width", "height", "origin", "size",
// and the transform's "scale", "rotation", "translation" with their axes.
static CAValue componentOf(const CAValue& whole, std::string_view path)
{
    using Kind = CAValue::Kind;
    if (path.empty())
        return whole;
    std::string_view head = path.substr(0, path.find('.'));
    std::string_view rest = head.size() < path.size() ? path.substr(head.size() + 1) : std::string_view {};
    switch (whole.kind) {
    case Kind::Point:
        if (head == "x")
            return CAValue::makeNumber(whole.point.x);
        if (head == "y")
            return CAValue::makeNumber(whole.point.y);
        return {};
    case Kind::Size:
        if (head == "width")
            return CAValue::makeNumber(whole.size.width);
        if (head == "height")
            return CAValue::makeNumber(whole.size.height);
        return {};
    case Kind::Rect:
        if (head == "origin")
            return componentOf(CAValue::makePoint(whole.rect.origin), rest);
        if (head == "size")
            return componentOf(CAValue::makeSize(whole.rect.size), rest);
        return {};
    case Kind::Transform: {
        CADecomposedTransform parts = CADecomposeAffineTransform(CATransform3DGetAffineTransform(whole.transform));
        if (head == "rotation")
            return (rest.empty() || rest == "z") ? CAValue::makeNumber(parts.rotation) : CAValue::makeNumber(0);
        if (head == "scale") {
            if (rest == "x")
                return CAValue::makeNumber(parts.scaleX);
            if (rest == "y")
                return CAValue::makeNumber(parts.scaleY);
            if (rest == "z")
                return CAValue::makeNumber(whole.transform.m33);
            return CAValue::makeNumber((parts.scaleX + parts.scaleY) / 2);
        }
        if (head == "translation") {
            if (rest == "x")
                return CAValue::makeNumber(parts.translationX);
            if (rest == "y")
                return CAValue::makeNumber(parts.translationY);
            if (rest == "z")
                return CAValue::makeNumber(whole.transform.m43);
            return CAValue::makeSize(CGSizeMake(parts.translationX, parts.translationY));
        }
        return {};
    }
    case Kind::None:
    case Kind::Number:
    case Kind::Color:
    case Kind::List:
    case Kind::Path:
    case Kind::Object:
        return {};
    }
    return {};
}

static CAValue withComponent(const CAValue& whole, std::string_view path, const CAValue& part)
{
    using Kind = CAValue::Kind;
    if (path.empty())
        return part;
    std::string_view head = path.substr(0, path.find('.'));
    std::string_view rest = head.size() < path.size() ? path.substr(head.size() + 1) : std::string_view {};
    CAValue result = whole;
    auto number = static_cast<CGFloat>(part.number);
    switch (whole.kind) {
    case Kind::Point:
        if (part.kind != Kind::Number)
            return whole;
        (head == "x" ? result.point.x : result.point.y) = number;
        return result;
    case Kind::Size:
        if (part.kind != Kind::Number)
            return whole;
        (head == "width" ? result.size.width : result.size.height) = number;
        return result;
    case Kind::Rect:
        if (head == "origin")
            result.rect.origin = withComponent(CAValue::makePoint(whole.rect.origin), rest, part).point;
        else if (head == "size")
            result.rect.size = withComponent(CAValue::makeSize(whole.rect.size), rest, part).size;
        return result;
    case Kind::Transform: {
        CADecomposedTransform parts = CADecomposeAffineTransform(CATransform3DGetAffineTransform(whole.transform));
        if (head == "rotation") {
            if (part.kind != Kind::Number)
                return whole;
            if (rest.empty() || rest == "z") {
                parts.rotation = number;
            } else {
                // Turns about x or y are kept in the matrix, not drawn.
                result.transform = CATransform3DRotate(whole.transform, number, rest == "x" ? 1 : 0, rest == "y" ? 1 : 0, 0);
                return result;
            }
        } else if (head == "scale") {
            if (part.kind != Kind::Number)
                return whole;
            if (rest == "x")
                parts.scaleX = number;
            else if (rest == "y")
                parts.scaleY = number;
            else if (rest == "z") {
                result.transform.m33 = number;
                return result;
            } else
                parts.scaleX = parts.scaleY = number;
        } else if (head == "translation") {
            if (rest == "x" && part.kind == Kind::Number)
                parts.translationX = number;
            else if (rest == "y" && part.kind == Kind::Number)
                parts.translationY = number;
            else if (rest == "z" && part.kind == Kind::Number) {
                result.transform.m43 = number;
                return result;
            } else if (rest.empty() && part.kind == Kind::Size) {
                parts.translationX = part.size.width;
                parts.translationY = part.size.height;
            } else
                return whole;
        } else
            return whole;
        CATransform3D composed = CATransform3DMakeAffineTransform(CAComposeAffineTransform(parts));
        // Depth and perspective stay as they were.
        composed.m33 = whole.transform.m33;
        composed.m34 = whole.transform.m34;
        composed.m43 = whole.transform.m43;
        result.transform = composed;
        return result;
    }
    case Kind::None:
    case Kind::Number:
    case Kind::Color:
    case Kind::List:
    case Kind::Path:
    case Kind::Object:
        return whole;
    }
    return whole;
}

CAValue CALayerGetAnimatableValue(const CALayer* layer, NSString* keyPath)
{
    if (!layer || !keyPath)
        return {};
    std::string_view path(keyPath->UTF8String());
    size_t dot = path.find('.');
    if (dot == std::string_view::npos)
        return baseValue(layer, path, keyPath);
    Ref<NSString> base = NSString::stringWithUTF8String(std::string(path.substr(0, dot)));
    return componentOf(baseValue(layer, path.substr(0, dot), base.get()), path.substr(dot + 1));
}

void CALayerSetAnimatableValue(CALayer* layer, NSString* keyPath, const CAValue& value)
{
    if (!layer || !keyPath || value.isNone())
        return;
    std::string_view path(keyPath->UTF8String());
    size_t dot = path.find('.');
    if (dot == std::string_view::npos)
        return setBaseValue(layer, path, keyPath, value);
    Ref<NSString> base = NSString::stringWithUTF8String(std::string(path.substr(0, dot)));
    CAValue whole = baseValue(layer, path.substr(0, dot), base.get());
    setBaseValue(layer, path.substr(0, dot), base.get(), withComponent(whole, path.substr(dot + 1), value));
}

CAValue CAResolveAnimatedValue(bool additive, bool cumulative, const CAValue& underlying, const CAValue& value, const CAValue& perPass, double iteration)
{
    CAValue result = value;
    if (cumulative && iteration > 0)
        result = CAValue::add(result, CAValue::multiply(perPass, iteration));
    if (additive)
        result = CAValue::add(underlying, result);
    return result;
}
