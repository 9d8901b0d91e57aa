// UIGeometry.h: edge insets, offsets, their boxing in NSValue and the
// platform's text forms of geometry.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <Foundation/NSValue.h>

struct UIEdgeInsets {
    CGFloat top { 0 };
    CGFloat left { 0 };
    CGFloat bottom { 0 };
    CGFloat right { 0 };
};

struct UIOffset {
    CGFloat horizontal { 0 };
    CGFloat vertical { 0 };
};

extern const UIEdgeInsets UIEdgeInsetsZero;
extern const UIOffset UIOffsetZero;

inline UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) { return { top, left, bottom, right }; }
inline UIOffset UIOffsetMake(CGFloat horizontal, CGFloat vertical) { return { horizontal, vertical }; }
inline bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool UIOffsetEqualToOffset(UIOffset a, UIOffset b) { return a.horizontal == b.horizontal && a.vertical == b.vertical; }
// The rectangle with the insets taken off its edges (not standardized).
CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets);

// NSValue(UIGeometry): category methods as free functions. A value holding
// another type reads as zero.
Ref<NSValue> valueWithCGPoint(CGPoint point);
Ref<NSValue> valueWithCGSize(CGSize size);
Ref<NSValue> valueWithCGRect(CGRect rect);
Ref<NSValue> valueWithCGAffineTransform(CGAffineTransform transform);
Ref<NSValue> valueWithUIEdgeInsets(UIEdgeInsets insets);
Ref<NSValue> valueWithUIOffset(UIOffset offset);
CGPoint CGPointValue(const NSValue* value);
CGSize CGSizeValue(const NSValue* value);
CGRect CGRectValue(const NSValue* value);
CGAffineTransform CGAffineTransformValue(const NSValue* value);
UIEdgeInsets UIEdgeInsetsValue(const NSValue* value);
UIOffset UIOffsetValue(const NSValue* value);

// "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "{top, left, bottom, right}",
// numbers printed with "%g".
Ref<NSString> NSStringFromCGPoint(CGPoint point);
Ref<NSString> NSStringFromCGSize(CGSize size);
Ref<NSString> NSStringFromCGRect(CGRect rect);
Ref<NSString> NSStringFromUIEdgeInsets(UIEdgeInsets insets);
