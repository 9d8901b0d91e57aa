// NSObject+HVBase.h: the uniform description of objects and calling a
// method for its plain return value (the platform's NSObject category
// HVBase).
//
// Category methods are free functions taking the receiver first; a nil
// receiver answers nil. Any thread.
#pragma once

#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <functional>
#include <type_traits>

class NSDictionary;

// Turns a property value into what is described (nil prints "(null)").
using HVDescriptionValueBlock = std::function<Ref<NSObject>(NSObject* value)>;

namespace hv {

// "<Class: 0x...; key = value; key2 = value2>" with the properties in the
// dictionary's order; NSNull values are left out.
Ref<NSString> hv_description(const NSObject* object, NSDictionary* properties);
// The same with each value's debugDescription.
Ref<NSString> hv_debugDescription(const NSObject* object, NSDictionary* properties);
// The properties (debug descriptions) added to an existing description,
// inside its final ">" when it has one.
Ref<NSString> hv_descriptionWithBaseDescription(const NSObject* object, NSString* baseDescription, NSDictionary* properties);
// The common form: from a copy of the base, or "<Class: 0x..." and a final
// ">" when there is no base; "; key = value" per property, each value
// passed through the block when there is one.
Ref<NSString> _hv_descriptionWithBaseDescription(const NSObject* object, NSString* baseDescription, const HVDescriptionValueBlock& valueBlock, NSDictionary* properties);

// Sends the selector without arguments and stores its plain value in
// *returnValue. Methods in the method table hand plain values over boxed
// (NSNumber, or NSValue for structs); they are unboxed into T here. A nil
// receiver or result, or a box of another type, stores T().
template<class T>
void hv_performSelectorForReturnTypeAsPrimitive(NSObject* object, SEL selector, T* returnValue)
{
    static_assert(std::is_trivially_copyable_v<T>, "plain return values only");
    Ref<NSObject> result = object ? objc_msgSend(object, selector) : nullptr;
    T value {};
    if (auto* number = dyn_cast<NSNumber>(result.get())) {
        if constexpr (std::is_same_v<T, bool>)
            value = number->boolValue();
        else if constexpr (std::is_floating_point_v<T>)
            value = static_cast<T>(number->doubleValue());
        else if constexpr (std::is_enum_v<T>)
            value = static_cast<T>(number->longLongValue());
        else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
            value = static_cast<T>(number->unsignedLongLongValue());
        else if constexpr (std::is_integral_v<T>)
            value = static_cast<T>(number->longLongValue());
        else if (number->holds<T>())
            value = number->value<T>();
    } else if (auto* box = dyn_cast<NSValue>(result.get()))
        value = box->value<T>();
    *returnValue = value;
}

} // namespace hv
