// HVMath.h: integer hashes for the hash() of value objects, the unit cubic
// timing curve, a float range and the monotonic clocks. Everything but the
// clocks is a pure function; all may be called on any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/Types.h>

#include <cstdint>

// MARK: - Hashes (32-bit results, as the platform's hashes are)

// Thomas Wang's 32-bit shift-multiply mix.
uint32_t HVIntegerHash(uint32_t key);
// The same mix of the pointer's address taken as a 32-bit integer.
uint32_t HVPointerHash(const void* pointer);
// The mix of the float's bit pattern.
uint32_t HVFloatHash(float value);
// Thomas Wang's 64-bit mix, low 32 bits.
uint32_t HVInteger64Hash(uint64_t key);
// HVInteger64Hash of (a << 32) | b.
uint32_t HVIntegerPairHash(uint32_t a, uint32_t b);
// The first word folded with each further word through HVIntegerPairHash;
// count must be at least 1 (a count of 1 returns the word unchanged).
uint32_t HVIntegerArrayHash(const uint32_t* words, NSUInteger count);
// 32-bit FNV-1a over the bytes, each taken as a signed char (so bytes of
// 0x80 and above differ from the published FNV-1a).
uint32_t HVCStringHash(const char* string);

// MARK: - Unit cubic timing curve from (0, 0) to (1, 1)

// B(t) = 3(1-t)^2 t c1 + 3(1-t) t^2 c2 + t^3 for control values c1, c2.
float HVCubicBezierValue(float t, float p1Value, float p2Value);
// B'(t), computed in double.
float HVCubicBezierDerivative(float t, float p1Value, float p2Value);
// The t at which the curve's x coordinate is x (bisection to 0.00001);
// 0 after an assertion when x or a control point lies outside the unit
// square.
float HVTimingCurveParameterForX(float x, CGPoint p1, CGPoint p2);
// The curve's slope dy/dx at t.
float HVTimingCurveSlope(float t, CGPoint p1, CGPoint p2);

// MARK: - Float range

struct _HVFloatRange {
    float minimum;
    float maximum;
};
using HVFloatRange = _HVFloatRange;

// (0, 0) when minimum > maximum.
HVFloatRange HVFloatRangeMake(float minimum, float maximum);
// minimum <= value <= maximum.
bool HVFloatRangeContainsValue(HVFloatRange range, float value);
// The value raised to min, then lowered to max (max wins, after an
// assertion, when max < min).
float HVFloatClamp(float value, float min, float max);

// MARK: - Monotonic clocks (not counting from any given moment; never go back)

uint64_t HVMonotonicTimeNanoseconds();
double HVMonotonicTimeSeconds();
uint64_t HVMonotonicTimeMilliseconds();
