// NSKeyValueCoding.h: declared properties with key-value coding and
// automatic change notifications.
//
// In the class body:
//   OBJC_PROPERTY(Ref<NSString>, title, setTitle)
//   OBJC_PROPERTY(NSInteger, count, setCount)
// gives `title()`, `setTitle(value)` (which announces will/did change to
// observers of "title") and the key-value coding glue; the class's
// registration lists the keys that valueForKey: reaches:
//   OBJC_REGISTER_CLASS(Feed, .properties = { OBJC_PROPERTY_ENTRY(Feed, title), ... })
// Scalars are boxed in NSNumber, plain structs and non-object pointers in
// NSValue; setting nil for a scalar key raises NSInvalidArgumentException.
#pragma once

#include <Foundation/NSNumber.h>
#include <ObjC/Reflection.h>
#include <ObjC/NSObject.h>

#include <type_traits>

namespace objc_detail {

template<class T>
struct IsRefType : std::false_type { };
template<class T>
struct IsRefType<Ref<T>> : std::true_type {
    using Element = T;
};

[[noreturn]] void raiseNilValueForKey(const NSObject* object, const char* key);
[[noreturn]] void raiseWrongValueForKey(const NSObject* object, const char* key);
// Announces a change to observers of `key` when the object has any; answers
// whether it did, so that the did-change pairs with it.
bool notifyWillChange(NSObject* object, const char* key);
void notifyDidChange(NSObject* object, const char* key);

}

template<class T>
Ref<NSObject> objc_box(const T& value)
{
    if constexpr (objc_detail::IsRefType<T>::value)
        return Ref<NSObject>(value.get());
    else if constexpr (objc_detail::isObjectPointer<T>())
        return Ref<NSObject>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value));
    else if constexpr (std::is_same_v<T, bool>)
        return NSNumber::numberWithBool(value);
    else if constexpr (std::is_enum_v<T>)
        return NSNumber::numberWithLongLong(static_cast<long long>(value));
    else if constexpr (std::is_same_v<T, float>)
        return NSNumber::numberWithFloat(value);
    else if constexpr (std::is_floating_point_v<T>)
        return NSNumber::numberWithDouble(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 4)
        return NSNumber::numberWithInt(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return NSNumber::numberWithLongLong(value);
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
        return NSNumber::numberWithUnsignedInt(value);
    else if constexpr (std::is_integral_v<T>)
        return NSNumber::numberWithUnsignedLongLong(value);
    else
        return NSValue::valueWithValue(value);
}

// The value of `object` as a T for the key `key` of `owner`.
template<class T>
T objc_unbox(NSObject* object, const NSObject* owner, const char* key)
{
    if constexpr (objc_detail::IsRefType<T>::value) {
        using Element = typename objc_detail::IsRefType<T>::Element;
        if (!object)
            return nullptr;
        auto* typed = dyn_cast<Element>(object);
        if (!typed)
            objc_detail::raiseWrongValueForKey(owner, key);
        return T(typed);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        if (!object)
            objc_detail::raiseNilValueForKey(owner, key);
        auto* number = dyn_cast<NSNumber>(object);
        if (!number)
            objc_detail::raiseWrongValueForKey(owner, key);
        if constexpr (std::is_same_v<T, bool>)
            return number->boolValue();
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(number->doubleValue());
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(number->longLongValue());
        else if constexpr (std::is_unsigned_v<T>)
            return static_cast<T>(number->unsignedLongLongValue());
        else
            return static_cast<T>(number->longLongValue());
    } else {
        if (!object)
            objc_detail::raiseNilValueForKey(owner, key);
        auto* value = dyn_cast<NSValue>(object);
        if (!value || !value->holds<T>())
            objc_detail::raiseWrongValueForKey(owner, key);
        return value->value<T>();
    }
}

#define OBJC_PROPERTY(Type, name, setter) OBJC_PROPERTY_WITH_GETTER(Type, name, name, setter)

// A property whose getter implements a virtual of a protocol or superclass
// (UILayoutSupport's length): OBJC_PROPERTY_OVERRIDE(CGFloat, length, setLength).
#define OBJC_PROPERTY_OVERRIDE(Type, name, setter) OBJC_PROPERTY_DECLARATION(Type, name, name, setter, override)

// A property whose getter has another name (the platform's `isHidden` for
// `hidden`): OBJC_PROPERTY_WITH_GETTER(bool, hidden, isHidden, setHidden).
#define OBJC_PROPERTY_WITH_GETTER(Type, name, getter, setter) OBJC_PROPERTY_DECLARATION(Type, name, getter, setter, )

#define OBJC_PROPERTY_DECLARATION(Type, name, getter, setter, getterSpecifier)             \
public:                                                                                    \
    Type getter() const getterSpecifier { return m_##name; }                               \
    void setter(Type value)                                                                \
    {                                                                                      \
        bool observed = objc_detail::notifyWillChange(this, #name);                        \
        m_##name = std::move(value);                                                       \
        if (observed)                                                                      \
            objc_detail::notifyDidChange(this, #name);                                     \
    }                                                                                      \
    static Ref<NSObject> objcGet_##name(const NSObject* self)                              \
    {                                                                                      \
        return objc_box(static_cast<const Self*>(self)->getter());                         \
    }                                                                                      \
    static void objcSet_##name(NSObject* self, NSObject* value)                            \
    {                                                                                      \
        static_cast<Self*>(self)->setter(objc_unbox<Type>(value, self, #name));            \
    }                                                                                      \
    /* A template, so that only a registration takes the accessors' addresses. */       \
    template<class S = Self>                                                               \
    static constexpr auto objcAccessors_##name()                                           \
    {                                                                                      \
        return objc_detail::PropertyAccessors<&S::getter, &S::setter, &S::m_##name> {      \
            #getter, #setter ":", "m_" #name                                               \
        };                                                                                 \
    }                                                                                      \
                                                                                           \
private:                                                                                   \
    Type m_##name {};

// Read-only to key-value coding and outside callers; the class writes
// m_<name> and announces changes itself.
#define OBJC_READONLY_PROPERTY(Type, name)                                                 \
public:                                                                                    \
    Type name() const { return m_##name; }                                                 \
    static Ref<NSObject> objcGet_##name(const NSObject* self)                              \
    {                                                                                      \
        return objc_box(static_cast<const Self*>(self)->name());                           \
    }                                                                                      \
    template<class S = Self>                                                               \
    static constexpr auto objcAccessors_##name()                                           \
    {                                                                                      \
        return objc_detail::PropertyAccessors<&S::name, nullptr, &S::m_##name> {           \
            #name, nullptr, "m_" #name                                                     \
        };                                                                                 \
    }                                                                                      \
                                                                                           \
private:                                                                                   \
    Type m_##name {};

// Registration entries. Besides key-value coding they declare the property
// to the runtime (ObjC/Reflection.h): attributes, the accessors as typed
// methods and the backing variable m_<name>.
#define OBJC_PROPERTY_ENTRY(Class, name) \
    objc_detail::declaredProperty(#name, &Class::objcGet_##name, &Class::objcSet_##name, Class::objcAccessors_##name())
#define OBJC_READONLY_PROPERTY_ENTRY(Class, name) \
    objc_detail::declaredProperty(#name, &Class::objcGet_##name, nullptr, Class::objcAccessors_##name())
