// Conv.h: checked conversions between numbers, booleans and text.
//
// `to<Target>(value)` either yields an exact result or throws: conversion
// errors are std::range_error with a message saying why. Text conversions
// use the whole text (white space may follow the value); the variants that
// take a `CharRange*` stop after the value and leave the range there.
//
//   to<int64_t>(" 42 ")          -> 42
//   to<hvstring>(3.5)            -> "3.5"
//   CharRange r("12abc"); to<int>(&r) -> 12, r is "abc"
#pragma once

#include <mossbank/HVString.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace mossbank {

/// A window of characters that a conversion reads from and advances.
class CharRange {
public:
    CharRange() = default;
    CharRange(const char* begin, const char* end)
        : begin_(begin)
        , end_(end)
    {
    }
    CharRange(const char* begin, size_t length)
        : CharRange(begin, begin + length)
    {
    }
    CharRange(std::string_view text)
        : CharRange(text.data(), text.size())
    {
    }

    const char* begin() const { return begin_; }
    const char* end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }
    char front() const { return *begin_; }
    void advance(size_t count) { begin_ += count; }
    void assignBegin(const char* begin) { begin_ = begin; }
    std::string_view view() const { return {begin_, size()}; }

private:
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
};

/// How a double is written: shortest exact text, fixed digits after the
/// point, or a number of significant digits.
enum class DtoaMode { SHORTEST, SHORTEST_SINGLE, FIXED, PRECISION };

namespace detail {

[[noreturn]] void throwRangeError(const std::string& message);
/// Fails with "Non-whitespace: " and the first other character left.
void enforceWhitespace(CharRange range);
double parseDouble(CharRange* range);
bool parseBool(CharRange* range);
/// Writes `value` into `buffer` (256 characters); returns the length.
size_t formatDouble(double value, DtoaMode mode, unsigned numDigits, char* buffer);

template <class T>
constexpr bool isStringTarget = std::is_same_v<T, hvstring> || std::is_same_v<T, std::string>;

template <class T>
constexpr bool isTextSource = std::is_convertible_v<const T&, std::string_view>;

template <class T>
constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isSpace(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

/// The name a loss-of-precision message gives a target type.
template <class T>
const char* conversionTypeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return "b";
    else if constexpr (std::is_same_v<T, double>)
        return "d";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "x";
    else
        return typeid(T).name();
}

/// Number of decimal digits of `value` (at least 1).
inline unsigned digitCount(uint64_t value)
{
    unsigned count = 1;
    for (;;) {
        if (value < 10)
            return count;
        if (value < 100)
            return count + 1;
        if (value < 1000)
            return count + 2;
        if (value < 10000)
            return count + 3;
        value /= 10000;
        count += 4;
    }
}

/// Converts a run of decimal digits to `UT`. Leading zeroes do not count.
template <class UT>
UT digitsToUnsigned(const char* begin, const char* end)
{
    static_assert(std::is_unsigned_v<UT>);
    if (begin == end)
        throwRangeError("Found no digits to convert in input");
    while (begin != end && *begin == '0')
        ++begin;

    char maxText[24];
    unsigned maxLength = digitCount(std::numeric_limits<UT>::max());
    uint64_t maxValue = std::numeric_limits<UT>::max();
    for (unsigned i = maxLength; i > 0; --i) {
        maxText[i - 1] = static_cast<char>('0' + maxValue % 10);
        maxValue /= 10;
    }
    size_t length = static_cast<size_t>(end - begin);
    if (length > maxLength || (length == maxLength && memcmp(begin, maxText, length) > 0))
        throwRangeError("Numeric overflow upon conversion");

    uint64_t value = 0;
    for (; end - begin >= 4; begin += 4) {
        value = value * 10000
            + static_cast<uint64_t>((begin[0] - '0') * 1000 + (begin[1] - '0') * 100 + (begin[2] - '0') * 10
                + (begin[3] - '0'));
    }
    for (; begin != end; ++begin)
        value = value * 10 + static_cast<uint64_t>(*begin - '0');
    return static_cast<UT>(value);
}

template <class T>
T parseInteger(CharRange* range)
{
    using UT = std::make_unsigned_t<T>;
    const char* b = range->begin();
    const char* e = range->end();
    while (b != e && isSpace(*b))
        ++b;
    if (b == e)
        throwRangeError("No digits found in input string");

    bool negative = false;
    if constexpr (std::is_unsigned_v<T>) {
        if (!isDigit(*b))
            throwRangeError("Non-digit character found");
    } else {
        if (!isDigit(*b)) {
            if ((static_cast<unsigned char>(*b) & 0x80) != 0)
                throwRangeError("Invalid leading character in conversion to integral");
            if (*b == '-')
                negative = true;
            else if (*b != '+')
                throwRangeError("Invalid leading character in conversion to integral");
            ++b;
            if (b == e)
                throwRangeError("No digits found in input string");
            if (!isDigit(*b))
                throwRangeError("Non-digit character found");
        }
    }

    const char* digitsEnd = b;
    while (digitsEnd != e && isDigit(*digitsEnd))
        ++digitsEnd;
    UT magnitude = digitsToUnsigned<UT>(b, digitsEnd);
    range->assignBegin(digitsEnd);

    if constexpr (std::is_unsigned_v<T>) {
        return magnitude;
    } else {
        constexpr UT kMaxPositive = static_cast<UT>(std::numeric_limits<T>::max());
        if (negative) {
            if (magnitude > kMaxPositive + UT(1))
                throwRangeError("Negative overflow");
            if (magnitude == 0)
                return 0;
            return static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
        }
        if (magnitude > kMaxPositive)
            throwRangeError("Overflow");
        return static_cast<T>(magnitude);
    }
}

template <class T, class S>
void appendInteger(T value, S* out)
{
    char buffer[24];
    uint64_t magnitude;
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) {
            out->push_back('-');
            // Also right for the most negative value.
            magnitude = uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(value));
        } else {
            magnitude = static_cast<uint64_t>(value);
        }
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    unsigned count = digitCount(magnitude);
    for (unsigned i = count; i > 0; --i) {
        buffer[i - 1] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    out->append(buffer, count);
}

template <class Src>
[[noreturn]] void throwLossOfPrecision(Src value, const char* targetName);

} // namespace detail

/// Appends the decimal text of an integer, "1"/"0" for a bool, or the
/// shortest text of a double to `out` (an hvstring or std::string).
template <class Src, class S>
void toAppend(Src value, S* out)
{
    static_assert(detail::isStringTarget<S>);
    if constexpr (std::is_same_v<Src, bool>) {
        out->push_back(value ? '1' : '0');
    } else if constexpr (std::is_integral_v<Src>) {
        detail::appendInteger(value, out);
    } else {
        static_assert(std::is_floating_point_v<Src>);
        char buffer[256];
        size_t length = detail::formatDouble(static_cast<double>(value), DtoaMode::SHORTEST, 0, buffer);
        out->append(buffer, length);
    }
}

/// Appends a double in the given mode; `numDigits` counts digits after the
/// point (FIXED) or significant digits (PRECISION).
template <class S>
void toAppend(double value, S* out, DtoaMode mode, unsigned numDigits)
{
    static_assert(detail::isStringTarget<S>);
    char buffer[256];
    size_t length = detail::formatDouble(value, mode, numDigits, buffer);
    out->append(buffer, length);
}

/// Converts the text at the front of `range`, leaving the range after it.
template <class Tgt>
Tgt to(CharRange* range)
{
    if constexpr (std::is_same_v<Tgt, bool>)
        return detail::parseBool(range);
    else if constexpr (std::is_floating_point_v<Tgt>)
        return static_cast<Tgt>(detail::parseDouble(range));
    else
        return detail::parseInteger<Tgt>(range);
}

template <class Tgt, class Src>
Tgt to(const Src& value)
{
    if constexpr (detail::isStringTarget<Tgt>) {
        Tgt result;
        toAppend(value, &result);
        return result;
    } else if constexpr (detail::isTextSource<Src>) {
        CharRange range {std::string_view(value)};
        Tgt result = to<Tgt>(&range);
        detail::enforceWhitespace(range);
        return result;
    } else if constexpr (std::is_same_v<Tgt, bool> && detail::isInteger<Src>) {
        if constexpr (std::is_signed_v<Src>) {
            if (value < 0)
                detail::throwRangeError("Negative overflow");
        }
        if (value > 1)
            detail::throwRangeError("Overflow");
        return value == 1;
    } else if constexpr (std::is_same_v<Tgt, bool> && std::is_floating_point_v<Src>) {
        if (value != 0.0 && value != 1.0)
            detail::throwLossOfPrecision(value, detail::conversionTypeName<Tgt>());
        return value == 1.0;
    } else if constexpr (std::is_floating_point_v<Tgt> && detail::isInteger<Src>) {
        // Exact only: the double must convert back to the same integer.
        Tgt result = static_cast<Tgt>(value);
        const Tgt limit = std::ldexp(Tgt(1), std::numeric_limits<Src>::digits);
        bool inRange = result < limit && result >= static_cast<Tgt>(std::numeric_limits<Src>::min());
        if (!inRange || static_cast<Src>(result) != value)
            detail::throwLossOfPrecision(value, detail::conversionTypeName<Tgt>());
        return result;
    } else if constexpr (detail::isInteger<Tgt> && std::is_floating_point_v<Src>) {
        // Truncated toward zero; exact only.
        const Src limit = std::ldexp(Src(1), std::numeric_limits<Tgt>::digits);
        bool inRange = value < limit && value >= static_cast<Src>(std::numeric_limits<Tgt>::min());
        if (!inRange)
            detail::throwLossOfPrecision(value, detail::conversionTypeName<Tgt>());
        Tgt result = static_cast<Tgt>(value);
        if (static_cast<Src>(result) != value)
            detail::throwLossOfPrecision(value, detail::conversionTypeName<Tgt>());
        return result;
    } else {
        static_assert(sizeof(Tgt) == 0, "no such conversion");
    }
}

namespace detail {

template <class Src>
[[noreturn]] void throwLossOfPrecision(Src value, const char* targetName)
{
    std::string message = "to<>: loss of precision when converting ";
    toAppend(value, &message);
    message += " to type ";
    message += targetName;
    throwRangeError(message);
}

} // namespace detail

} // namespace mossbank
