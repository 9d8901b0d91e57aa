// NSValue+HVFoundation.h: the platform's NSValue category HVFoundation:
// geometry boxed under fixed type encodings (32-bit floats), reported by
// objCType:
//   initWithCGRect        "{CGRect={CGPoint=ff}{CGSize=ff}}"
//   initWithCGPoint       "{CGPoint=ff}"
//   initWithCGSize        "{CGSize=ff}"
//   initWithUIEdgeInsets  "{UIEdgeInsets=ffff}"
// They are plain values: CGRectValue and the other UIGeometry readers
// answer them, and they equal the values of valueWithCGRect and its kin.
#pragma once

#include <UIKit/UIGeometry.h>

namespace hv {

Ref<NSValue> initWithCGRect(CGRect rect);
Ref<NSValue> initWithCGPoint(CGPoint point);
Ref<NSValue> initWithCGSize(CGSize size);
Ref<NSValue> initWithUIEdgeInsets(UIEdgeInsets insets);

// The stored bytes read as edge insets (top, left, bottom, right), whatever
// the value's type: a shorter value leaves the rest zero, a longer one is
// cut short. Zero for nil.
UIEdgeInsets edgeInsetsValue(const NSValue* value);

} // namespace hv
