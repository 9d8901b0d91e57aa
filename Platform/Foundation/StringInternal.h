// StringInternal.h: UTF-8 and UTF-16 helpers shared by the string, data and
// format code of Foundation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Strings {

inline bool isHighSurrogate(char32_t c) { return c >= 0xd800 && c <= 0xdbff; }
inline bool isLowSurrogate(char32_t c) { return c >= 0xdc00 && c <= 0xdfff; }
inline bool isSurrogate(char32_t c) { return c >= 0xd800 && c <= 0xdfff; }

// Decodes UTF-8; false on malformed input (overlongs, surrogates, truncation).
bool decodeUTF8(std::string_view utf8, std::u16string& out);
// Decodes UTF-8, replacing each malformed sequence with U+FFFD.
std::u16string decodeUTF8Lenient(std::string_view utf8);
// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string encodeUTF8(std::u16string_view characters);

// Whitespace and newlines as NSCharacterSet::whitespaceAndNewlineCharacterSet.
bool isWhitespaceOrNewline(char32_t c);

void appendCodePoint(std::u16string& out, char32_t c);

// The text as the comparisons of NSString see it under the compare options
// (NSStringCompareOptions): canonically decomposed unless literal, marks
// dropped when diacritic-insensitive, case folded when case-insensitive.
std::u16string foldedComparisonKey(std::u16string_view s, unsigned options);
void appendASCII(std::u16string& out, std::string_view ascii);

// The code point at index (a lone surrogate stands for itself) and the
// number of UTF-16 units it takes.
inline char32_t codePointAt(std::u16string_view s, size_t index, size_t* units = nullptr)
{
    char32_t c = s[index];
    if (isHighSurrogate(c) && index + 1 < s.size() && isLowSurrogate(s[index + 1])) {
        if (units)
            *units = 2;
        return 0x10000 + ((c - 0xd800) << 10) + (s[index + 1] - 0xdc00);
    }
    if (units)
        *units = 1;
    return c;
}

}
