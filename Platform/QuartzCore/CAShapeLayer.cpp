#include <QuartzCore/CAShapeLayer.h>

#include "CALayerInternal.h"
#include "CAPathFlattening.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

NSString* const kCAFillRuleNonZero = NSString::constantString("non-zero");
NSString* const kCAFillRuleEvenOdd = NSString::constantString("even-odd");
NSString* const kCALineCapButt = NSString::constantString("butt");
NSString* const kCALineCapRound = NSString::constantString("round");
NSString* const kCALineCapSquare = NSString::constantString("square");
NSString* const kCALineJoinMiter = NSString::constantString("miter");
NSString* const kCALineJoinRound = NSString::constantString("round");
NSString* const kCALineJoinBevel = NSString::constantString("bevel");

OBJC_REGISTER_CLASS(CAShapeLayer,
    .properties = {
        CA_KVC_BRIDGED_ENTRY(CAShapeLayer, path, setPath, CGPath),
        CA_KVC_BRIDGED_ENTRY(CAShapeLayer, fillColor, setFillColor, CGColor),
        CA_KVC_BRIDGED_ENTRY(CAShapeLayer, strokeColor, setStrokeColor, CGColor),
        CA_KVC_ENTRY(CAShapeLayer, strokeStart, setStrokeStart, CGFloat),
        CA_KVC_ENTRY(CAShapeLayer, strokeEnd, setStrokeEnd, CGFloat),
        CA_KVC_ENTRY(CAShapeLayer, lineWidth, setLineWidth, CGFloat),
        CA_KVC_ENTRY(CAShapeLayer, miterLimit, setMiterLimit, CGFloat),
        CA_KVC_ENTRY(CAShapeLayer, lineDashPhase, setLineDashPhase, CGFloat),
        CA_KVC_ENTRY(CAShapeLayer, lineDashPattern, setLineDashPattern, Ref<NSArray>),
        CA_KVC_ENTRY(CAShapeLayer, fillRule, setFillRule, Ref<NSString>),
        CA_KVC_ENTRY(CAShapeLayer, lineCap, setLineCap, Ref<NSString>),
        CA_KVC_ENTRY(CAShapeLayer, lineJoin, setLineJoin, Ref<NSString>),
    })

CAShapeLayer::CAShapeLayer() = default;

CAShapeLayer::~CAShapeLayer() = default;

void CAShapeLayer::setPath(CGPathRef path)
{
    if (path == m_path.get())
        return;
    Id<CAAction> action = actionForChange(NSSTR("path"));
    m_path = path ? CGPathCreateCopy(path) : nullptr;
    didChange(NSSTR("path"), action);
}

CGColorRef CAShapeLayer::fillColor() const
{
    return m_hasFillColor ? m_fillColor.get() : CAOpaqueBlackColor();
}

void CAShapeLayer::setFillColor(CGColorRef color)
{
    Id<CAAction> action = actionForChange(NSSTR("fillColor"));
    m_fillColor = color;
    m_hasFillColor = true;
    didChange(NSSTR("fillColor"), action);
}

void CAShapeLayer::setStrokeColor(CGColorRef color)
{
    Id<CAAction> action = actionForChange(NSSTR("strokeColor"));
    m_strokeColor = color;
    didChange(NSSTR("strokeColor"), action);
}

#define CASHAPELAYER_SCALAR_SETTER(setter, member, key)   \
    void CAShapeLayer::setter(CGFloat value)              \
    {                                                     \
        if (value == member)                              \
            return;                                       \
        Id<CAAction> action = actionForChange(NSSTR(key)); \
        member = value;                                   \
        didChange(NSSTR(key), action);                    \
    }
CASHAPELAYER_SCALAR_SETTER(setStrokeStart, m_strokeStart, "strokeStart")
CASHAPELAYER_SCALAR_SETTER(setStrokeEnd, m_strokeEnd, "strokeEnd")
CASHAPELAYER_SCALAR_SETTER(setLineWidth, m_lineWidth, "lineWidth")
CASHAPELAYER_SCALAR_SETTER(setMiterLimit, m_miterLimit, "miterLimit")
CASHAPELAYER_SCALAR_SETTER(setLineDashPhase, m_lineDashPhase, "lineDashPhase")

void CAShapeLayer::setLineDashPattern(NSArray* pattern)
{
    m_lineDashPattern = pattern ? NSArray::arrayWithArray(pattern) : nullptr;
}

bool CAShapeLayer::isImplicitlyAnimatedKey(NSString* key) const
{
    static const char* const keys[] = { "path", "fillColor", "strokeColor", "strokeStart", "strokeEnd", "lineWidth", "miterLimit", "lineDashPhase" };
    for (const char* name : keys) {
        if (CAKeyIs(key, name))
            return true;
    }
    return CALayer::isImplicitlyAnimatedKey(key);
}

void CAShapeLayer::copyModelValuesTo(CALayer* copy) const
{
    CALayer::copyModelValuesTo(copy);
    auto* shape = cast<CAShapeLayer>(copy);
    shape->m_path = m_path;
    shape->m_fillColor = m_fillColor;
    shape->m_hasFillColor = m_hasFillColor;
    shape->m_fillRule = m_fillRule;
    shape->m_strokeColor = m_strokeColor;
    shape->m_strokeStart = m_strokeStart;
    shape->m_strokeEnd = m_strokeEnd;
    shape->m_lineWidth = m_lineWidth;
    shape->m_miterLimit = m_miterLimit;
    shape->m_lineCap = m_lineCap;
    shape->m_lineJoin = m_lineJoin;
    shape->m_lineDashPhase = m_lineDashPhase;
    shape->m_lineDashPattern = m_lineDashPattern;
}

namespace {

// The part of the path from `start` to `end` (shares of its whole length):
// each drawn piece, cut at the two distances.
Ref<CGPath> trimmedPath(CGPathRef path, double start, double end)
{
    CGPoint first;
    std::vector<CAPathPiece> pieces = CAFlattenPath(path, &first);
    double total = 0;
    for (const CAPathPiece& piece : pieces)
        total += piece.isMove ? 0 : CAPolylineLength(piece.points);
    Ref<CGPath> result = CGPathCreateMutable();
    double from = start * total, to = end * total, walked = 0;
    bool drawing = false;
    for (const CAPathPiece& piece : pieces) {
        if (piece.isMove) {
            drawing = false;
            continue;
        }
        for (size_t i = 1; i < piece.points.size(); ++i) {
            CGPoint a = piece.points[i - 1], b = piece.points[i];
            double length = std::hypot(b.x - a.x, b.y - a.y);
            double segmentStart = walked, segmentEnd = walked + length;
            walked = segmentEnd;
            double lo = std::max(from, segmentStart), hi = std::min(to, segmentEnd);
            if (hi < lo || length == 0) {
                drawing = drawing && length == 0;
                continue;
            }
            auto at = [&](double distance) {
                double t = (distance - segmentStart) / length;
                return CGPointMake(CGFloat(a.x + (b.x - a.x) * t), CGFloat(a.y + (b.y - a.y) * t));
            };
            CGPoint p = at(lo), q = at(hi);
            if (!drawing)
                CGPathMoveToPoint(result.get(), nullptr, p.x, p.y);
            CGPathAddLineToPoint(result.get(), nullptr, q.x, q.y);
            drawing = hi >= segmentEnd;
        }
    }
    return result;
}

bool is(NSString* value, NSString* name)
{
    return value && value->isEqualToString(name);
}

}

void CAShapeLayer::renderOwnContent(CGContextRef context) const
{
    if (!m_path)
        return;
    CGContextSaveGState(context);
    if (CGColorRef fill = fillColor(); fill && CGColorGetAlpha(fill) > 0) {
        CGContextBeginPath(context);
        CGContextAddPath(context, m_path.get());
        CGContextSetFillColorWithColor(context, fill);
        if (is(m_fillRule.get(), kCAFillRuleEvenOdd))
            CGContextEOFillPath(context);
        else
            CGContextFillPath(context);
    }
    CGFloat start = std::clamp<CGFloat>(m_strokeStart, 0, 1), end = std::clamp<CGFloat>(m_strokeEnd, 0, 1);
    if (m_strokeColor && m_lineWidth > 0 && end > start) {
        CGContextBeginPath(context);
        if (start == 0 && end == 1)
            CGContextAddPath(context, m_path.get());
        else
            CGContextAddPath(context, trimmedPath(m_path.get(), start, end).get());
        CGContextSetStrokeColorWithColor(context, m_strokeColor.get());
        CGContextSetLineWidth(context, m_lineWidth);
        CGContextSetMiterLimit(context, m_miterLimit);
        CGContextSetLineCap(context, is(m_lineCap.get(), kCALineCapRound) ? kCGLineCapRound : is(m_lineCap.get(), kCALineCapSquare) ? kCGLineCapSquare : kCGLineCapButt);
        CGContextSetLineJoin(context, is(m_lineJoin.get(), kCALineJoinRound) ? kCGLineJoinRound : is(m_lineJoin.get(), kCALineJoinBevel) ? kCGLineJoinBevel : kCGLineJoinMiter);
        if (m_lineDashPattern && m_lineDashPattern->count()) {
            std::vector<CGFloat> lengths;
            for (NSObject* object : *m_lineDashPattern) {
                auto* number = dyn_cast<NSNumber>(object);
                lengths.push_back(number ? number->floatValue() : 0);
            }
            CGContextSetLineDash(context, m_lineDashPhase, lengths.data(), lengths.size());
        }
        CGContextStrokePath(context);
    }
    CGContextRestoreGState(context);
}
