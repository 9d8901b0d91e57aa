// NSFormatArgument.h: one argument of a printf-style format with the
// platform's conversions (%@ for objects, %p, 32-bit %d and %ld, %lld ...).
// Arguments are captured by type here and converted by the directive, as the
// platform's varargs would be read: %d of a 64-bit value takes its low 32
// bits.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>
#include <type_traits>

class NSFormatArgument {
public:
    enum class Kind { SignedInteger, UnsignedInteger, Double, CString, UTF16String, Object, Pointer };

    template<class T>
    NSFormatArgument(const T& value) { capture(value); }
    template<class T>
    NSFormatArgument(const Ref<T>& object) : m_kind(Kind::Object), m_object(object.get()) { }
    NSFormatArgument(const char* string) : m_kind(Kind::CString), m_cString(string) { }
    NSFormatArgument(char* string) : m_kind(Kind::CString), m_cString(string) { }
    NSFormatArgument(const char16_t* string) : m_kind(Kind::UTF16String), m_utf16String(string) { }
    NSFormatArgument(SEL selector) : m_kind(Kind::CString), m_cString(selector.name()) { }
    NSFormatArgument(std::nullptr_t) : m_kind(Kind::Object), m_object(nullptr) { }

    Kind kind() const { return m_kind; }
    int64_t signedValue() const;
    uint64_t unsignedValue() const;
    double doubleValue() const;
    const char* cString() const { return m_kind == Kind::CString ? m_cString : nullptr; }
    const char16_t* utf16String() const { return m_kind == Kind::UTF16String ? m_utf16String : nullptr; }
    const NSObject* object() const { return m_kind == Kind::Object ? m_object : nullptr; }
    const void* pointer() const;

private:
    template<class T>
    void capture(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            m_kind = Kind::SignedInteger;
            m_signed = value;
        } else if constexpr (std::is_enum_v<T>) {
            m_kind = Kind::SignedInteger;
            m_signed = static_cast<int64_t>(value);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            m_kind = Kind::SignedInteger;
            m_signed = value;
        } else if constexpr (std::is_integral_v<T>) {
            m_kind = Kind::UnsignedInteger;
            m_unsigned = value;
        } else if constexpr (std::is_floating_point_v<T>) {
            m_kind = Kind::Double;
            m_double = static_cast<double>(value);
        } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NSObject, std::remove_cv_t<std::remove_pointer_t<T>>>) {
            m_kind = Kind::Object;
            m_object = value;
        } else if constexpr (std::is_pointer_v<T>) {
            m_kind = Kind::Pointer;
            m_pointer = reinterpret_cast<const void*>(value);
        } else {
            static_assert(std::is_pointer_v<T>, "this type cannot be passed to a format");
        }
    }

    Kind m_kind { Kind::Pointer };
    union {
        int64_t m_signed;
        uint64_t m_unsigned;
        double m_double;
        const char* m_cString;
        const char16_t* m_utf16String;
        const NSObject* m_object;
        const void* m_pointer { nullptr };
    };
};
