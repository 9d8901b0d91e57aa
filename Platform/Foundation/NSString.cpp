// NSString.cpp
#include <Foundation/NSString.h>

#include "CodingSupport.h"
#include "ObjectMemory.h"
#include "StringInternal.h"

#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSRegularExpression.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSPathUtilities.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <optional>
#include <unordered_map>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

OBJC_REGISTER_CLASS(NSString)

// MARK: - UTF-8 and UTF-16

namespace Strings {

// Length of the valid sequence at i, or 0 when it is malformed.
static size_t validSequenceAt(std::string_view utf8, size_t i, char32_t& codePoint)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    uint32_t c = bytes[i];
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    size_t extra;
    uint32_t minimum;
    if ((c & 0xe0) == 0xc0) {
        extra = 1;
        minimum = 0x80;
        c &= 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        extra = 2;
        minimum = 0x800;
        c &= 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        extra = 3;
        minimum = 0x10000;
        c &= 0x07;
    } else
        return 0;
    if (i + extra >= utf8.size())
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        uint32_t next = bytes[i + k];
        if ((next & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3f);
    }
    if (c < minimum || c > 0x10ffff || isSurrogate(c))
        return 0;
    codePoint = c;
    return extra + 1;
}

void appendCodePoint(std::u16string& out, char32_t c)
{
    if (c >= 0x10000 && c <= 0x10ffff) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
    } else if (c > 0x10ffff)
        out.push_back(u'\ufffd');
    else
        out.push_back(static_cast<char16_t>(c));
}

void appendASCII(std::u16string& out, std::string_view ascii)
{
    size_t base = out.size();
    out.resize(base + ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i)
        out[base + i] = static_cast<unsigned char>(ascii[i]);
}

bool decodeUTF8(std::string_view utf8, std::u16string& out)
{
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t codePoint;
        size_t size = validSequenceAt(utf8, i, codePoint);
        if (!size)
            return false;
        appendCodePoint(out, codePoint);
        i += size;
    }
    return true;
}

std::u16string decodeUTF8Lenient(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t codePoint;
        size_t size = validSequenceAt(utf8, i, codePoint);
        if (!size) {
            out.push_back(u'\ufffd');
            ++i;
            continue;
        }
        appendCodePoint(out, codePoint);
        i += size;
    }
    return out;
}

std::string encodeUTF8(std::u16string_view characters)
{
    std::string out;
    out.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        uint32_t c = characters[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (isHighSurrogate(c) && i + 1 < characters.size() && isLowSurrogate(characters[i + 1])) {
            c = 0x10000 + ((c - 0xd800) << 10) + (characters[i + 1] - 0xdc00);
            ++i;
        } else if (isSurrogate(c))
            c = 0xfffd;
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

bool decodeUTF8AsLatin1(std::string_view utf8, uint8_t* out, size_t& length)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        uint8_t c = bytes[i];
        if (c < 0x80) {
            out[length++] = c;
            ++i;
            continue;
        }
        // U+0080 to U+00FF are C2 or C3 and one continuation byte.
        if ((c != 0xc2 && c != 0xc3) || i + 1 >= size || (bytes[i + 1] & 0xc0) != 0x80)
            return false;
        out[length++] = static_cast<uint8_t>((c & 0x03) << 6 | (bytes[i + 1] & 0x3f));
        i += 2;
    }
    return true;
}

std::u16string widenLatin1(const uint8_t* characters, size_t length)
{
    return std::u16string(characters, characters + length);
}

std::string encodeLatin1AsUTF8(const uint8_t* characters, size_t length)
{
    size_t ascii = asciiPrefixLength(characters, length);
    std::string out(reinterpret_cast<const char*>(characters), ascii);
    if (ascii == length)
        return out;
    out.reserve(length + (length - ascii));
    for (size_t i = ascii; i < length; ++i) {
        uint8_t c = characters[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return out;
}

// Four UTF-16 units at a time, each word mixed by a multiply and a shift,
// then a final avalanche; the length separates strings that differ only in
// trailing NULs.
static uint64_t mixHashWord(uint64_t hash, uint64_t word)
{
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 32);
}

static uint32_t finishHash(uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

static constexpr uint64_t kHashSeed = 0x9e3779b97f4a7c15ull;

uint32_t hashUTF16(const char16_t* characters, size_t length)
{
    uint64_t hash = kHashSeed ^ length;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t word = uint64_t(characters[i]) | uint64_t(characters[i + 1]) << 16 | uint64_t(characters[i + 2]) << 32 | uint64_t(characters[i + 3]) << 48;
        hash = mixHashWord(hash, word);
    }
    if (i < length) {
        uint64_t word = 0;
        for (size_t k = 0; i + k < length; ++k)
            word |= uint64_t(characters[i + k]) << (16 * k);
        hash = mixHashWord(hash, word);
    }
    return finishHash(hash);
}

uint32_t hashLatin1(const uint8_t* characters, size_t length)
{
    // Each byte spread to a 16-bit lane gives the word of the same units.
    auto spread = [](uint64_t bytes) {
        bytes = (bytes | bytes << 16) & 0x0000ffff0000ffffull;
        return (bytes | bytes << 8) & 0x00ff00ff00ff00ffull;
    };
    uint64_t hash = kHashSeed ^ length;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t bytes = uint64_t(characters[i]) | uint64_t(characters[i + 1]) << 8 | uint64_t(characters[i + 2]) << 16 | uint64_t(characters[i + 3]) << 24;
        hash = mixHashWord(hash, spread(bytes));
    }
    if (i < length) {
        uint64_t bytes = 0;
        for (size_t k = 0; i + k < length; ++k)
            bytes |= uint64_t(characters[i + k]) << (8 * k);
        hash = mixHashWord(hash, spread(bytes));
    }
    return finishHash(hash);
}

bool isWhitespaceOrNewline(char32_t c)
{
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85)
        return true;
    if (c < 0x80)
        return false;
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}

// MARK: - Helpers

namespace {

using Strings::codePointAt;

[[noreturn]] void raiseRange(const NSString* string, const char* method, NSRange range)
{
    NSException::raise(NSRangeException, "-[%s %s]: Range {%lu, %lu} out of bounds; string length %lu",
        class_getName(string->getClass()), method, range.location, range.length, string->length());
}

[[noreturn]] void raiseIndex(const NSString* string, const char* method, NSUInteger index)
{
    NSException::raise(NSRangeException, "-[%s %s]: Index %lu out of bounds; string length %lu",
        class_getName(string->getClass()), method, index, string->length());
}

[[noreturn]] void raiseNil(const NSString* string, const char* method)
{
    NSException::raise(NSInvalidArgumentException, "-[%s %s]: nil argument", class_getName(string->getClass()), method);
}

void checkRange(const NSString* string, const char* method, NSRange range)
{
    if (range.location > string->length() || range.length > string->length() - range.location)
        raiseRange(string, method, range);
}

Ref<NSString> makeString(std::u16string characters)
{
    return make<NSString>(std::move(characters));
}

Ref<NSString> makeString(std::u16string_view characters)
{
    return make<NSString>(std::u16string(characters));
}

constexpr NSRange kNotFound { static_cast<NSUInteger>(NSNotFound), 0 };

bool isASCIIDigit(char32_t c) { return c >= '0' && c <= '9'; }

// ICU case mapping with a growing buffer.
template<class Function>
std::u16string mapCase(std::u16string_view source, Function&& function)
{
    std::u16string out(source.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = function(out.data(), static_cast<int32_t>(out.size()), source.data(), static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(length, u'\0');
        status = U_ZERO_ERROR;
        length = function(out.data(), static_cast<int32_t>(out.size()), source.data(), static_cast<int32_t>(source.size()), &status);
    }
    if (U_FAILURE(status))
        return std::u16string(source);
    out.resize(length);
    return out;
}

std::u16string foldCase(std::u16string_view source)
{
    return mapCase(source, [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
        return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
    });
}

// MARK: Comparison and search keys
//
// Without NSLiteralSearch, canonically equivalent strings match: each code
// point is replaced by its canonical decomposition (compatibility
// decomposition with NSWidthInsensitiveSearch), then marks are dropped for
// NSDiacriticInsensitiveSearch and the case is folded for
// NSCaseInsensitiveSearch. Each key unit remembers the code point it came
// from, so matches map back to the receiver's ranges.

bool keyIsIdentity(NSStringCompareOptions options)
{
    return (options & NSLiteralSearch) && !(options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch));
}

void appendKeyOfCodePoint(char32_t c, NSStringCompareOptions options, std::u16string& out)
{
    if (c < 0x80) {
        if ((options & NSCaseInsensitiveSearch) && c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    UChar buffer[32];
    int32_t length = -1;
    if (!(options & NSLiteralSearch) || (options & NSWidthInsensitiveSearch)) {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* normalizer = (options & NSWidthInsensitiveSearch) ? unorm2_getNFKDInstance(&status) : unorm2_getNFDInstance(&status);
        if (U_SUCCESS(status))
            length = unorm2_getDecomposition(normalizer, static_cast<UChar32>(c), buffer, 32, &status);
        if (U_FAILURE(status))
            length = -1;
    }
    std::u16string sequence;
    if (length >= 0)
        sequence.assign(buffer, length);
    else
        Strings::appendCodePoint(sequence, c);
    if (options & NSDiacriticInsensitiveSearch) {
        std::u16string kept;
        for (size_t i = 0; i < sequence.size();) {
            size_t units;
            char32_t d = codePointAt(sequence, i, &units);
            if (u_charType(static_cast<UChar32>(d)) != U_NON_SPACING_MARK)
                kept.append(sequence, i, units);
            i += units;
        }
        sequence = std::move(kept);
    }
    if (options & NSCaseInsensitiveSearch)
        sequence = foldCase(sequence);
    out += sequence;
}

std::u16string comparisonKey(std::u16string_view s, NSStringCompareOptions options)
{
    if (keyIsIdentity(options))
        return std::u16string(s);
    std::u16string key;
    key.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t units;
        char32_t c = codePointAt(s, i, &units);
        appendKeyOfCodePoint(c, options, key);
        i += units;
    }
    return key;
}

struct SearchKey {
    std::u16string units;
    std::vector<uint32_t> origin; // receiver index of the code point each unit came from
    std::vector<bool> startsGroup; // the unit is the first of its code point's key
};

SearchKey searchKey(std::u16string_view s, size_t base, NSStringCompareOptions options)
{
    SearchKey key;
    key.units.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t units;
        char32_t c = codePointAt(s, i, &units);
        size_t before = key.units.size();
        appendKeyOfCodePoint(c, options, key.units);
        for (size_t k = before; k < key.units.size(); ++k) {
            key.origin.push_back(static_cast<uint32_t>(base + i));
            key.startsGroup.push_back(k == before);
        }
        i += units;
    }
    return key;
}

bool isMark(char32_t c)
{
    if (c < 0x300)
        return false;
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Compares keys; with NSNumericSearch runs of digits compare by value.
NSComparisonResult compareKeys(std::u16string_view a, std::u16string_view b, bool numeric)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (numeric && isASCIIDigit(a[i]) && isASCIIDigit(b[j])) {
            size_t aEnd = i;
            while (aEnd < a.size() && isASCIIDigit(a[aEnd]))
                ++aEnd;
            size_t bEnd = j;
            while (bEnd < b.size() && isASCIIDigit(b[bEnd]))
                ++bEnd;
            size_t aStart = i;
            while (aStart + 1 < aEnd && a[aStart] == '0')
                ++aStart;
            size_t bStart = j;
            while (bStart + 1 < bEnd && b[bStart] == '0')
                ++bStart;
            if (aEnd - aStart != bEnd - bStart)
                return aEnd - aStart < bEnd - bStart ? NSOrderedAscending : NSOrderedDescending;
            int order = a.substr(aStart, aEnd - aStart).compare(b.substr(bStart, bEnd - bStart));
            if (order)
                return order < 0 ? NSOrderedAscending : NSOrderedDescending;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? NSOrderedAscending : NSOrderedDescending;
        ++i;
        ++j;
    }
    if (i < a.size())
        return NSOrderedDescending;
    if (j < b.size())
        return NSOrderedAscending;
    return NSOrderedSame;
}

// MARK: Collation

struct CollatorDeleter {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

// Collation strengths and options, combinable.
enum Collation : unsigned {
    CollateDefault = 0,
    CollateCaseInsensitive = 1u << 0,
    CollateNumeric = 1u << 1,
    CollateDiacriticInsensitive = 1u << 2,
};

unsigned collationFor(NSStringCompareOptions options)
{
    unsigned collation = CollateDefault;
    if (options & NSCaseInsensitiveSearch)
        collation |= CollateCaseInsensitive;
    if (options & NSNumericSearch)
        collation |= CollateNumeric;
    if (options & NSDiacriticInsensitiveSearch)
        collation |= CollateDiacriticInsensitive;
    return collation;
}

// Collators are not safe to share between threads: each thread keeps its
// own, by locale and options.
UCollator* collator(const std::string& localeIdentifier, unsigned collation)
{
    thread_local std::unordered_map<std::string, CollatorPtr> collators;
    std::string key = localeIdentifier + '#' + std::to_string(collation);
    auto it = collators.find(key);
    if (it != collators.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr created(ucol_open(localeIdentifier.c_str(), &status));
    if (U_FAILURE(status) || !created)
        return nullptr;
    if (collation & CollateDiacriticInsensitive)
        ucol_setStrength(created.get(), UCOL_PRIMARY);
    else if (collation & CollateCaseInsensitive)
        ucol_setStrength(created.get(), UCOL_SECONDARY);
    if (collation & CollateNumeric)
        ucol_setAttribute(created.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return collators.emplace(std::move(key), std::move(created)).first->second.get();
}

// Collates in the locale (the current one when nil).
NSComparisonResult collate(unsigned collation, std::u16string_view a, std::u16string_view b, const NSLocale* locale)
{
    std::string identifier = locale ? locale->icuLocaleIdentifier() : NSLocale::currentLocale()->icuLocaleIdentifier();
    UCollator* c = collator(identifier, collation);
    if (!c)
        return compareKeys(a, b, false);
    UCollationResult result = ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? NSOrderedAscending : result == UCOL_GREATER ? NSOrderedDescending : NSOrderedSame;
}

// MARK: Encodings

std::optional<std::string> encode(std::u16string_view characters, NSStringEncoding encoding, bool lossy)
{
    std::string out;
    switch (encoding) {
    case NSUTF8StringEncoding:
        return Strings::encodeUTF8(characters);
    case NSASCIIStringEncoding:
    case NSISOLatin1StringEncoding: {
        char32_t limit = encoding == NSASCIIStringEncoding ? 0x80 : 0x100;
        out.reserve(characters.size());
        for (size_t i = 0; i < characters.size();) {
            size_t units;
            char32_t c = codePointAt(characters, i, &units);
            i += units;
            if (c < limit) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (!lossy)
                return std::nullopt;
            out.push_back('?');
        }
        return out;
    }
    case NSUTF16StringEncoding:
    case NSUTF16BigEndianStringEncoding:
    case NSUTF16LittleEndianStringEncoding: {
        bool bigEndian = encoding == NSUTF16BigEndianStringEncoding;
        if (encoding == NSUTF16StringEncoding)
            out.append("\xff\xfe", 2); // byte order mark, little-endian as the platform writes
        out.reserve(out.size() + characters.size() * 2);
        for (char16_t c : characters) {
            char high = static_cast<char>(c >> 8);
            char low = static_cast<char>(c & 0xff);
            out.push_back(bigEndian ? high : low);
            out.push_back(bigEndian ? low : high);
        }
        return out;
    }
    }
    return std::nullopt;
}

std::optional<std::u16string> decode(std::string_view bytes, NSStringEncoding encoding)
{
    std::u16string out;
    switch (encoding) {
    case NSUTF8StringEncoding:
        if (bytes.starts_with("\xef\xbb\xbf"))
            bytes.remove_prefix(3);
        if (!Strings::decodeUTF8(bytes, out))
            return std::nullopt;
        return out;
    case NSASCIIStringEncoding:
    case NSISOLatin1StringEncoding:
        out.reserve(bytes.size());
        for (char b : bytes) {
            auto c = static_cast<unsigned char>(b);
            if (encoding == NSASCIIStringEncoding && c >= 0x80)
                return std::nullopt;
            out.push_back(c);
        }
        return out;
    case NSUTF16StringEncoding:
    case NSUTF16BigEndianStringEncoding:
    case NSUTF16LittleEndianStringEncoding: {
        if (bytes.size() % 2)
            return std::nullopt;
        bool bigEndian = encoding == NSUTF16BigEndianStringEncoding;
        if (encoding == NSUTF16StringEncoding && bytes.size() >= 2) {
            if (bytes.starts_with("\xfe\xff")) {
                bigEndian = true;
                bytes.remove_prefix(2);
            } else if (bytes.starts_with("\xff\xfe"))
                bytes.remove_prefix(2);
        }
        out.reserve(bytes.size() / 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            auto first = static_cast<unsigned char>(bytes[i]);
            auto second = static_cast<unsigned char>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
        }
        return out;
    }
    }
    return std::nullopt;
}

}

std::u16string Strings::foldedComparisonKey(std::u16string_view s, unsigned options)
{
    return comparisonKey(s, static_cast<NSStringCompareOptions>(options));
}

// MARK: - Creation

NSString::~NSString()
{
    delete m_utf8.load(std::memory_order_relaxed);
    delete m_widened.load(std::memory_order_relaxed);
}

void* NSString::operator new(size_t size)
{
    return objc_memory::allocate(size + kLatin1InlineCapacity);
}

void NSString::operator delete(void* memory, size_t size) noexcept
{
    objc_memory::free(memory, size + kLatin1InlineCapacity);
}

// Copies a few bytes without a call for the short strings most are.
static inline void copyShort(uint8_t* destination, const uint8_t* source, size_t length)
{
    if (length >= 8 && length <= 16) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + length - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + length - 8, &tail, 8);
        return;
    }
    if (length < 8) {
        for (size_t i = 0; i < length; ++i)
            destination[i] = source[i];
        return;
    }
    std::memcpy(destination, source, length);
}

// Lengths are 32 bits in this form; longer texts (never made in practice)
// are kept as UTF-16.
[[gnu::noinline]] static Ref<NSString> makeVeryLongLatin1(const uint8_t* characters, size_t length)
{
    return make<NSString>(Strings::widenLatin1(characters, length));
}

Ref<NSString> NSStringStorage::makeLatin1(const uint8_t* characters, size_t length, bool isASCII)
{
    return makeLatin1Inline(characters, length, isASCII);
}

Ref<NSString> NSStringStorage::makeLatin1Inline(const uint8_t* characters, size_t length, bool isASCII)
{
    if (length > UINT32_MAX)
        return makeVeryLongLatin1(characters, length);
    // One block: the object, then the characters and a NUL (ASCII strings
    // hand it out as their UTF-8 text). A longer string's block is larger
    // than NSString's operator delete says, which the object memory allows.
    void* memory = length < NSString::kLatin1InlineCapacity ? NSString::operator new(sizeof(NSString))
                                                           : objc_allocateObjectMemory(sizeof(NSString) + length + 1);
    auto* string = ::new (memory) NSString(NSString::Latin1Tag {}, static_cast<uint32_t>(length), isASCII);
    auto* storage = reinterpret_cast<uint8_t*>(string + 1);
    copyShort(storage, characters, length);
    storage[length] = 0;
#ifndef NDEBUG
    NSString::objc_verifyInstance(string);
#endif
    return adopt(string);
}

Ref<NSString> NSStringStorage::makeFromUTF8(std::string_view utf8)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t ascii = Strings::asciiPrefixLength(bytes, utf8.size());
    if (ascii == utf8.size())
        return makeLatin1(bytes, utf8.size(), true);
    return makeFromNonASCIIUTF8(utf8, ascii);
}

Ref<NSString> NSStringStorage::makeFromNonASCIIUTF8(std::string_view utf8, size_t ascii)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    // Latin-1 letters take two bytes each in UTF-8, so the text fits a
    // buffer of its own size.
    constexpr size_t kStackBytes = 256;
    uint8_t stackBuffer[kStackBytes];
    std::unique_ptr<uint8_t[]> heapBuffer;
    uint8_t* latin1 = stackBuffer;
    if (utf8.size() > kStackBytes) {
        heapBuffer = std::make_unique<uint8_t[]>(utf8.size());
        latin1 = heapBuffer.get();
    }
    std::memcpy(latin1, bytes, ascii);
    size_t length = ascii;
    if (Strings::decodeUTF8AsLatin1(utf8.substr(ascii), latin1, length))
        return makeLatin1(latin1, length, false);
    std::u16string characters;
    if (!Strings::decodeUTF8(utf8, characters))
        return nullptr;
    return make<NSString>(std::move(characters));
}

const std::u16string& NSString::widenedCharacters() const
{
    if (std::u16string* widened = m_widened.load(std::memory_order_acquire))
        return *widened;
    auto* made = new std::u16string(Strings::widenLatin1(latin1(), m_latin1Length));
    std::u16string* expected = nullptr;
    if (m_widened.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *expected;
}

Ref<NSString> NSString::string()
{
    return make<NSString>();
}

Ref<NSString> NSString::stringWithUTF8String(const char* utf8)
{
    if (!utf8)
        return nullptr;
    bool isASCII;
    size_t length = Strings::scanCString(utf8, isASCII);
    if (isASCII)
        return NSStringStorage::makeLatin1Inline(reinterpret_cast<const uint8_t*>(utf8), length, true);
    return NSStringStorage::makeFromNonASCIIUTF8(std::string_view(utf8, length), 0);
}

Ref<NSString> NSString::stringWithUTF8String(std::string_view utf8)
{
    return NSStringStorage::makeFromUTF8(utf8);
}

Ref<NSString> NSString::stringWithCharacters(const unichar* characters, NSUInteger length)
{
    if (!length)
        return make<NSString>();
    if (!characters)
        NSException::raise(NSInvalidArgumentException, "-[NSString initWithCharacters:length:]: nil argument");
    return make<NSString>(std::u16string(characters, length));
}

Ref<NSString> NSString::stringWithString(NSString* string)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "-[NSString initWithString:]: nil argument");
    if (string->m_isLatin1)
        return NSStringStorage::makeLatin1(string->latin1(), string->m_latin1Length, string->m_isASCII);
    return make<NSString>(string->characters());
}

Ref<NSString> NSString::stringWithData(NSData* data, NSStringEncoding encoding)
{
    if (!data)
        return nullptr;
    return stringWithBytes(data->bytes(), data->length(), encoding);
}

Ref<NSString> NSString::stringWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding)
{
    if (!bytes && length)
        return nullptr;
    if (encoding == NSUTF8StringEncoding) {
        std::string_view utf8(static_cast<const char*>(bytes), length);
        if (utf8.starts_with("\xef\xbb\xbf"))
            utf8.remove_prefix(3);
        return NSStringStorage::makeFromUTF8(utf8);
    }
    std::optional<std::u16string> characters = decode(std::string_view(static_cast<const char*>(bytes), length), encoding);
    if (!characters)
        return nullptr;
    return make<NSString>(std::move(*characters));
}

NSString* NSString::constantString(const char* utf8)
{
    Ref<NSString> string = stringWithUTF8String(utf8);
    assert(string && "constant strings are UTF-8");
    return string.leakRef();
}

// MARK: - Contents

unichar NSString::characterAtIndex(NSUInteger index) const
{
    if (index >= length())
        raiseIndex(this, "characterAtIndex:", index);
    return m_isLatin1 ? latin1()[index] : m_characters[index];
}

void NSString::getCharacters(unichar* buffer, NSRange range) const
{
    checkRange(this, "getCharacters:range:", range);
    if (m_isLatin1) {
        std::copy_n(latin1() + range.location, range.length, buffer);
        return;
    }
    std::copy_n(m_characters.data() + range.location, range.length, buffer);
}

const char* NSString::UTF8String() const
{
    if (m_isASCII)
        return reinterpret_cast<const char*>(latin1());
    if (std::string* cached = m_utf8.load(std::memory_order_acquire))
        return cached->c_str();
    auto* encoded = new std::string(utf8());
    std::string* expected = nullptr;
    if (m_utf8.compare_exchange_strong(expected, encoded, std::memory_order_acq_rel))
        return encoded->c_str();
    delete encoded;
    return expected->c_str();
}

std::string NSString::utf8() const
{
    if (m_isLatin1)
        return Strings::encodeLatin1AsUTF8(latin1(), m_latin1Length);
    return Strings::encodeUTF8(m_characters);
}

void NSString::invalidateUTF8() const
{
    delete m_utf8.exchange(nullptr, std::memory_order_acq_rel);
}

NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding encoding) const
{
    if (encoding == NSUTF16StringEncoding || encoding == NSUTF16BigEndianStringEncoding || encoding == NSUTF16LittleEndianStringEncoding)
        return length() * 2;
    if (m_isASCII && (encoding == NSUTF8StringEncoding || encoding == NSASCIIStringEncoding || encoding == NSISOLatin1StringEncoding))
        return length();
    std::optional<std::string> bytes = encode(characters(), encoding, false);
    return bytes ? static_cast<NSUInteger>(bytes->size()) : 0;
}

Ref<NSData> NSString::dataUsingEncoding(NSStringEncoding encoding) const
{
    return dataUsingEncoding(encoding, false);
}

Ref<NSData> NSString::dataUsingEncoding(NSStringEncoding encoding, bool allowLossyConversion) const
{
    if (encoding == NSUTF8StringEncoding && m_isLatin1) {
        std::string bytes = utf8();
        return make<NSData>(bytes.data(), static_cast<NSUInteger>(bytes.size()));
    }
    std::optional<std::string> bytes = encode(characters(), encoding, allowLossyConversion);
    if (!bytes)
        return nullptr;
    return make<NSData>(bytes->data(), static_cast<NSUInteger>(bytes->size()));
}

// MARK: - Comparison

bool NSString::isEqualToString(const NSString* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (other->length() != length())
        return false;
    if (m_isLatin1 && other->m_isLatin1)
        return !std::memcmp(latin1(), other->latin1(), m_latin1Length);
    if (!m_isLatin1 && !other->m_isLatin1)
        return m_characters == other->m_characters;
    const NSString* narrow = m_isLatin1 ? this : other;
    const std::u16string& wide = m_isLatin1 ? other->m_characters : m_characters;
    return std::equal(wide.begin(), wide.end(), narrow->latin1());
}

NSComparisonResult NSString::compare(const NSString* other) const
{
    return compare(other, NSStringCompareOptions {}, NSMakeRange(0, length()), nullptr);
}

NSComparisonResult NSString::compare(const NSString* other, NSStringCompareOptions options) const
{
    return compare(other, options, NSMakeRange(0, length()), nullptr);
}

NSComparisonResult NSString::compare(const NSString* other, NSStringCompareOptions options, NSRange range) const
{
    return compare(other, options, range, nullptr);
}

NSComparisonResult NSString::compare(const NSString* other, NSStringCompareOptions options, NSRange range, NSLocale* locale) const
{
    checkRange(this, "compare:options:range:locale:", range);
    // The platform answers "descending" for a nil argument.
    if (!other)
        return NSOrderedDescending;
    std::u16string_view mine = std::u16string_view(characters()).substr(range.location, range.length);
    std::u16string_view theirs = other->characters();
    NSComparisonResult result;
    if (locale)
        result = collate(collationFor(options), mine, theirs, locale);
    else if (keyIsIdentity(options) && !(options & NSNumericSearch))
        result = compareKeys(mine, theirs, false);
    else
        result = compareKeys(comparisonKey(mine, options), comparisonKey(theirs, options), options & NSNumericSearch);
    if (result == NSOrderedSame && (options & NSForcedOrderingSearch))
        result = compareKeys(mine, theirs, false);
    return result;
}

NSComparisonResult NSString::caseInsensitiveCompare(const NSString* other) const
{
    return compare(other, NSCaseInsensitiveSearch);
}

NSComparisonResult NSString::localizedCompare(const NSString* other) const
{
    if (!other)
        return NSOrderedDescending;
    return collate(CollateDefault, characters(), other->characters(), nullptr);
}

NSComparisonResult NSString::localizedCaseInsensitiveCompare(const NSString* other) const
{
    if (!other)
        return NSOrderedDescending;
    return collate(CollateCaseInsensitive, characters(), other->characters(), nullptr);
}

NSComparisonResult NSString::localizedStandardCompare(const NSString* other) const
{
    if (!other)
        return NSOrderedDescending;
    return collate(CollateCaseInsensitive | CollateNumeric, characters(), other->characters(), nullptr);
}

bool NSString::hasPrefix(const NSString* prefix) const
{
    return prefix && prefix->length() && std::u16string_view(characters()).starts_with(prefix->characters());
}

bool NSString::hasSuffix(const NSString* suffix) const
{
    return suffix && suffix->length() && std::u16string_view(characters()).ends_with(suffix->characters());
}

// MARK: - Searching

NSRange NSString::rangeOfString(const NSString* search) const
{
    return rangeOfString(search, NSStringCompareOptions {}, NSMakeRange(0, length()));
}

NSRange NSString::rangeOfString(const NSString* search, NSStringCompareOptions options) const
{
    return rangeOfString(search, options, NSMakeRange(0, length()));
}

// The search string as an ICU pattern; case-insensitive and anchored
// searches map to the expression's options, backwards is ignored (as on the
// platform). A pattern that does not compile finds nothing.
static NSRange rangeOfRegularExpression(const NSString* string, const NSString* pattern, NSStringCompareOptions options, NSRange range)
{
    NSUInteger expressionOptions = (options & NSCaseInsensitiveSearch) ? NSUInteger(NSRegularExpressionCaseInsensitive) : 0;
    Ref<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(const_cast<NSString*>(pattern), expressionOptions, nullptr);
    if (!expression)
        return kNotFound;
    NSUInteger matchingOptions = (options & NSAnchoredSearch) ? NSUInteger(NSMatchingAnchored) : 0;
    return expression->rangeOfFirstMatchInString(const_cast<NSString*>(string), matchingOptions, range);
}

NSRange NSString::rangeOfString(const NSString* search, NSStringCompareOptions options, NSRange range) const
{
    if (!search)
        raiseNil(this, "rangeOfString:options:range:");
    checkRange(this, "rangeOfString:options:range:", range);
    if (search->characters().empty() || !range.length)
        return kNotFound;
    if (options & NSRegularExpressionSearch)
        return rangeOfRegularExpression(this, search, options, range);
    bool backwards = options & NSBackwardsSearch;
    bool anchored = options & NSAnchoredSearch;
    std::u16string_view haystack = std::u16string_view(characters()).substr(range.location, range.length);

    // Below U+00C0 nothing decomposes or combines, so a non-literal search
    // there is a literal one; ASCII case folding is plain lowering.
    std::u16string foldedHaystack;
    std::u16string foldedNeedle;
    bool identity = keyIsIdentity(options);
    if (!identity && !(options & (NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch))) {
        bool caseInsensitive = options & NSCaseInsensitiveSearch;
        char16_t limit = caseInsensitive ? 0x80 : 0xc0;
        auto below = [limit](std::u16string_view s) { return std::all_of(s.begin(), s.end(), [limit](char16_t c) { return c < limit; }); };
        if (below(search->characters()) && below(haystack)) {
            identity = true;
            if (caseInsensitive) {
                auto lower = [](std::u16string_view s) {
                    std::u16string out(s);
                    for (char16_t& c : out) {
                        if (c >= 'A' && c <= 'Z')
                            c += 'a' - 'A';
                    }
                    return out;
                };
                foldedHaystack = lower(haystack);
                foldedNeedle = lower(search->characters());
            }
        }
    }
    if (identity) {
        std::u16string_view needle = search->characters();
        if (!foldedNeedle.empty()) {
            needle = foldedNeedle;
            haystack = foldedHaystack;
        }
        if (needle.size() > haystack.size())
            return kNotFound;
        size_t found;
        if (anchored)
            found = backwards ? (haystack.ends_with(needle) ? haystack.size() - needle.size() : std::u16string_view::npos) : (haystack.starts_with(needle) ? 0 : std::u16string_view::npos);
        else
            found = backwards ? haystack.rfind(needle) : haystack.find(needle);
        if (found == std::u16string_view::npos)
            return kNotFound;
        return NSMakeRange(range.location + static_cast<NSUInteger>(found), static_cast<NSUInteger>(needle.size()));
    }

    SearchKey key = searchKey(haystack, range.location, options);
    std::u16string needle = comparisonKey(search->characters(), options);
    if (needle.empty() || needle.size() > key.units.size())
        return kNotFound;
    // A match may not split a composed character unless marks are ignored.
    bool checkMarks = !(options & NSLiteralSearch) && !(options & NSDiacriticInsensitiveSearch);
    NSUInteger rangeEnd = NSMaxRange(range);
    auto matchAt = [&](size_t p) -> std::optional<NSRange> {
        size_t end = p + needle.size();
        if (!key.startsGroup[p] || (end < key.units.size() && !key.startsGroup[end]))
            return std::nullopt;
        if (std::u16string_view(key.units).substr(p, needle.size()) != needle)
            return std::nullopt;
        NSUInteger location = key.origin[p];
        NSUInteger matchEnd = end < key.units.size() ? key.origin[end] : rangeEnd;
        if (checkMarks && matchEnd < rangeEnd && isMark(codePointAt(characters(), matchEnd)))
            return std::nullopt;
        return NSMakeRange(location, matchEnd - location);
    };
    size_t last = key.units.size() - needle.size();
    if (anchored) {
        std::optional<NSRange> match = matchAt(backwards ? last : 0);
        return match ? *match : kNotFound;
    }
    for (size_t step = 0; step <= last; ++step) {
        if (std::optional<NSRange> match = matchAt(backwards ? last - step : step))
            return *match;
    }
    return kNotFound;
}

NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet* set) const
{
    return rangeOfCharacterFromSet(set, NSStringCompareOptions {}, NSMakeRange(0, length()));
}

NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet* set, NSStringCompareOptions options) const
{
    return rangeOfCharacterFromSet(set, options, NSMakeRange(0, length()));
}

NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet* set, NSStringCompareOptions options, NSRange range) const
{
    if (!set)
        raiseNil(this, "rangeOfCharacterFromSet:options:range:");
    checkRange(this, "rangeOfCharacterFromSet:options:range:", range);
    std::u16string_view s = std::u16string_view(characters()).substr(0, NSMaxRange(range));
    bool anchored = options & NSAnchoredSearch;
    auto matches = [&](char32_t c) {
        if (set->longCharacterIsMember(c))
            return true;
        if (!(options & NSCaseInsensitiveSearch))
            return false;
        return set->longCharacterIsMember(u_tolower(c)) || set->longCharacterIsMember(u_toupper(c));
    };
    if (options & NSBackwardsSearch) {
        for (size_t end = NSMaxRange(range); end > range.location;) {
            size_t start = end - 1;
            if (Strings::isLowSurrogate(s[start]) && start > range.location && Strings::isHighSurrogate(s[start - 1]))
                --start;
            if (matches(codePointAt(s, start)))
                return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
            if (anchored)
                break;
            end = start;
        }
        return kNotFound;
    }
    for (size_t i = range.location; i < s.size();) {
        size_t units;
        char32_t c = codePointAt(s, i, &units);
        if (matches(c))
            return NSMakeRange(static_cast<NSUInteger>(i), static_cast<NSUInteger>(units));
        if (anchored)
            break;
        i += units;
    }
    return kNotFound;
}

bool NSString::containsString(const NSString* other) const
{
    return rangeOfString(other).location != static_cast<NSUInteger>(NSNotFound);
}

NSRange NSString::rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const
{
    if (index >= length())
        raiseIndex(this, "rangeOfComposedCharacterSequenceAtIndex:", index);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", characters().data(), static_cast<int32_t>(characters().size()), &status);
    if (U_FAILURE(status)) {
        size_t units;
        size_t start = index > 0 && Strings::isLowSurrogate(characters()[index]) && Strings::isHighSurrogate(characters()[index - 1]) ? index - 1 : index;
        codePointAt(characters(), start, &units);
        return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(units));
    }
    int32_t end = ubrk_following(iterator, static_cast<int32_t>(index));
    int32_t start = ubrk_preceding(iterator, end);
    ubrk_close(iterator);
    return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
}

// MARK: - Derived strings

Ref<NSString> NSString::substringFromIndex(NSUInteger index) const
{
    if (index > length())
        raiseIndex(this, "substringFromIndex:", index);
    return makeString(std::u16string_view(characters()).substr(index));
}

Ref<NSString> NSString::substringToIndex(NSUInteger index) const
{
    if (index > length())
        raiseIndex(this, "substringToIndex:", index);
    return makeString(std::u16string_view(characters()).substr(0, index));
}

Ref<NSString> NSString::substringWithRange(NSRange range) const
{
    checkRange(this, "substringWithRange:", range);
    return makeString(std::u16string_view(characters()).substr(range.location, range.length));
}

Ref<NSString> NSString::stringByAppendingString(const NSString* other) const
{
    if (!other)
        raiseNil(this, "stringByAppendingString:");
    std::u16string result;
    result.reserve(characters().size() + other->characters().size());
    result += characters();
    result += other->characters();
    return makeString(std::move(result));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString(const NSString* target, const NSString* replacement) const
{
    return stringByReplacingOccurrencesOfString(target, replacement, NSStringCompareOptions {}, NSMakeRange(0, length()));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString(const NSString* target, const NSString* replacement, NSStringCompareOptions options, NSRange range) const
{
    if (!target)
        raiseNil(this, "stringByReplacingOccurrencesOfString:withString:options:range:");
    if (!replacement)
        raiseNil(this, "stringByReplacingOccurrencesOfString:withString:options:range:");
    checkRange(this, "stringByReplacingOccurrencesOfString:withString:options:range:", range);
    std::vector<NSRange> matches;
    if (options & NSAnchoredSearch) {
        NSRange match = rangeOfString(target, options, range);
        if (match.location != static_cast<NSUInteger>(NSNotFound))
            matches.push_back(match);
    } else {
        auto forward = static_cast<NSStringCompareOptions>(options & ~NSBackwardsSearch);
        NSRange remaining = range;
        while (remaining.length) {
            NSRange match = rangeOfString(target, forward, remaining);
            if (match.location == static_cast<NSUInteger>(NSNotFound) || !match.length)
                break;
            matches.push_back(match);
            NSUInteger next = NSMaxRange(match);
            remaining = NSMakeRange(next, NSMaxRange(range) - next);
        }
    }
    if (matches.empty())
        return copy();
    std::u16string result;
    size_t position = 0;
    for (const NSRange& match : matches) {
        result.append(characters(), position, match.location - position);
        result += replacement->characters();
        position = NSMaxRange(match);
    }
    result.append(characters(), position);
    return makeString(std::move(result));
}

Ref<NSString> NSString::stringByReplacingCharactersInRange(NSRange range, const NSString* replacement) const
{
    if (!replacement)
        raiseNil(this, "stringByReplacingCharactersInRange:withString:");
    checkRange(this, "stringByReplacingCharactersInRange:withString:", range);
    std::u16string result = characters();
    result.replace(range.location, range.length, replacement->characters());
    return makeString(std::move(result));
}

Ref<NSString> NSString::stringByTrimmingCharactersInSet(const NSCharacterSet* set) const
{
    if (!set)
        raiseNil(this, "stringByTrimmingCharactersInSet:");
    size_t start = 0;
    while (start < characters().size()) {
        size_t units;
        char32_t c = codePointAt(characters(), start, &units);
        if (!set->longCharacterIsMember(c))
            break;
        start += units;
    }
    size_t end = characters().size();
    while (end > start) {
        size_t last = end - 1;
        if (Strings::isLowSurrogate(characters()[last]) && last > start && Strings::isHighSurrogate(characters()[last - 1]))
            --last;
        if (!set->longCharacterIsMember(codePointAt(characters(), last)))
            break;
        end = last;
    }
    return makeString(std::u16string_view(characters()).substr(start, end - start));
}

Ref<NSString> NSString::stringByPaddingToLength(NSUInteger newLength, const NSString* pad, NSUInteger startingAtIndex) const
{
    if (!pad)
        raiseNil(this, "stringByPaddingToLength:withString:startingAtIndex:");
    if (newLength <= length())
        return makeString(std::u16string_view(characters()).substr(0, newLength));
    if (startingAtIndex >= pad->length())
        NSException::raise(NSRangeException, "-[%s stringByPaddingToLength:withString:startingAtIndex:]: Index %lu out of bounds; string length %lu",
            class_getName(getClass()), startingAtIndex, pad->length());
    std::u16string result = characters();
    result.reserve(newLength);
    size_t index = startingAtIndex;
    while (result.size() < newLength) {
        result.push_back(pad->characters()[index]);
        index = (index + 1) % pad->characters().size();
    }
    return makeString(std::move(result));
}

// MARK: - Case

Ref<NSString> NSString::lowercaseString() const
{
    return makeString(mapCase(characters(), [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
        return u_strToLower(dest, capacity, src, length, "", status);
    }));
}

Ref<NSString> NSString::uppercaseString() const
{
    return makeString(mapCase(characters(), [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
        return u_strToUpper(dest, capacity, src, length, "", status);
    }));
}

// Words are runs between whitespace and newlines; each gets its first cased
// letter in title case and the rest in lower case ("3rd" becomes "3Rd", as
// on the platform).
Ref<NSString> NSString::capitalizedString() const
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* caseMap = ucasemap_open("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_ADJUST_TO_CASED, &status);
    if (U_FAILURE(status))
        return copy();
    std::u16string result;
    result.reserve(characters().size());
    size_t i = 0;
    while (i < characters().size()) {
        size_t units;
        char32_t c = codePointAt(characters(), i, &units);
        if (Strings::isWhitespaceOrNewline(c)) {
            result.append(characters(), i, units);
            i += units;
            continue;
        }
        size_t end = i;
        while (end < characters().size()) {
            size_t wordUnits;
            if (Strings::isWhitespaceOrNewline(codePointAt(characters(), end, &wordUnits)))
                break;
            end += wordUnits;
        }
        std::u16string_view word = std::u16string_view(characters()).substr(i, end - i);
        result += mapCase(word, [caseMap](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* mapStatus) {
            return ucasemap_toTitle(caseMap, dest, capacity, src, length, mapStatus);
        });
        i = end;
    }
    ucasemap_close(caseMap);
    return makeString(std::move(result));
}

// A nil locale maps case without a locale, as lowercaseString does.
Ref<NSString> NSString::lowercaseStringWithLocale(NSLocale* locale) const
{
    std::string identifier = locale ? locale->icuLocaleIdentifier() : std::string();
    return makeString(mapCase(characters(), [&identifier](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
        return u_strToLower(dest, capacity, src, length, identifier.c_str(), status);
    }));
}

Ref<NSString> NSString::uppercaseStringWithLocale(NSLocale* locale) const
{
    std::string identifier = locale ? locale->icuLocaleIdentifier() : std::string();
    return makeString(mapCase(characters(), [&identifier](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* status) {
        return u_strToUpper(dest, capacity, src, length, identifier.c_str(), status);
    }));
}

// MARK: - Numeric values

namespace {

// Index of the first character after leading whitespace and newlines.
size_t skipLeadingWhitespace(const std::u16string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t units;
        if (!Strings::isWhitespaceOrNewline(codePointAt(s, i, &units)))
            break;
        i += units;
    }
    return i;
}

// Decimal integer with saturation at the given bounds.
long long scanInteger(const std::u16string& s, long long minimum, long long maximum)
{
    size_t i = skipLeadingWhitespace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    unsigned long long magnitude = 0;
    unsigned long long limit = negative ? static_cast<unsigned long long>(-(minimum + 1)) + 1 : static_cast<unsigned long long>(maximum);
    bool saturated = false;
    for (; i < s.size() && isASCIIDigit(s[i]); ++i) {
        if (saturated)
            continue;
        unsigned digit = s[i] - '0';
        if (magnitude > (limit - digit) / 10) {
            saturated = true;
            magnitude = limit;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? minimum : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}

int32_t NSString::intValue() const
{
    return static_cast<int32_t>(scanInteger(characters(), INT32_MIN, INT32_MAX));
}

NSInteger NSString::integerValue() const
{
    return intValue();
}

long long NSString::longLongValue() const
{
    return scanInteger(characters(), LLONG_MIN, LLONG_MAX);
}

double NSString::doubleValue() const
{
    size_t i = skipLeadingWhitespace(characters());
    std::string text;
    auto accept = [&](auto predicate) {
        if (i < characters().size() && predicate(characters()[i])) {
            text.push_back(static_cast<char>(characters()[i++]));
            return true;
        }
        return false;
    };
    auto sign = [](char16_t c) { return c == '+' || c == '-'; };
    auto digit = [](char16_t c) { return isASCIIDigit(c); };
    accept(sign);
    size_t digits = 0;
    while (accept(digit))
        ++digits;
    if (accept([](char16_t c) { return c == '.'; })) {
        while (accept(digit))
            ++digits;
    }
    if (!digits)
        return 0;
    if (i < characters().size() && (characters()[i] == 'e' || characters()[i] == 'E')) {
        // The exponent counts only when digits follow it.
        size_t j = i + 1;
        if (j < characters().size() && sign(characters()[j]))
            ++j;
        if (j < characters().size() && digit(characters()[j])) {
            accept([](char16_t) { return true; });
            accept(sign);
            while (accept(digit)) { }
        }
    }
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

float NSString::floatValue() const
{
    return static_cast<float>(doubleValue());
}

// YES for "Y", "y", "T", "t" or a digit 1-9 after optional whitespace, sign
// and zeros; the rest of the string does not matter.
bool NSString::boolValue() const
{
    size_t i = skipLeadingWhitespace(characters());
    if (i < characters().size() && (characters()[i] == '+' || characters()[i] == '-'))
        ++i;
    while (i < characters().size() && characters()[i] == '0')
        ++i;
    if (i >= characters().size())
        return false;
    char16_t c = characters()[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// MARK: - Paths

namespace {

// The path without trailing slashes (the root stays "/").
std::u16string_view withoutTrailingSlashes(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Collapses repeated slashes and drops the trailing one.
std::u16string normalizedSlashes(std::u16string_view path)
{
    std::u16string out;
    out.reserve(path.size());
    for (char16_t c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Position of the extension dot in the last component, or npos.
size_t extensionDot(std::u16string_view path)
{
    size_t slash = path.rfind(u'/');
    size_t componentStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos || dot <= componentStart || dot + 1 == path.size())
        return std::u16string_view::npos;
    return dot;
}

// "~" is the application's container, as on the platform; "~user" is that
// user's home directory.
std::u16string homeDirectory(const char* user)
{
    if (!user) {
        Ref<NSString> home = NSHomeDirectory();
        return home ? home->characters() : std::u16string();
    }
    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[4096];
    int status = getpwnam_r(user, &entry, buffer, sizeof buffer, &result);
    if (status || !result || !result->pw_dir)
        return {};
    return Strings::decodeUTF8Lenient(result->pw_dir);
}

}

Ref<NSString> NSString::lastPathComponent() const
{
    std::u16string_view path = withoutTrailingSlashes(characters());
    if (path == u"/")
        return makeString(path);
    size_t slash = path.rfind(u'/');
    return makeString(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

Ref<NSString> NSString::pathExtension() const
{
    std::u16string_view path = withoutTrailingSlashes(characters());
    size_t dot = extensionDot(path);
    return makeString(dot == std::u16string_view::npos ? std::u16string_view() : path.substr(dot + 1));
}

Ref<NSString> NSString::stringByDeletingLastPathComponent() const
{
    std::u16string_view path = withoutTrailingSlashes(characters());
    size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return makeString(std::u16string());
    if (path == u"/")
        return makeString(path);
    std::u16string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    if (parent.empty())
        return makeString(std::u16string_view(u"/"));
    return makeString(parent);
}

Ref<NSString> NSString::stringByDeletingPathExtension() const
{
    std::u16string_view path = withoutTrailingSlashes(characters());
    size_t dot = extensionDot(path);
    return makeString(dot == std::u16string_view::npos ? path : path.substr(0, dot));
}

Ref<NSString> NSString::stringByAppendingPathComponent(const NSString* component) const
{
    if (!component)
        raiseNil(this, "stringByAppendingPathComponent:");
    if (characters().empty())
        return makeString(normalizedSlashes(component->characters()));
    if (component->characters().empty())
        return makeString(normalizedSlashes(characters()));
    std::u16string joined = characters();
    joined.push_back(u'/');
    joined += component->characters();
    return makeString(normalizedSlashes(joined));
}

Ref<NSString> NSString::stringByAppendingPathExtension(const NSString* extension) const
{
    if (!extension)
        raiseNil(this, "stringByAppendingPathExtension:");
    std::u16string_view path = withoutTrailingSlashes(characters());
    // The platform refuses an extension for the empty path, the root and
    // extensions with a slash.
    if (path.empty() || path == u"/" || extension->characters().find(u'/') != std::u16string::npos)
        return nullptr;
    std::u16string result(path);
    result.push_back(u'.');
    result += extension->characters();
    return makeString(std::move(result));
}

bool NSString::isAbsolutePath() const
{
    return !characters().empty() && (characters()[0] == '/' || characters()[0] == '~');
}

Ref<NSString> NSString::stringByExpandingTildeInPath() const
{
    if (characters().empty() || characters()[0] != '~')
        return copy();
    size_t slash = characters().find(u'/');
    std::u16string_view user = std::u16string_view(characters()).substr(1, slash == std::u16string::npos ? std::u16string::npos : slash - 1);
    std::u16string home = user.empty() ? homeDirectory(nullptr) : homeDirectory(Strings::encodeUTF8(user).c_str());
    if (home.empty())
        return copy();
    std::u16string result = home;
    if (slash != std::u16string::npos)
        result.append(characters(), slash);
    return makeString(normalizedSlashes(result));
}

Ref<NSString> NSString::stringByStandardizingPath() const
{
    Ref<NSString> expanded = stringByExpandingTildeInPath();
    std::u16string_view path = expanded->characters();
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::u16string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find(u'/', i);
        if (slash == std::u16string_view::npos)
            slash = path.size();
        std::u16string_view part = path.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == u".")
            continue;
        // ".." removes the previous component in absolute paths only, as
        // the platform does.
        if (part == u".." && absolute) {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string result = absolute ? u"/" : u"";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            result.push_back(u'/');
        result += parts[k];
    }
    return makeString(std::move(result));
}

// MARK: - Percent escapes

namespace {

bool isLegacyURLCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-_.!~*'();/?:@&=+$,#", c) && c;
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendEscapedByte(std::u16string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(static_cast<char16_t>(kHex[byte >> 4]));
    out.push_back(static_cast<char16_t>(kHex[byte & 0xf]));
}

// Decodes %XX escapes; each run of escapes is one byte sequence in the
// encoding. Nothing on a malformed escape or bytes the encoding rejects.
std::optional<std::u16string> unescape(std::u16string_view s, NSStringEncoding encoding)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '%') {
            out.push_back(s[i++]);
            continue;
        }
        std::string bytes;
        while (i < s.size() && s[i] == '%') {
            if (i + 2 >= s.size())
                return std::nullopt;
            int high = hexValue(s[i + 1]);
            int low = hexValue(s[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.push_back(static_cast<char>(high << 4 | low));
            i += 3;
        }
        std::optional<std::u16string> decoded = decode(bytes, encoding);
        if (!decoded)
            return std::nullopt;
        out += *decoded;
    }
    return out;
}

}

Ref<NSString> NSString::stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const
{
    std::optional<std::string> bytes = encode(characters(), encoding, false);
    if (!bytes)
        return nullptr;
    std::u16string out;
    out.reserve(bytes->size());
    for (char b : *bytes) {
        auto byte = static_cast<unsigned char>(b);
        if (isLegacyURLCharacter(byte))
            out.push_back(byte);
        else
            appendEscapedByte(out, byte);
    }
    return makeString(std::move(out));
}

Ref<NSString> NSString::stringByReplacingPercentEscapesUsingEncoding(NSStringEncoding encoding) const
{
    std::optional<std::u16string> characters = unescape(this->characters(), encoding);
    if (!characters)
        return nullptr;
    return makeString(std::move(*characters));
}

Ref<NSString> NSString::stringByAddingPercentEncodingWithAllowedCharacters(const NSCharacterSet* allowed) const
{
    if (!allowed)
        raiseNil(this, "stringByAddingPercentEncodingWithAllowedCharacters:");
    std::u16string out;
    out.reserve(characters().size());
    for (size_t i = 0; i < characters().size();) {
        size_t units;
        char32_t c = codePointAt(characters(), i, &units);
        std::u16string_view original = std::u16string_view(characters()).substr(i, units);
        i += units;
        if (!Strings::isSurrogate(c) && allowed->longCharacterIsMember(c)) {
            out.append(original);
            continue;
        }
        for (char byte : Strings::encodeUTF8(original))
            appendEscapedByte(out, static_cast<unsigned char>(byte));
    }
    return makeString(std::move(out));
}

Ref<NSString> NSString::stringByRemovingPercentEncoding() const
{
    return stringByReplacingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
}

// MARK: - NSObject

bool NSString::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* string = dyn_cast<NSString>(other);
    return string && isEqualToString(string);
}

NSUInteger NSString::hash() const
{
    if (!m_isLatin1)
        return Strings::hashUTF16(m_characters.data(), m_characters.size());
    if (uint32_t cached = m_hash.load(std::memory_order_relaxed))
        return cached;
    uint32_t hash = Strings::hashLatin1(latin1(), m_latin1Length);
    m_hash.store(hash, std::memory_order_relaxed);
    return hash;
}

Ref<NSString> NSString::description() const
{
    return Ref<NSString>(const_cast<NSString*>(this));
}

Ref<NSObject> NSString::copyWithZone() const
{
    // Immutable strings are their own copies; a mutable one is snapshotted.
    if (getClass() == classObject())
        return Ref<NSObject>(const_cast<NSString*>(this));
    return make<NSString>(characters());
}

Ref<NSObject> NSString::mutableCopyWithZone() const
{
    return make<NSMutableString>(characters());
}

Ref<NSString> NSString::copy() const
{
    return static_ref_cast<NSString>(copyWithZone());
}

Ref<NSMutableString> NSString::mutableCopy() const
{
    return make<NSMutableString>(characters());
}

// MARK: - NSCoding

void NSString::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(NSString::stringWithString(const_cast<NSString*>(this)), NSSTR("NS.string"));
}

static Ref<NSObject> stringWithCoder(NSCoder* coder)
{
    return NSString::stringWithString(Coding::decodeRequired<NSString>(coder, NSSTR("NS.string")));
}
OBJC_REGISTER_CODING_WITH(NSString, &stringWithCoder)
