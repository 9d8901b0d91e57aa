// Reflection.h: type encodings, declared properties, instance variables,
// typed method implementations and class methods.
//
// Type encodings are derived from C++ types at compile time
// (objc_typeEncoding<CGRect> is "{CGRect={CGPoint=ff}{CGSize=ff}}": CGFloat
// is float here). Structures are named by ObjCStructName (the platform's
// geometry and NSRange are named below; OBJC_STRUCT_NAME names others);
// an unnamed aggregate encodes as "{?=...}", other class types as "?".
//
// Typed implementations: objc_method<&C::member, "selector">() makes a method
// entry whose implementation is a plain function
//   R (*)(NSObject* self, SEL cmd, Arguments...)
// with the method's type encoding ("v@:i"); objc_class_method<&C::staticMember>
// makes a class method entry, R (*)(Class self, SEL cmd, Arguments...)
// ("c#:"). Objects travel as NSObject* and come back as Ref<NSObject>,
// enums as their underlying integers. method_getImplementationAs<R(NSObject*,
// SEL, ...)>(method) hands the function out only when the method's encoding
// is that signature.
//
// Instance variables are data members reached through member pointers: an
// entry records the member's offset from the object's NSObject address
// (the Itanium representation of a `T NSObject::*`), its size and, for
// object members (Ref, Weak, raw pointers), typed get and set functions.
// OBJC_PROPERTY_ENTRY registers the property's backing variable m_<name>;
// other members are listed with OBJC_IVAR_ENTRY.
#pragma once

#include <ObjC/Runtime.h>

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

struct CGPoint;
struct CGSize;
struct CGVector;
struct CGRect;
struct CGAffineTransform;
struct UIEdgeInsets;
struct UIOffset;
struct NSRange;

// The name a structure has in type encodings; "?" when it has none.
template<class T>
struct ObjCStructName {
    static constexpr char value[] = "?";
};
#define OBJC_STRUCT_NAME(Type, Name)            \
    template<>                                  \
    struct ObjCStructName<Type> {               \
        static constexpr char value[] = Name;   \
    };
OBJC_STRUCT_NAME(CGPoint, "CGPoint")
OBJC_STRUCT_NAME(CGSize, "CGSize")
OBJC_STRUCT_NAME(CGVector, "CGVector")
OBJC_STRUCT_NAME(CGRect, "CGRect")
OBJC_STRUCT_NAME(CGAffineTransform, "CGAffineTransform")
OBJC_STRUCT_NAME(UIEdgeInsets, "UIEdgeInsets")
OBJC_STRUCT_NAME(UIOffset, "UIOffset")
OBJC_STRUCT_NAME(NSRange, "_NSRange")

namespace objc_detail {

// MARK: - Compile-time strings

template<size_t N>
struct EncodingString {
    char chars[N + 1] {};
    constexpr EncodingString() = default;
    constexpr EncodingString(const char (&text)[N + 1])
    {
        for (size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr const char* c_str() const { return chars; }
};
template<size_t N>
EncodingString(const char (&)[N]) -> EncodingString<N - 1>;

template<size_t A, size_t B>
constexpr EncodingString<A + B> operator+(const EncodingString<A>& a, const EncodingString<B>& b)
{
    EncodingString<A + B> result;
    for (size_t i = 0; i < A; ++i)
        result.chars[i] = a.chars[i];
    for (size_t i = 0; i < B; ++i)
        result.chars[A + i] = b.chars[i];
    return result;
}

template<size_t Value>
constexpr auto decimal()
{
    constexpr char digit[2] = { static_cast<char>('0' + Value % 10), 0 };
    if constexpr (Value < 10)
        return EncodingString(digit);
    else
        return decimal<Value / 10>() + EncodingString(digit);
}

// MARK: - Aggregate fields

struct AnyField {
    template<class U>
    constexpr operator U() const noexcept;
};

template<class T, size_t... I>
constexpr bool isBraceConstructible(std::index_sequence<I...>)
{
    // One braced initializer per field, so that arrays and nested
    // structures take one each (no brace elision).
    return requires { T { { (void(I), AnyField {}) }... }; };
}

inline constexpr size_t kMaxEncodedFields = 16;

template<class T, size_t N = kMaxEncodedFields>
constexpr size_t fieldCount()
{
    if constexpr (isBraceConstructible<T>(std::make_index_sequence<N>()))
        return N;
    else if constexpr (N == 0)
        return 0;
    else
        return fieldCount<T, N - 1>();
}

template<class... Fields>
struct FieldList { };

#define OBJC_FIELD_TYPES(...)                                                \
    {                                                                         \
        auto& [__VA_ARGS__] = object;                                         \
        return [](auto&... fields) {                                          \
            return FieldList<std::remove_cvref_t<decltype(fields)>...> {};    \
        }(__VA_ARGS__);                                                       \
    }

// Only used in decltype: the types of an aggregate's fields, in order.
template<class T>
auto fieldTypes(T& object)
{
    constexpr size_t count = fieldCount<T>();
    // clang-format off
    if constexpr (count == 1) OBJC_FIELD_TYPES(a)
    else if constexpr (count == 2) OBJC_FIELD_TYPES(a, b)
    else if constexpr (count == 3) OBJC_FIELD_TYPES(a, b, c)
    else if constexpr (count == 4) OBJC_FIELD_TYPES(a, b, c, d)
    else if constexpr (count == 5) OBJC_FIELD_TYPES(a, b, c, d, e)
    else if constexpr (count == 6) OBJC_FIELD_TYPES(a, b, c, d, e, f)
    else if constexpr (count == 7) OBJC_FIELD_TYPES(a, b, c, d, e, f, g)
    else if constexpr (count == 8) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h)
    else if constexpr (count == 9) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i)
    else if constexpr (count == 10) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j)
    else if constexpr (count == 11) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k)
    else if constexpr (count == 12) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k, l)
    else if constexpr (count == 13) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k, l, m)
    else if constexpr (count == 14) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k, l, m, n)
    else if constexpr (count == 15) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o)
    else if constexpr (count == 16) OBJC_FIELD_TYPES(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)
    else return FieldList<> {};
    // clang-format on
}
#undef OBJC_FIELD_TYPES

// MARK: - Type encodings

template<class T>
struct IsWeak : std::false_type { };
template<class T>
struct IsWeak<Weak<T>> : std::true_type {
    using Element = T;
};
template<class T>
struct IsFunction : std::false_type { };
template<class F>
struct IsFunction<std::function<F>> : std::true_type { };

// An object as the runtime sees it: Ref<T>, Weak<T> or a pointer to an NSObject.
template<class T>
constexpr bool isObjectPointer()
{
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_class_v<Pointee>)
            return std::is_base_of_v<NSObject, Pointee>;
        else
            return false;
    } else
        return false;
}
template<class T>
constexpr bool isObject = IsRef<T>::value || IsWeak<T>::value || isObjectPointer<T>();

// The class an object type refers to.
template<class T>
struct ObjectElement {
    using Type = std::remove_cv_t<std::remove_pointer_t<T>>;
};
template<class T>
struct ObjectElement<Ref<T>> {
    using Type = T;
};
template<class T>
struct ObjectElement<Weak<T>> {
    using Type = T;
};

template<class T>
constexpr auto encode();

template<class... Fields>
constexpr auto encodeFields(FieldList<Fields...>)
{
    return (EncodingString("") + ... + encode<Fields>());
}

template<class T>
constexpr auto encodeStructure()
{
    constexpr auto name = EncodingString(ObjCStructName<T>::value);
    if constexpr (std::is_aggregate_v<T> && std::is_trivially_copyable_v<T>)
        return EncodingString("{") + name + EncodingString("=") + encodeFields(decltype(fieldTypes(std::declval<T&>())) {}) + EncodingString("}");
    else
        return EncodingString("?");
}

template<class T>
constexpr auto encodeInteger()
{
    constexpr bool isSigned = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1)
        return isSigned ? EncodingString("c") : EncodingString("C");
    else if constexpr (sizeof(T) == 2)
        return isSigned ? EncodingString("s") : EncodingString("S");
    else if constexpr (sizeof(T) == 4)
        return isSigned ? EncodingString("i") : EncodingString("I");
    else
        return isSigned ? EncodingString("q") : EncodingString("Q");
}

template<class T>
constexpr auto encode()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>)
        return EncodingString("v");
    else if constexpr (std::is_same_v<U, bool>)
        return EncodingString("B");
    else if constexpr (std::is_enum_v<U>)
        return encode<std::underlying_type_t<U>>();
    else if constexpr (std::is_integral_v<U>)
        return encodeInteger<U>();
    else if constexpr (std::is_same_v<U, float>)
        return EncodingString("f");
    else if constexpr (std::is_same_v<U, double>)
        return EncodingString("d");
    else if constexpr (std::is_same_v<U, long double>)
        return EncodingString("D");
    else if constexpr (std::is_same_v<U, SEL>)
        return EncodingString(":");
    else if constexpr (std::is_same_v<U, Class>)
        return EncodingString("#");
    else if constexpr (isObject<U>)
        return EncodingString("@");
    else if constexpr (IsFunction<U>::value)
        return EncodingString("@?");
    else if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>)
        return EncodingString("*");
    else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>)
        return EncodingString("^?");
    else if constexpr (std::is_pointer_v<U>)
        return EncodingString("^") + encode<std::remove_pointer_t<U>>();
    else if constexpr (std::is_bounded_array_v<U>)
        return EncodingString("[") + decimal<std::extent_v<U>>() + encode<std::remove_extent_t<U>>() + EncodingString("]");
    else if constexpr (std::is_union_v<U>)
        return EncodingString("(") + EncodingString(ObjCStructName<U>::value) + EncodingString(")");
    else if constexpr (std::is_class_v<U>)
        return encodeStructure<U>();
    else
        return EncodingString("?");
}

template<class T>
inline constexpr auto kTypeEncoding = encode<T>();

// MARK: - Canonical call types

template<size_t Size, bool Signed>
struct IntegerOfSize;
template<>
struct IntegerOfSize<1, true> { using Type = signed char; };
template<>
struct IntegerOfSize<1, false> { using Type = unsigned char; };
template<>
struct IntegerOfSize<2, true> { using Type = short; };
template<>
struct IntegerOfSize<2, false> { using Type = unsigned short; };
template<>
struct IntegerOfSize<4, true> { using Type = int32_t; };
template<>
struct IntegerOfSize<4, false> { using Type = uint32_t; };
template<>
struct IntegerOfSize<8, true> { using Type = int64_t; };
template<>
struct IntegerOfSize<8, false> { using Type = uint64_t; };

// The type a value of T has in a typed implementation's signature; Result
// tells a return value (objects come back retained) from an argument.
template<class T, bool Result>
struct Canonical {
    using U = std::remove_cvref_t<T>;
    static auto pick()
    {
        if constexpr (std::is_void_v<U> || std::is_same_v<U, bool>)
            return std::type_identity<U> {};
        else if constexpr (isObject<U>)
            return std::type_identity<std::conditional_t<Result, Ref<NSObject>, NSObject*>> {};
        else if constexpr (std::is_enum_v<U>)
            return std::type_identity<typename Canonical<std::underlying_type_t<U>, Result>::Type> {};
        else if constexpr (std::is_integral_v<U>)
            return std::type_identity<typename IntegerOfSize<sizeof(U), std::is_signed_v<U>>::Type> {};
        else
            return std::type_identity<U> {};
    }
    using Type = typename decltype(pick())::type;
};
template<class T>
using CanonicalArgument = typename Canonical<T, false>::Type;
template<class T>
using CanonicalResult = typename Canonical<T, true>::Type;

[[noreturn]] void raiseWrongArgument(NSObject* receiver, SEL selector, NSObject* argument);

template<class P>
decltype(auto) fromCanonical(CanonicalArgument<P> value, NSObject* receiver, SEL selector)
{
    using U = std::remove_cvref_t<P>;
    if constexpr (isObject<U>) {
        using Element = typename ObjectElement<U>::Type;
        auto* typed = dynamic_cast<Element*>(value);
        if (value && !typed)
            raiseWrongArgument(receiver, selector, value);
        if constexpr (std::is_pointer_v<U>)
            return static_cast<U>(typed);
        else
            return U(typed);
    } else if constexpr (std::is_enum_v<U> || std::is_arithmetic_v<U>)
        return static_cast<U>(value);
    else
        return value;
}

template<class R>
CanonicalResult<R> toCanonical(R&& value)
{
    using U = std::remove_cvref_t<R>;
    if constexpr (IsWeak<U>::value)
        return Ref<NSObject>(value.lock().get());
    else if constexpr (isObject<U>)
        return Ref<NSObject>(value);
    else
        return static_cast<CanonicalResult<R>>(value);
}

template<class Self, class R, class... A>
constexpr auto signatureEncoding()
{
    return ((encode<CanonicalResult<R>>() + encode<Self>() + EncodingString(":")) + ... + encode<CanonicalArgument<A>>());
}

template<class Self, class R, class... A>
inline constexpr auto kSignatureEncoding = signatureEncoding<Self, R, A...>();

// MARK: - Member function thunks

template<class T>
struct MemberFunction;
template<class C, class R, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Arguments = std::tuple<A...>;
};
template<class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) const> : MemberFunction<R (C::*)(A...)> {
    using Class = const C;
};

template<auto Method, class C, class R, class... A>
struct InstanceThunk {
    static CanonicalResult<R> call(NSObject* self, SEL cmd, CanonicalArgument<A>... arguments)
    {
        C* target = receiverAs<C>(self);
        if constexpr (std::is_void_v<R>)
            (target->*Method)(fromCanonical<A>(arguments, self, cmd)...);
        else
            return toCanonical<R>((target->*Method)(fromCanonical<A>(arguments, self, cmd)...));
    }
};

template<auto Function, bool TakesClass, class R, class... A>
struct ClassThunk {
    static CanonicalResult<R> call(Class self, SEL cmd, CanonicalArgument<A>... arguments)
    {
        auto invoke = [&]() -> decltype(auto) {
            if constexpr (TakesClass)
                return Function(self, fromCanonical<A>(arguments, nullptr, cmd)...);
            else
                return Function(fromCanonical<A>(arguments, nullptr, cmd)...);
        };
        if constexpr (std::is_void_v<R>)
            invoke();
        else
            return toCanonical<R>(invoke());
    }
};

template<auto Method, class R, class... A>
ObjCMethodEntry instanceMethodEntry(const char* selector, std::tuple<A...>*)
{
    using C = typename MemberFunction<decltype(Method)>::Class;
    ObjCMethodEntry entry { selector, nullptr };
    constexpr bool objectsOnly = (std::is_void_v<R> || isObject<std::remove_cvref_t<R>>) && (isObject<std::remove_cvref_t<A>> && ...) && sizeof...(A) <= 2 && !IsWeak<std::remove_cvref_t<R>>::value;
    if constexpr (objectsOnly) {
        entry.send = sendFunction<Method>();
        entry.implementation = entry.send;
    }
    entry.typed = { reinterpret_cast<void (*)()>(&InstanceThunk<Method, C, R, A...>::call), kSignatureEncoding<NSObject*, R, A...>.c_str() };
    return entry;
}

// Class methods taking up to two objects and returning nothing or an object
// can also be sent dynamically (objc_msgSendClass).
template<auto Function, bool TakesClass, class R, class... A>
ObjCMethodEntry typedClassMethodEntry(const char* selector)
{
    using Thunk = ClassThunk<Function, TakesClass, R, A...>;
    ObjCMethodEntry entry { selector, nullptr, { reinterpret_cast<void (*)()>(&Thunk::call), kSignatureEncoding<Class, R, A...>.c_str() } };
    constexpr bool objectsOnly = (std::is_void_v<R> || isObject<std::remove_cvref_t<R>>) && (isObject<std::remove_cvref_t<A>> && ...) && sizeof...(A) <= 2 && !IsWeak<std::remove_cvref_t<R>>::value;
    if constexpr (objectsOnly) {
        entry.classImplementation = [](Class self, SEL cmd, NSObject* argument1, NSObject* argument2) -> Ref<NSObject> {
            std::array<NSObject*, 2> arguments { argument1, argument2 };
            return [&]<size_t... I>(std::index_sequence<I...>) -> Ref<NSObject> {
                if constexpr (std::is_void_v<R>) {
                    Thunk::call(self, cmd, arguments[I]...);
                    return nullptr;
                } else
                    return Thunk::call(self, cmd, arguments[I]...);
            }(std::index_sequence_for<A...>());
        };
    }
    return entry;
}

template<class R, class... A>
constexpr size_t classMethodArity(R (*)(A...)) { return sizeof...(A); }
template<class R, class... A>
constexpr size_t classMethodArity(R (*)(Class, A...)) { return sizeof...(A); }

template<auto Function, class R, class... A>
ObjCMethodEntry classMethodEntry(const char* selector, R (*)(A...))
{
    return typedClassMethodEntry<Function, false, R, A...>(selector);
}

// A first parameter of type Class receives the class.
template<auto Function, class R, class... A>
ObjCMethodEntry classMethodEntry(const char* selector, R (*)(Class, A...))
{
    return typedClassMethodEntry<Function, true, R, A...>(selector);
}

template<class F>
struct FunctionSignature;
template<class R, class Self, class... A>
struct FunctionSignature<R(Self, SEL, A...)> {
    static_assert(std::is_same_v<Self, NSObject*> || std::is_same_v<Self, Class>, "typed implementations take NSObject* or Class as self");
    static_assert(std::is_same_v<R, CanonicalResult<R>> && (std::is_same_v<A, CanonicalArgument<A>> && ...),
        "typed implementations are called with canonical types (NSObject*, Ref<NSObject>, fixed-width integers)");
    static constexpr auto encoding = kSignatureEncoding<Self, R, A...>;
};

}

// A method entry with a typed implementation, made from a member function:
//   .methods = { objc_method<&Feed::setDuration, "setDuration:">() }
// Methods that take up to two objects and return nothing or an object can
// also be sent dynamically (performSelector, objc_msgSend).
namespace objc_detail {
template<auto Method>
ObjCMethodEntry typedMethodEntry(const char* selector)
{
    using Traits = MemberFunction<decltype(Method)>;
    return instanceMethodEntry<Method, typename Traits::Result>(selector, static_cast<typename Traits::Arguments*>(nullptr));
}
}

// The selector has one colon per parameter (checked at compile time):
//   .methods = { objc_method<&Feed::setDuration, "setDuration:">() }
template<auto Method, objc_detail::SelectorName Selector>
ObjCMethodEntry objc_method()
{
    static_assert(objc_detail::selectorParameterCount(Selector.text) == objc_detail::MemberOf<decltype(Method)>::arity,
        "the selector has one colon per parameter of the member function");
    return objc_detail::typedMethodEntry<Method>(Selector.text);
}

// A class method entry made from a static member function (or a free
// function); a first parameter of type Class receives the class the
// message was sent to:
//   .classMethods = { objc_class_method<&Feed::propertiesToSkipForCoding, "propertiesToSkipForCoding">() }
template<auto Function, objc_detail::SelectorName Selector>
ObjCMethodEntry objc_class_method()
{
    static_assert(objc_detail::selectorParameterCount(Selector.text) == objc_detail::classMethodArity(Function),
        "the selector has one colon per parameter of the function (a first Class parameter excepted)");
    return objc_detail::classMethodEntry<Function>(Selector.text, Function);
}

// The encoding of T, as the platform's @encode gives it.
template<class T>
inline constexpr const char* objc_typeEncoding = objc_detail::kTypeEncoding<T>.c_str();

// MARK: - Methods

// The class method of the class or of its nearest superclass that has one;
// null when none has.
Method class_getClassMethod(Class cls, SEL selector);
// The typed implementation and its encoding; empty for entries made from
// an IMP (and after method_setImplementation replaced a typed one).
ObjCTypedImplementation method_getTypedImplementation(Method method);
const char* method_getTypeEncoding(Method method);

// The typed implementation as a `Function`, e.g. bool(NSObject*, SEL) or
// void(NSObject*, SEL, int32_t); null when the method has none or its
// encoding is another signature.
template<class Function>
Function* method_getImplementationAs(Method method)
{
    ObjCTypedImplementation typed = method_getTypedImplementation(method);
    if (!typed.function || !typed.types || std::strcmp(typed.types, objc_detail::FunctionSignature<Function>::encoding.c_str()))
        return nullptr;
    return reinterpret_cast<Function*>(typed.function);
}

// MARK: - Properties

// A declared property (OBJC_PROPERTY_ENTRY); entries made only for key-value
// coding are not declared properties.
using objc_property_t = const ObjCPropertyEntry*;

// The properties the class itself declares, in declaration order.
std::vector<objc_property_t> class_copyPropertyList(Class cls);
// The declared property of the class or of a superclass; null when none.
objc_property_t class_getProperty(Class cls, const char* name);
const char* property_getName(objc_property_t property);
// "T<type>[,R][,&|,W][,G<getter>][,S<setter>],V<variable>"
const char* property_getAttributes(objc_property_t property);
// The value of one attribute ("" for flags such as "R"); nullopt when the
// property does not have it.
std::optional<std::string> property_copyAttributeValue(objc_property_t property, const char* attribute);

// The declaration behind a declared property: its attribute string, its
// accessor methods (added to the class's method table unless the class
// lists its own) and its backing variable. Lives for the process.
struct ObjCPropertyDeclaration {
    std::string attributes;
    ObjCMethodEntry getter;
    ObjCMethodEntry setter; // selector null for read-only properties
    ObjCIvarEntry ivar;
};

// MARK: - Instance variables

using Ivar = const ObjCIvarEntry*;

// The variable of the class or of a superclass; null when none.
Ivar class_getInstanceVariable(Class cls, const char* name);
// The variables the class itself registers, in order.
std::vector<Ivar> class_copyIvarList(Class cls);
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
// Bytes from the object's NSObject address to the variable.
ptrdiff_t ivar_getOffset(Ivar ivar);
size_t ivar_getSize(Ivar ivar);
// Object variables only (nil for others and for objects of another class).
// Setting follows the variable's ownership: a Ref keeps the object, a Weak
// does not; a value of the wrong class raises NSInvalidArgumentException.
Ref<NSObject> object_getIvar(const NSObject* object, Ivar ivar);
void object_setIvar(NSObject* object, Ivar ivar, NSObject* value);

namespace objc_detail {

[[noreturn]] void raiseWrongIvarValue(NSObject* object, const char* ivar, NSObject* value);

template<class M>
struct MemberTraits;
template<class C, class T>
struct MemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

template<auto Member>
struct MemberPointer {
    using C = typename MemberTraits<decltype(Member)>::Class;
    using T = typename MemberTraits<decltype(Member)>::Type;
    using Type = T;

    static Ref<NSObject> getObject(const NSObject* object)
    {
        const C* owner = dynamic_cast<const C*>(object);
        if (!owner)
            return nullptr;
        if constexpr (IsWeak<T>::value)
            return Ref<NSObject>((owner->*Member).lock().get());
        else
            return Ref<NSObject>(owner->*Member);
    }
    static void setObject(NSObject* object, NSObject* value, const char* name)
    {
        C* owner = dynamic_cast<C*>(object);
        if (!owner)
            return;
        using Element = typename ObjectElement<T>::Type;
        auto* typed = dynamic_cast<Element*>(value);
        if (value && !typed)
            raiseWrongIvarValue(object, name, value);
        owner->*Member = typed;
    }
};

template<auto Member>
ObjCIvarEntry ivarEntry(const char* name)
{
    using Traits = MemberPointer<Member>;
    using T = typename Traits::Type;
    // NSObject is a non-virtual base, so the member pointer converts; its
    // representation is then the offset from the NSObject address.
    auto inBase = static_cast<T NSObject::*>(Member);
    static_assert(sizeof inBase == sizeof(ptrdiff_t), "data member pointers are offsets");
    ObjCIvarEntry entry { name, kTypeEncoding<T>.c_str(), std::bit_cast<ptrdiff_t>(inBase), sizeof(T) };
    if constexpr (isObject<T>) {
        entry.getObject = &Traits::getObject;
        entry.setObject = &Traits::setObject;
    }
    return entry;
}

std::string propertyAttributes(const char* name, const char* type, char ownership, bool readOnly, const char* getter, const char* setter, const char* ivar);

template<auto Getter, auto Setter, auto Member>
struct PropertyAccessors {
    const char* getter;
    const char* setter;
    const char* ivar;
};

template<auto Getter, auto Setter, auto Member>
ObjCPropertyEntry declaredProperty(const char* name, Ref<NSObject> (*get)(const NSObject*), void (*set)(NSObject*, NSObject*),
    PropertyAccessors<Getter, Setter, Member> accessors)
{
    using T = typename MemberPointer<Member>::Type;
    constexpr bool readOnly = std::is_same_v<decltype(Setter), std::nullptr_t>;
    char ownership = IsRef<T>::value ? '&' : IsWeak<T>::value ? 'W' : 0;
    auto* declaration = new ObjCPropertyDeclaration {
        propertyAttributes(name, kTypeEncoding<T>.c_str(), ownership, readOnly, accessors.getter, accessors.setter, accessors.ivar),
        typedMethodEntry<Getter>(accessors.getter),
        {},
        ivarEntry<Member>(accessors.ivar),
    };
    if constexpr (!readOnly)
        declaration->setter = typedMethodEntry<Setter>(accessors.setter);
    return ObjCPropertyEntry { name, get, set, declaration };
}

}

// An instance variable of the class (listed in .ivars of its registration):
//   .ivars = { OBJC_IVAR_ENTRY(Feed, m_cache) }
#define OBJC_IVAR_ENTRY(Class, member) objc_detail::ivarEntry<&Class::member>(#member)
