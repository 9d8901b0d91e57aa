// NSValue+HVFoundation.h: the platform's NSValue category HVFoundation:
// geometry boxed under fixed type encodings (32-bit floats), reported by
// objCType:
//   initWithCGRect        "{CGRect={CGPoint=ff}{CGSize=ff}}"
//   initWithCGPoint       "{CGPoint=ff}"
//   initWithCGSize        "{CGSize=ff}"
//   initWithUIEdgeInsets  "{UIEdgeInsets=ffff}"
#pragma once

#include <UIKit/UIGeometry.h>

Ref<NSValue> initWithCGRect(CGRect rect);
Ref<NSValue> initWithCGPoint(CGPoint point);
Ref<NSValue> initWithCGSize(CGSize size);
Ref<NSValue> initWithUIEdgeInsets(UIEdgeInsets insets);

// The stored bytes read as edge insets (top, left, bottom, right): those of
// a value made above, or of one made by valueWithUIEdgeInsets; zero for nil
// and for values whose bytes cannot be read.
UIEdgeInsets edgeInsetsValue(const NSValue* value);
