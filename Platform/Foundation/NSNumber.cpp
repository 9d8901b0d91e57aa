// NSNumber.cpp
#include <Foundation/NSNumber.h>

#include <Foundation/NSException.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

OBJC_REGISTER_CLASS(NSNumber)

namespace {

using Kind = NSNumber::Kind;

bool isReal(Kind kind) { return kind == Kind::Float || kind == Kind::Double; }

// The value in one of three exact forms, for comparison across kinds.
struct Value {
    enum class Form { Signed, Unsigned, Real } form;
    int64_t integer;
    uint64_t natural;
    double real;
};

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

template<class T>
NSComparisonResult order(T a, T b)
{
    return a < b ? NSOrderedAscending : b < a ? NSOrderedDescending : NSOrderedSame;
}

NSComparisonResult invert(NSComparisonResult result)
{
    return static_cast<NSComparisonResult>(-static_cast<NSInteger>(result));
}

NSComparisonResult compareIntegers(const Value& a, const Value& b)
{
    if (a.form == Value::Form::Signed && b.form == Value::Form::Signed)
        return order(a.integer, b.integer);
    if (a.form == Value::Form::Unsigned && b.form == Value::Form::Unsigned)
        return order(a.natural, b.natural);
    if (a.form == Value::Form::Signed) {
        if (a.integer < 0)
            return NSOrderedAscending;
        return order(static_cast<uint64_t>(a.integer), b.natural);
    }
    return invert(compareIntegers(b, a));
}

// NaN sorts before every number and equals itself.
NSComparisonResult compareRealToInteger(double real, const Value& integer)
{
    if (std::isnan(real))
        return NSOrderedAscending;
    if (integer.form == Value::Form::Signed) {
        if (real >= kTwoTo63)
            return NSOrderedDescending;
        if (real < -kTwoTo63)
            return NSOrderedAscending;
        // Exact: compare the integral parts, then the fraction.
        double whole = std::trunc(real);
        auto wholeInteger = static_cast<int64_t>(whole);
        if (wholeInteger != integer.integer)
            return order(wholeInteger, integer.integer);
        return order(real, whole);
    }
    if (real >= kTwoTo64)
        return NSOrderedDescending;
    if (real < 0)
        return NSOrderedAscending;
    double whole = std::trunc(real);
    auto wholeNatural = static_cast<uint64_t>(whole);
    if (wholeNatural != integer.natural)
        return order(wholeNatural, integer.natural);
    return order(real, whole);
}

NSComparisonResult compareValues(const Value& a, const Value& b)
{
    bool aReal = a.form == Value::Form::Real;
    bool bReal = b.form == Value::Form::Real;
    if (aReal && bReal) {
        if (std::isnan(a.real) || std::isnan(b.real))
            return std::isnan(a.real) == std::isnan(b.real) ? NSOrderedSame : std::isnan(a.real) ? NSOrderedAscending : NSOrderedDescending;
        return order(a.real, b.real);
    }
    if (aReal)
        return compareRealToInteger(a.real, b);
    if (bReal)
        return invert(compareRealToInteger(b.real, a));
    return compareIntegers(a, b);
}

// Float to integer conversion saturates (and NaN gives 0), as the
// platform's processor converts.
template<class T>
T saturate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}

static Value valueOf(const NSNumber* number)
{
    switch (number->kind()) {
    case Kind::Float:
    case Kind::Double:
        return { Value::Form::Real, 0, 0, number->doubleValue() };
    case Kind::UnsignedLongLong:
        return { Value::Form::Unsigned, 0, number->unsignedLongLongValue(), 0 };
    default:
        return { Value::Form::Signed, number->longLongValue(), 0, 0 };
    }
}

Ref<NSNumber> NSNumber::numberWithBool(bool value)
{
    static NSNumber* const yes = make<NSNumber>(Kind::Bool, 1, 0).leakRef();
    static NSNumber* const no = make<NSNumber>(Kind::Bool, 0, 0).leakRef();
    return value ? yes : no;
}

Ref<NSNumber> NSNumber::numberWithChar(char value) { return make<NSNumber>(Kind::Char, static_cast<signed char>(value), 0); }
Ref<NSNumber> NSNumber::numberWithUnsignedChar(unsigned char value) { return make<NSNumber>(Kind::UnsignedChar, value, 0); }
Ref<NSNumber> NSNumber::numberWithShort(short value) { return make<NSNumber>(Kind::Short, value, 0); }
Ref<NSNumber> NSNumber::numberWithUnsignedShort(unsigned short value) { return make<NSNumber>(Kind::UnsignedShort, value, 0); }
Ref<NSNumber> NSNumber::numberWithUnsignedInt(uint32_t value) { return make<NSNumber>(Kind::UnsignedInt, value, 0); }
Ref<NSNumber> NSNumber::numberWithLongLong(long long value) { return make<NSNumber>(Kind::LongLong, value, 0); }
Ref<NSNumber> NSNumber::numberWithUnsignedLongLong(unsigned long long value) { return make<NSNumber>(Kind::UnsignedLongLong, static_cast<long long>(value), 0); }
Ref<NSNumber> NSNumber::numberWithFloat(float value) { return make<NSNumber>(Kind::Float, 0, value); }
Ref<NSNumber> NSNumber::numberWithDouble(double value) { return make<NSNumber>(Kind::Double, 0, value); }

const char* NSNumber::numberObjCType() const
{
    switch (m_kind) {
    case Kind::Bool:
    case Kind::Char:
        return "c";
    case Kind::Short:
        return "s";
    case Kind::Int:
        return "i";
    case Kind::LongLong:
        return "q";
    case Kind::UnsignedChar:
        return "C";
    case Kind::UnsignedShort:
        return "S";
    case Kind::UnsignedInt:
        return "I";
    case Kind::UnsignedLongLong:
        return "Q";
    case Kind::Float:
        return "f";
    case Kind::Double:
        return "d";
    }
    return "i";
}

bool NSNumber::boolValue() const
{
    return isReal(m_kind) ? m_real != 0 : m_integer != 0;
}

// Narrower integer forms truncate as C conversions do.
char NSNumber::charValue() const { return static_cast<char>(longLongValue()); }
unsigned char NSNumber::unsignedCharValue() const { return static_cast<unsigned char>(longLongValue()); }
short NSNumber::shortValue() const { return static_cast<short>(longLongValue()); }
unsigned short NSNumber::unsignedShortValue() const { return static_cast<unsigned short>(longLongValue()); }

int32_t NSNumber::intValue() const
{
    if (isReal(m_kind))
        return saturate<int32_t>(m_real);
    return static_cast<int32_t>(m_integer);
}

uint32_t NSNumber::unsignedIntValue() const
{
    if (isReal(m_kind))
        return saturate<uint32_t>(m_real);
    return static_cast<uint32_t>(m_integer);
}

long long NSNumber::longLongValue() const
{
    if (isReal(m_kind))
        return saturate<long long>(m_real);
    return m_integer;
}

unsigned long long NSNumber::unsignedLongLongValue() const
{
    if (isReal(m_kind))
        return m_real < 0 ? static_cast<unsigned long long>(saturate<long long>(m_real)) : saturate<unsigned long long>(m_real);
    return static_cast<unsigned long long>(m_integer);
}

float NSNumber::floatValue() const
{
    return static_cast<float>(doubleValue());
}

double NSNumber::doubleValue() const
{
    if (isReal(m_kind))
        return m_real;
    if (m_kind == Kind::UnsignedLongLong)
        return static_cast<double>(static_cast<unsigned long long>(m_integer));
    return static_cast<double>(m_integer);
}

Ref<NSString> NSNumber::stringValue() const
{
    return description();
}

NSComparisonResult NSNumber::compare(const NSNumber* other) const
{
    if (!other)
        NSException::raise(NSInvalidArgumentException, "-[NSNumber compare:]: nil argument");
    return compareValues(valueOf(this), valueOf(other));
}

bool NSNumber::isEqualToNumber(const NSNumber* other) const
{
    return other && compareValues(valueOf(this), valueOf(other)) == NSOrderedSame;
}

bool NSNumber::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* number = dyn_cast<NSNumber>(other);
    return number && isEqualToNumber(number);
}

// Equal numbers hash alike whatever their kind: integral values hash by
// their 64-bit pattern, others by their double bits.
NSUInteger NSNumber::hash() const
{
    uint64_t bits;
    if (!isReal(m_kind))
        bits = static_cast<uint64_t>(m_integer);
    else if (m_real == std::trunc(m_real) && m_real >= -kTwoTo63 && m_real < kTwoTo64)
        bits = m_real < 0 ? static_cast<uint64_t>(static_cast<int64_t>(m_real)) : static_cast<uint64_t>(m_real);
    else if (std::isnan(m_real))
        bits = 0x7ff8000000000000ull;
    else
        bits = std::bit_cast<uint64_t>(m_real);
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdull;
    bits ^= bits >> 33;
    return static_cast<NSUInteger>(bits);
}

Ref<NSString> NSNumber::description() const
{
    char buffer[64];
    switch (m_kind) {
    case Kind::Float:
        std::snprintf(buffer, sizeof buffer, "%0.7g", m_real);
        break;
    case Kind::Double:
        std::snprintf(buffer, sizeof buffer, "%0.16g", m_real);
        break;
    case Kind::UnsignedLongLong:
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(m_integer));
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%lld", m_integer);
        break;
    }
    return NSString::stringWithUTF8String(buffer);
}

// MARK: - NSCoding

void NSNumber::encodeWithCoder(NSCoder* coder) const
{
    switch (m_kind) {
    case Kind::Bool:
        coder->encodeBool(boolValue(), NSSTR("NS.number"));
        return;
    case Kind::Float:
    case Kind::Double:
        coder->encodeDouble(m_real, NSSTR("NS.number"));
        return;
    default:
        coder->encodeInt64(m_integer, NSSTR("NS.number"));
        return;
    }
}
