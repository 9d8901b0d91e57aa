// CAMediaTimingFunction.h: the pace of an animation, a cubic Bezier curve
// from (0, 0) to (1, 1) whose x is the elapsed share of the duration and y
// the share of the change. Immutable; any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSString;

extern NSString* const kCAMediaTimingFunctionLinear;
extern NSString* const kCAMediaTimingFunctionEaseIn;
extern NSString* const kCAMediaTimingFunctionEaseOut;
extern NSString* const kCAMediaTimingFunctionEaseInEaseOut;
extern NSString* const kCAMediaTimingFunctionDefault;

class CAMediaTimingFunction : public NSObject {
    OBJC_CLASS(CAMediaTimingFunction, NSObject)
public:
    // initWithControlPoints::::, the two inner control points.
    CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y);

    // functionWithName:: the named curves (linear (0 0 1 1), ease-in
    // (0.42 0 1 1), ease-out (0 0 0.58 1), ease-in-ease-out (0.42 0 0.58 1),
    // default (0.25 0.1 0.25 1)); nil for another name.
    static Ref<CAMediaTimingFunction> functionWithName(NSString* name);
    static Ref<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x, float c2y);

    // getControlPointAtIndex:values:: index 0 is (0, 0), 1 and 2 the inner
    // points, 3 is (1, 1). Other indexes leave `values` unchanged.
    void getControlPointAtIndex(size_t index, float values[2]) const;

    // The share of the change at `fraction` of the time (clamped to [0, 1]).
    double solve(double fraction) const;

    Ref<NSString> description() const override;

private:
    double sampleX(double t) const;
    double sampleY(double t) const;
    double sampleDerivativeX(double t) const;

    float m_c1x, m_c1y, m_c2x, m_c2y;
};
