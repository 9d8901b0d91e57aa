// NSValue.h: boxed plain values (ranges, points, rectangles, pointers).
//
// A value keeps its bytes and the platform's type encoding of them
// (objCType: "{CGRect={CGPoint=ff}{CGSize=ff}}", "{_NSRange=II}", "^v").
// Values made from a C++ type also remember that type, so two unnamed
// structures ("{?=II}") with the same layout stay different values.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Reflection.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

class NSValue : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSValue, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: "NS.special" and the range, point, size or rectangle; other kinds raise.
    void encodeWithCoder(NSCoder* coder) const override;

    // initWithBytes:objCType: copies as many bytes as the encoding describes,
    // with this machine's sizes and alignment ("l" is the platform's 32-bit
    // long). Raises NSInvalidArgumentException for null arguments and for an
    // encoding that is malformed or has no size ("v", "?", bit fields).
    NSValue(const void* bytes, const char* objCType);
    static Ref<NSValue> valueWithBytes(const void* bytes, const char* objCType) { return make<NSValue>(bytes, objCType); }

    // For valueWithValue: the bytes of a value of a C++ type, its encoding
    // and the type's name.
    NSValue(const void* bytes, size_t size, const char* objCType, const char* typeName);
    NSValue() = default;

    template<class T>
    static Ref<NSValue> valueWithValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "NSValue keeps plain values");
        return make<NSValue>(&value, sizeof value, objc_typeEncoding<T>, typeid(T).name());
    }
    static Ref<NSValue> valueWithRange(NSRange range) { return valueWithValue(range); }
    static Ref<NSValue> valueWithPointer(const void* pointer) { return valueWithValue(pointer); }
    static Ref<NSValue> valueWithNonretainedObject(const NSObject* object) { return valueWithValue(object); }

    // getValue:size: copies the value into `buffer`. `size` must be the
    // value's size (valueSize()); any other raises NSInvalidArgumentException.
    void getValue(void* buffer, NSUInteger size) const;
    // The size of the value in bytes (NSGetSizeAndAlignment of objCType on
    // the platform).
    NSUInteger valueSize() const;
    // The type encoding; a number answers its own ("i", "d" ...).
    const char* objCType() const;

    // The value when it holds a T, T() otherwise. A value holds a T when it
    // was made from a T, or when it has T's size and encoding and that
    // encoding names every part ("{CGRect=...}", not "{?=...}").
    template<class T>
    T value() const
    {
        T result {};
        if (holds<T>())
            std::memcpy(&result, contents().bytes.data(), sizeof result);
        return result;
    }
    template<class T>
    bool holds() const
    {
        const Contents& held = contents();
        return held.bytes.size() == sizeof(T) && (held.typeName == typeid(T).name() || holdsEncoding(objc_typeEncoding<T>));
    }

    NSRange rangeValue() const { return value<NSRange>(); }
    const void* pointerValue() const { return value<const void*>(); }

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSValue*>(this)); }

private:
    // What a value holds. Numbers keep their number instead and have none,
    // so that making one allocates nothing more.
    struct Contents {
        std::string bytes;
        std::string objCType;
        // The C++ type's name; empty for values made from an encoding.
        std::string typeName;
    };
    const Contents& contents() const { return m_contents ? *m_contents : emptyContents(); }
    static const Contents& emptyContents();
    bool holdsEncoding(const char* encoding) const;
    bool hasSameType(const NSValue& other) const;

    std::unique_ptr<Contents> m_contents;
};
