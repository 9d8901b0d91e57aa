// CGBase.h: the scalar type of all geometry. The platform is 32-bit, so
// CGFloat is float.
#pragma once

#include <cfloat>

using CGFloat = float;

inline constexpr CGFloat CGFLOAT_MAX = FLT_MAX;
inline constexpr CGFloat CGFLOAT_MIN = FLT_MIN;
