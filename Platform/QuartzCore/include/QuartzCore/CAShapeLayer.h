// CAShapeLayer.h: a layer that draws a path over its background: filled
// (fillColor by fillRule) and then stroked (strokeColor, lineWidth, caps,
// joins, dashes), the stroke covering only the part of the path from
// strokeStart to strokeEnd (shares of its length). path, fillColor,
// strokeColor, strokeStart, strokeEnd, lineWidth, miterLimit and
// lineDashPhase animate.
#pragma once

#include <QuartzCore/CALayer.h>

class NSArray;

extern NSString* const kCAFillRuleNonZero;
extern NSString* const kCAFillRuleEvenOdd;
extern NSString* const kCALineCapButt;
extern NSString* const kCALineCapRound;
extern NSString* const kCALineCapSquare;
extern NSString* const kCALineJoinMiter;
extern NSString* const kCALineJoinRound;
extern NSString* const kCALineJoinBevel;

class CAShapeLayer : public CALayer {
    OBJC_CLASS(CAShapeLayer, CALayer)
public:
    CAShapeLayer();
    ~CAShapeLayer() override;
    static Ref<CAShapeLayer> layer() { return make<CAShapeLayer>(); }

    CGPathRef path() const { return m_path.get(); }
    void setPath(CGPathRef path);
    // Opaque black unless set (nil: no fill).
    CGColorRef fillColor() const;
    void setFillColor(CGColorRef color);
    // kCAFillRuleNonZero by default.
    NSString* fillRule() const { return m_fillRule.get(); }
    void setFillRule(NSString* rule) { m_fillRule = rule; }
    // Nil (no stroke) by default.
    CGColorRef strokeColor() const { return m_strokeColor.get(); }
    void setStrokeColor(CGColorRef color);
    CGFloat strokeStart() const { return m_strokeStart; }
    void setStrokeStart(CGFloat start);
    CGFloat strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(CGFloat end);
    CGFloat lineWidth() const { return m_lineWidth; }
    void setLineWidth(CGFloat width);
    CGFloat miterLimit() const { return m_miterLimit; }
    void setMiterLimit(CGFloat limit);
    NSString* lineCap() const { return m_lineCap.get(); }
    void setLineCap(NSString* cap) { m_lineCap = cap; }
    NSString* lineJoin() const { return m_lineJoin.get(); }
    void setLineJoin(NSString* join) { m_lineJoin = join; }
    CGFloat lineDashPhase() const { return m_lineDashPhase; }
    void setLineDashPhase(CGFloat phase);
    // NSNumbers: on, off, on... lengths; nil for a solid line.
    NSArray* lineDashPattern() const { return m_lineDashPattern.get(); }
    void setLineDashPattern(NSArray* pattern);

    bool isImplicitlyAnimatedKey(NSString* key) const override;
    void renderOwnContent(CGContextRef context) const override;

protected:
    void copyModelValuesTo(CALayer* copy) const override;

private:
    Ref<CGPath> m_path;
    Ref<CGColor> m_fillColor;
    bool m_hasFillColor { false }; // unset: opaque black
    Ref<NSString> m_fillRule;
    Ref<CGColor> m_strokeColor;
    CGFloat m_strokeStart { 0 };
    CGFloat m_strokeEnd { 1 };
    CGFloat m_lineWidth { 1 };
    CGFloat m_miterLimit { 10 };
    Ref<NSString> m_lineCap;
    Ref<NSString> m_lineJoin;
    CGFloat m_lineDashPhase { 0 };
    Ref<NSArray> m_lineDashPattern;
};
