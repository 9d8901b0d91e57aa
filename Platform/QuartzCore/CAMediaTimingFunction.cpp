#include <QuartzCore/CAMediaTimingFunction.h>

#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

NSString* const kCAMediaTimingFunctionLinear = NSString::constantString("linear");
NSString* const kCAMediaTimingFunctionEaseIn = NSString::constantString("easeIn");
NSString* const kCAMediaTimingFunctionEaseOut = NSString::constantString("easeOut");
NSString* const kCAMediaTimingFunctionEaseInEaseOut = NSString::constantString("easeInEaseOut");
NSString* const kCAMediaTimingFunctionDefault = NSString::constantString("default");

OBJC_REGISTER_CLASS(CAMediaTimingFunction)

CAMediaTimingFunction::CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y)
    : m_c1x(std::clamp(c1x, 0.0f, 1.0f))
    , m_c1y(c1y)
    , m_c2x(std::clamp(c2x, 0.0f, 1.0f))
    , m_c2y(c2y)
{
}

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y, float c2x, float c2y)
{
    return make<CAMediaTimingFunction>(c1x, c1y, c2x, c2y);
}

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(NSString* name)
{
    if (!name)
        return nullptr;
    if (name->isEqualToString(kCAMediaTimingFunctionLinear))
        return functionWithControlPoints(0, 0, 1, 1);
    if (name->isEqualToString(kCAMediaTimingFunctionEaseIn))
        return functionWithControlPoints(0.42f, 0, 1, 1);
    if (name->isEqualToString(kCAMediaTimingFunctionEaseOut))
        return functionWithControlPoints(0, 0, 0.58f, 1);
    if (name->isEqualToString(kCAMediaTimingFunctionEaseInEaseOut))
        return functionWithControlPoints(0.42f, 0, 0.58f, 1);
    if (name->isEqualToString(kCAMediaTimingFunctionDefault))
        return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1);
    return nullptr;
}

void CAMediaTimingFunction::getControlPointAtIndex(size_t index, float values[2]) const
{
    switch (index) {
    case 0:
        values[0] = 0;
        values[1] = 0;
        return;
    case 1:
        values[0] = m_c1x;
        values[1] = m_c1y;
        return;
    case 2:
        values[0] = m_c2x;
        values[1] = m_c2y;
        return;
    case 3:
        values[0] = 1;
        values[1] = 1;
        return;
    default:
        return;
    }
}

// The curve's coordinates as polynomials of the curve parameter t:
// B(t) = 3(1-t)^2 t c1 + 3(1-t) t^2 c2 + t^3.
static double bezier(double t, double c1, double c2)
{
    double u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}

double CAMediaTimingFunction::sampleX(double t) const
{
    return bezier(t, m_c1x, m_c2x);
}

double CAMediaTimingFunction::sampleY(double t) const
{
    return bezier(t, m_c1y, m_c2y);
}

double CAMediaTimingFunction::sampleDerivativeX(double t) const
{
    double u = 1 - t;
    return 3 * u * u * m_c1x + 6 * u * t * (m_c2x - m_c1x) + 3 * t * t * (1 - m_c2x);
}

double CAMediaTimingFunction::solve(double fraction) const
{
    double x = std::clamp(fraction, 0.0, 1.0);
    if (x == 0 || x == 1)
        return x;
    // x(t) rises monotonically (the inner x are in [0, 1]): Newton's method
    // from t = x, with bisection where the slope vanishes.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double error = sampleX(t) - x;
        if (std::abs(error) < 1e-9)
            return sampleY(t);
        double slope = sampleDerivativeX(t);
        if (std::abs(slope) < 1e-6)
            break;
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    double low = 0, high = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double value = sampleX(t);
        if (std::abs(value - x) < 1e-9)
            break;
        if (value < x)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    return sampleY(t);
}

Ref<NSString> CAMediaTimingFunction::description() const
{
    return NSString::stringWithFormat("<%s: %p> [%g %g %g %g]", getClass()->name(), this, double(m_c1x), double(m_c1y), double(m_c2x), double(m_c2y));
}
