// NSNumber.h: boxed numbers. A number keeps the kind it was made with (bool,
// char, short, int, long long, unsigned forms, float, double), which JSON
// writing and descriptions rely on.
#pragma once

#include <Foundation/NSValue.h>

class NSNumber : public NSValue {
    OBJC_CLASS(NSNumber, NSValue)
public:
    enum class Kind { Bool, Char, Short, Int, LongLong, UnsignedChar, UnsignedShort, UnsignedInt, UnsignedLongLong, Float, Double };

    // One shared number for each value, as on the platform.
    static Ref<NSNumber> numberWithBool(bool value);
    static Ref<NSNumber> numberWithChar(char value);
    static Ref<NSNumber> numberWithUnsignedChar(unsigned char value);
    static Ref<NSNumber> numberWithShort(short value);
    static Ref<NSNumber> numberWithUnsignedShort(unsigned short value);
    static Ref<NSNumber> numberWithInt(int32_t value) { return make<NSNumber>(Kind::Int, value, 0); }
    static Ref<NSNumber> numberWithUnsignedInt(uint32_t value);
    // long is 32 bits on the platform.
    static Ref<NSNumber> numberWithLong(int32_t value) { return numberWithInt(value); }
    static Ref<NSNumber> numberWithUnsignedLong(uint32_t value) { return numberWithUnsignedInt(value); }
    static Ref<NSNumber> numberWithLongLong(long long value);
    static Ref<NSNumber> numberWithUnsignedLongLong(unsigned long long value);
    static Ref<NSNumber> numberWithInteger(NSInteger value) { return numberWithInt(value); }
    static Ref<NSNumber> numberWithUnsignedInteger(NSUInteger value) { return numberWithUnsignedInt(value); }
    static Ref<NSNumber> numberWithFloat(float value);
    static Ref<NSNumber> numberWithDouble(double value);

    Kind kind() const { return m_kind; }
    // "c", "s", "i", "q", "C", "S", "I", "Q", "f", "d" as the platform
    // reports it; bool numbers answer "c".
    const char* numberObjCType() const;
    bool isBoolean() const { return m_kind == Kind::Bool; }

    bool boolValue() const;
    char charValue() const;
    unsigned char unsignedCharValue() const;
    short shortValue() const;
    unsigned short unsignedShortValue() const;
    int32_t intValue() const;
    uint32_t unsignedIntValue() const;
    int32_t longValue() const { return intValue(); }
    uint32_t unsignedLongValue() const { return unsignedIntValue(); }
    long long longLongValue() const;
    unsigned long long unsignedLongLongValue() const;
    NSInteger integerValue() const { return intValue(); }
    NSUInteger unsignedIntegerValue() const { return unsignedIntValue(); }
    float floatValue() const;
    double doubleValue() const;
    Ref<NSString> stringValue() const;

    NSComparisonResult compare(const NSNumber* other) const;
    bool isEqualToNumber(const NSNumber* other) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    // Keyed archives store numbers as they are; other coders get the value
    // under "NS.number".
    void encodeWithCoder(NSCoder* coder) const override;

    explicit NSNumber(Kind kind, long long integer, double real)
        : m_kind(kind)
        , m_integer(integer)
    {
        if (kind == Kind::Float || kind == Kind::Double)
            m_real = real;
    }

private:
    Kind m_kind { Kind::Int };
    union {
        long long m_integer { 0 }; // integer kinds (unsigned long long stored bitwise)
        double m_real; // Float and Double
    };
};

