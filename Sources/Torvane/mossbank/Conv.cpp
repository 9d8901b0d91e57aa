// Conv.cpp: text to double and bool, and double to text.
#include <mossbank/Conv.h>

#include <double-conversion/double-conversion.h>
#include <glog/logging.h>

#include <strings.h>

namespace mossbank {
namespace detail {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;
using double_conversion::StringToDoubleConverter;

void throwRangeError(const std::string& message)
{
    throw std::range_error(message);
}

void enforceWhitespace(CharRange range)
{
    for (const char* p = range.begin(); p != range.end(); ++p) {
        if (!isSpace(*p))
            throwRangeError(std::string("Non-whitespace: ") + *p);
    }
}

// Whether `word` (of `length` letters) starts the text at `p`, ignoring case.
static bool startsWithWord(const char* p, const char* end, const char* word, size_t length)
{
    return static_cast<size_t>(end - p) >= length && strncasecmp(p, word, length) == 0;
}

double parseDouble(CharRange* range)
{
    if (range->empty())
        throwRangeError("No digits found in input string");

    StringToDoubleConverter converter(StringToDoubleConverter::ALLOW_LEADING_SPACES
            | StringToDoubleConverter::ALLOW_TRAILING_JUNK,
        0.0, std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
    int processed = 0;
    double result = converter.StringToDouble(range->begin(), static_cast<int>(range->size()), &processed);
    if (!std::isnan(result)) {
        range->advance(static_cast<size_t>(processed));
        return result;
    }

    const char* p = range->begin();
    const char* end = range->end();
    while (p != end && isSpace(*p))
        ++p;
    if (p == end)
        throwRangeError("Unable to convert an empty string to a floating point value.");

    struct Word {
        const char* text;
        size_t length;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Word words[] = {
        {"infinity", 8, inf},
        {"inf", 3, inf},
        {"-infinity", 9, -inf},
        {"-inf", 4, -inf},
        {"nan", 3, nan},
        {"-nan", 4, std::copysign(nan, -1.0)},
    };
    for (const auto& word : words) {
        if (startsWithWord(p, end, word.text, word.length)) {
            range->assignBegin(p + word.length);
            return word.value;
        }
    }
    throwRangeError("Unable to convert \"" + std::string(p, end) + "\" to a floating point value.");
}

bool parseBool(CharRange* range)
{
    const char* p = range->begin();
    const char* end = range->end();
    while (p != end && isSpace(*p))
        ++p;
    if (p == end)
        throwRangeError("No non-whitespace characters found in input string");

    struct Word {
        char first;
        const char* text;
        size_t length;
        bool value;
    };
    // The first letter alone is enough; the whole word is taken when there.
    const Word words[] = {
        {'t', "true", 4, true},
        {'f', "false", 5, false},
        {'y', "yes", 3, true},
        {'n', "no", 2, false},
    };
    char first = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    if (first == '0' || first == '1') {
        CharRange digits(p, end);
        uint8_t value = parseInteger<uint8_t>(&digits);
        if (value > 1)
            throwRangeError("Integer overflow when parsing bool: must be 0 or 1");
        range->assignBegin(digits.begin());
        return value == 1;
    }
    for (const auto& word : words) {
        if (first != word.first)
            continue;
        range->assignBegin(startsWithWord(p, end, word.text, word.length) ? p + word.length : p + 1);
        return word.value;
    }
    if (first == 'o') {
        // "on" and "off" only in full.
        if (startsWithWord(p, end, "off", 3)) {
            range->assignBegin(p + 3);
            return false;
        }
        if (startsWithWord(p, end, "on", 2)) {
            range->assignBegin(p + 2);
            return true;
        }
    }
    throwRangeError("Invalid value for bool");
}

size_t formatDouble(double value, DtoaMode requestedMode, unsigned numDigits, char* buffer)
{
    DoubleToStringConverter converter(DoubleToStringConverter::NO_FLAGS, "infinity", "NaN", 'E', -6, 21, 6, 1);
    StringBuilder builder(buffer, 256);
    DoubleToStringConverter::DtoaMode mode = DoubleToStringConverter::SHORTEST;
    switch (requestedMode) {
    case DtoaMode::SHORTEST:
        mode = DoubleToStringConverter::SHORTEST;
        break;
    case DtoaMode::SHORTEST_SINGLE:
        mode = DoubleToStringConverter::SHORTEST_SINGLE;
        break;
    case DtoaMode::FIXED:
        mode = DoubleToStringConverter::FIXED;
        break;
    case DtoaMode::PRECISION:
        mode = DoubleToStringConverter::PRECISION;
        break;
    }
    if (mode == DoubleToStringConverter::SHORTEST) {
        converter.ToShortest(value, &builder);
    } else if (mode == DoubleToStringConverter::FIXED) {
        converter.ToFixed(value, static_cast<int>(numDigits), &builder);
    } else {
        CHECK(mode == DoubleToStringConverter::PRECISION);
        converter.ToPrecision(value, static_cast<int>(numDigits), &builder);
    }
    size_t length = static_cast<size_t>(builder.position());
    builder.Finalize();
    return length;
}

} // namespace detail
} // namespace mossbank
