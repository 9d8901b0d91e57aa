#include <HVBase/HVMath.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVGeometry.h>

#include <cmath>
#include <cassert>
#include <cstring>
#include <ctime>

uint32_t HVIntegerHash(uint32_t key)
{
    key = ~key + (key << 15);
    key = key ^ (key >> 12);
    key = key + (key << 2);
    key = key ^ (key >> 4);
    key = key * 2057;
    key = key ^ (key >> 16);
    return key;
}

uint32_t HVPointerHash(const void* pointer)
{
    return HVIntegerHash(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

uint32_t HVFloatHash(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return HVIntegerHash(bits);
}

uint32_t HVInteger64Hash(uint64_t key)
{
    key = ~key + (key << 18);
    key = key ^ (key >> 31);
    key = key * 21;
    key = key ^ (key >> 11);
    key = key + (key << 6);
    key = key ^ (key >> 22);
    return static_cast<uint32_t>(key);
}

uint32_t HVIntegerPairHash(uint32_t a, uint32_t b)
{
    return HVInteger64Hash((static_cast<uint64_t>(a) << 32) | b);
}

uint32_t HVIntegerArrayHash(const uint32_t* words, NSUInteger count)
{
    assert(words && count >= 1 && "HVIntegerArrayHash needs at least one word");
    uint32_t hash = words[0];
    for (NSUInteger i = 1; i < count; ++i)
        hash = HVIntegerPairHash(hash, words[i]);
    return hash;
}

uint32_t HVCStringHash(const char* string)
{
    uint32_t hash = 2166136261u;
    for (const char* p = string; *p; ++p) {
        // Sign-extended on purpose: stored hashes were made this way.
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        hash *= 16777619u;
    }
    return hash;
}

float HVCubicBezierValue(float t, float p1Value, float p2Value)
{
    HVAssert(t >= 0.0 && t <= 1.0);
    HVAssert(p1Value >= 0.0 && p1Value <= 1.0);
    HVAssert(p2Value >= 0.0 && p2Value <= 1.0);
    float oneMinusT = 1 - t;
    return 3 * oneMinusT * oneMinusT * t * p1Value + 3 * oneMinusT * t * t * p2Value + t * t * t;
}

float HVCubicBezierDerivative(float t, float p1Value, float p2Value)
{
    HVAssert(t >= 0.0 && t <= 1.0);
    double u = t;
    double c1 = p1Value;
    double c2 = p2Value;
    double oneMinusU = 1 - u;
    return static_cast<float>(3 * oneMinusU * oneMinusU * c1 + 6 * oneMinusU * u * (c2 - c1) + 3 * u * u * (1 - c2));
}

static const CGRect kUnitRect = CGRectMake(0.0, 0.0, 1.0, 1.0);

float HVTimingCurveParameterForX(float x, CGPoint p1, CGPoint p2)
{
    // NaN fails every comparison; without the explicit test it would make
    // the bisection below run forever.
    if (x < 0 || x > 1 || std::isnan(x)) {
        HVFailAssert("Invalid value of x.");
        return 0;
    }
    if (!HVRectContainsPointInclusive(kUnitRect, p1)) {
        HVFailAssert("Control point one must be within the unit rect");
        return 0;
    }
    if (!HVRectContainsPointInclusive(kUnitRect, p2)) {
        HVFailAssert("Control point two must be within the unit rect");
        return 0;
    }
    float low = 0;
    float high = 1;
    float t = 0.5f;
    float value = HVCubicBezierValue(t, p1.x, p2.x);
    while (std::fabs(x - value) > 0.00001f) {
        if (value < x)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
        value = HVCubicBezierValue(t, p1.x, p2.x);
    }
    return t;
}

float HVTimingCurveSlope(float t, CGPoint p1, CGPoint p2)
{
    HVAssert(t >= 0.0 && t <= 1.0);
    HVAssert(HVRectContainsPointInclusive(CGRectMake(0.0, 0.0, 1.0, 1.0), p1));
    HVAssert(HVRectContainsPointInclusive(CGRectMake(0.0, 0.0, 1.0, 1.0), p2));
    if (t == 0) {
        if (p1.x != 0 || p1.y != 0)
            return p1.y / p1.x;
        if (p2.x != 0 || p2.y != 0)
            return p2.y / p2.x;
        return 1;
    }
    if (t == 1) {
        if (p2.x != 1 || p2.y != 1)
            return (1 - p2.y) / (1 - p2.x);
        if (p1.x != 1 || p1.y != 1)
            return (1 - p1.y) / (1 - p1.x);
        return 1;
    }
    return HVCubicBezierDerivative(t, p1.y, p2.y) / HVCubicBezierDerivative(t, p1.x, p2.x);
}

HVFloatRange HVFloatRangeMake(float minimum, float maximum)
{
    if (minimum > maximum)
        return { 0, 0 };
    return { minimum, maximum };
}

bool HVFloatRangeContainsValue(HVFloatRange range, float value)
{
    return range.minimum <= value && value <= range.maximum;
}

float HVFloatClamp(float value, float min, float max)
{
    HVAssert(max >= min);
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    return value;
}

// CLOCK_MONOTONIC counts nanoseconds, so the platform's tick-to-nanosecond
// ratio is 1/1 here and needs no conversion.
static uint64_t monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t HVMonotonicTimeNanoseconds()
{
    return monotonicNanoseconds();
}

double HVMonotonicTimeSeconds()
{
    return static_cast<double>(HVMonotonicTimeNanoseconds()) / 1e9;
}

uint64_t HVMonotonicTimeMilliseconds()
{
    return HVMonotonicTimeNanoseconds() / 1000000u;
}
