// StringInternal.h: UTF-8 and UTF-16 helpers shared by the string, data and
// format code of Foundation.
#pragma once

#include <Foundation/NSString.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Makes strings kept as Latin-1 (see NSString's private part).
class NSStringStorage {
public:
    // Characters below U+0100, one byte each; isASCII when all are below
    // U+0080.
    static Ref<NSString> makeLatin1(const uint8_t* characters, size_t length, bool isASCII);
    // The same, inlined into NSString.cpp's own callers.
    [[gnu::always_inline]] static inline Ref<NSString> makeLatin1Inline(const uint8_t* characters, size_t length, bool isASCII);
    // Kept as Latin-1 when every character fits, else as UTF-16; nil for
    // malformed UTF-8.
    static Ref<NSString> makeFromUTF8(std::string_view utf8);
    // The same for text whose first `ascii` bytes are known to be ASCII.
    [[gnu::noinline]] static Ref<NSString> makeFromNonASCIIUTF8(std::string_view utf8, size_t ascii);
    // NSString's own hash, without a call for a Latin-1 string that has it
    // cached (JSON keys, looked up once per object that holds them).
    static NSUInteger hash(const NSString* string)
    {
        if (string->m_isLatin1) {
            if (uint32_t cached = string->m_hash.load(std::memory_order_relaxed))
                return cached;
        }
        return string->NSString::hash();
    }
    // The characters of a string kept as Latin-1 (length in `length`), or
    // null for a string kept as UTF-16.
    static const uint8_t* latin1Characters(const NSString* string, size_t& length)
    {
        if (!string->m_isLatin1)
            return nullptr;
        length = string->m_latin1Length;
        return string->latin1();
    }
};

namespace Strings {

// The number of bytes before the first one above 0x7f.
inline size_t asciiPrefixLength(const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < length && bytes[i] < 0x80)
        ++i;
    return i;
}

// The length of a NUL-terminated text and whether its bytes are all ASCII,
// in one pass of eight bytes at a time. A word never crosses into the next
// page, but may read past the NUL (hence no sanitizer checks).
__attribute__((no_sanitize("address", "thread"))) inline size_t scanCString(const char* text, bool& isASCII)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    constexpr uintptr_t kPageSize = 4096;
    // The bytes of `word` before its byte `count`.
    auto lowBytes = [](uint64_t word, size_t count) { return count ? word & (~0ull >> (64 - 8 * count)) : 0; };
    uint64_t highBits = 0;
    size_t i = 0;
    // Most texts are short: their first sixteen bytes in two words.
    if ((reinterpret_cast<uintptr_t>(text) & (kPageSize - 1)) <= kPageSize - 16 && std::endian::native == std::endian::little) {
        uint64_t first;
        uint64_t second;
        std::memcpy(&first, text, 8);
        std::memcpy(&second, text + 8, 8);
        // The lowest flagged byte is the first NUL (later flags may be false).
        if (uint64_t zeros = (first - kOnes) & ~first & kHighBits) {
            size_t before = static_cast<size_t>(std::countr_zero(zeros)) / 8;
            isASCII = !(lowBytes(first, before) & kHighBits);
            return before;
        }
        if (uint64_t zeros = (second - kOnes) & ~second & kHighBits) {
            size_t before = static_cast<size_t>(std::countr_zero(zeros)) / 8;
            isASCII = !((first | lowBytes(second, before)) & kHighBits);
            return 8 + before;
        }
        highBits = (first | second) & kHighBits;
        i = 16;
    }
    while (true) {
        if ((reinterpret_cast<uintptr_t>(text + i) & (kPageSize - 1)) > kPageSize - 8 || std::endian::native != std::endian::little) {
            auto c = static_cast<uint8_t>(text[i]);
            if (!c)
                break;
            highBits |= c & 0x80;
            ++i;
            continue;
        }
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (uint64_t zeros = (word - kOnes) & ~word & kHighBits) {
            size_t before = static_cast<size_t>(std::countr_zero(zeros)) / 8;
            highBits |= lowBytes(word, before) & kHighBits;
            i += before;
            break;
        }
        highBits |= word & kHighBits;
        i += 8;
    }
    isASCII = !highBits;
    return i;
}

// Decodes UTF-8 whose characters are all below U+0100 into `out` (one byte
// each), appending at out[length] and advancing `length`; false when the
// text is malformed or holds a character beyond.
bool decodeUTF8AsLatin1(std::string_view utf8, uint8_t* out, size_t& length);
std::u16string widenLatin1(const uint8_t* characters, size_t length);
std::string encodeLatin1AsUTF8(const uint8_t* characters, size_t length);

// NSString's hash of its UTF-16 units, the same whichever way a string
// keeps them.
uint32_t hashUTF16(const char16_t* characters, size_t length);
uint32_t hashLatin1(const uint8_t* characters, size_t length);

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
