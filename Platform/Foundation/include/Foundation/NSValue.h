// NSValue.h: boxed plain values (ranges, points, rectangles, pointers).
#pragma once

#include <Foundation/NSString.h>

#include <cstring>
#include <string>
#include <typeinfo>

class NSValue : public NSObject, public NSCoding {
    OBJC_CLASS(NSValue, NSObject)
public:
    // NSCoding: "NS.special" and the range, point, size or rectangle; other kinds raise.
    void encodeWithCoder(NSCoder* coder) const override;
    // An opaque value: its bytes and a type name that identifies the C++ type
    // (CGRect, CGPoint, NSRange ...), compared by value.
    NSValue(const void* bytes, size_t size, const char* typeName);
    NSValue() = default;

    template<class T>
    static Ref<NSValue> valueWithValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "NSValue keeps plain values");
        return make<NSValue>(&value, sizeof value, typeid(T).name());
    }
    static Ref<NSValue> valueWithRange(NSRange range) { return valueWithValue(range); }
    static Ref<NSValue> valueWithPointer(const void* pointer) { return valueWithValue(pointer); }
    static Ref<NSValue> valueWithNonretainedObject(const NSObject* object) { return valueWithValue(object); }

    // The value when it holds a T; a programming error otherwise.
    template<class T>
    T value() const
    {
        T result {};
        if (holds<T>())
            std::memcpy(&result, m_bytes.data(), sizeof result);
        return result;
    }
    template<class T>
    bool holds() const { return m_typeName == typeid(T).name() && m_bytes.size() == sizeof(T); }

    NSRange rangeValue() const { return value<NSRange>(); }
    const void* pointerValue() const { return value<const void*>(); }
    const char* objCType() const { return m_typeName.c_str(); }

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSValue*>(this)); }

private:
    std::string m_bytes;
    std::string m_typeName;
};

