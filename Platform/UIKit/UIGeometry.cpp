#include <UIKit/UIGeometry.h>

#include <Foundation/NSString.h>

const UIEdgeInsets UIEdgeInsetsZero {};
const UIOffset UIOffsetZero {};

CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets)
{
    rect.origin.x += insets.left;
    rect.origin.y += insets.top;
    rect.size.width -= insets.left + insets.right;
    rect.size.height -= insets.top + insets.bottom;
    return rect;
}

Ref<NSValue> valueWithCGPoint(CGPoint point) { return NSValue::valueWithValue(point); }
Ref<NSValue> valueWithCGSize(CGSize size) { return NSValue::valueWithValue(size); }
Ref<NSValue> valueWithCGRect(CGRect rect) { return NSValue::valueWithValue(rect); }
Ref<NSValue> valueWithCGAffineTransform(CGAffineTransform transform) { return NSValue::valueWithValue(transform); }
Ref<NSValue> valueWithUIEdgeInsets(UIEdgeInsets insets) { return NSValue::valueWithValue(insets); }
Ref<NSValue> valueWithUIOffset(UIOffset offset) { return NSValue::valueWithValue(offset); }

template<class T>
static T read(const NSValue* value)
{
    return value ? value->value<T>() : T {};
}

CGPoint CGPointValue(const NSValue* value) { return read<CGPoint>(value); }
CGSize CGSizeValue(const NSValue* value) { return read<CGSize>(value); }
CGRect CGRectValue(const NSValue* value) { return read<CGRect>(value); }
CGAffineTransform CGAffineTransformValue(const NSValue* value) { return read<CGAffineTransform>(value); }
UIEdgeInsets UIEdgeInsetsValue(const NSValue* value) { return read<UIEdgeInsets>(value); }
UIOffset UIOffsetValue(const NSValue* value) { return read<UIOffset>(value); }

Ref<NSString> NSStringFromCGPoint(CGPoint point)
{
    return NSString::stringWithFormat("{%g, %g}", double(point.x), double(point.y));
}

Ref<NSString> NSStringFromCGSize(CGSize size)
{
    return NSString::stringWithFormat("{%g, %g}", double(size.width), double(size.height));
}

Ref<NSString> NSStringFromCGRect(CGRect rect)
{
    return NSString::stringWithFormat("{{%g, %g}, {%g, %g}}", double(rect.origin.x), double(rect.origin.y), double(rect.size.width), double(rect.size.height));
}

Ref<NSString> NSStringFromUIEdgeInsets(UIEdgeInsets insets)
{
    return NSString::stringWithFormat("{%g, %g, %g, %g}", double(insets.top), double(insets.left), double(insets.bottom), double(insets.right));
}
