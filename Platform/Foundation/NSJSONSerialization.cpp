// NSJSONSerialization.cpp
#include <Foundation/NSJSONSerialization.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>

#include "CollectionSupport.h"
#include "StringInternal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

OBJC_REGISTER_CLASS(NSJSONSerialization)

// The platform reports invalid objects given for writing with the property
// list code for invalid objects.
static constexpr NSInteger kJSONWriteInvalidError = 3852;

static Ref<NSError> makeError(NSInteger code, const std::string& message)
{
    Ref<NSString> text = NSString::stringWithUTF8String(message);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, NSDictionary::dictionaryWithKeysAndObjects({ { NSDebugDescriptionErrorKey, text } }));
}

// MARK: - Reading

namespace {

// The first byte at or after `p` that a string's plain run ends at: a
// quote, a backslash, a control character or a byte of a multi-byte UTF-8
// sequence (`end` when there is none).
const uint8_t* endOfPlainRun(const uint8_t* p, const uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: bytes of 0x80 and above are negative, below a space too.
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), _mm_cmplt_epi8(bytes, space));
        if (int mask = _mm_movemask_epi8(special))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#else
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    auto zeroBytes = [](uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
    for (; end - p >= 8 && std::endian::native == std::endian::little; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Each test's lowest flag is exact, so the lowest of all is too.
        uint64_t special = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\')) | ((word - kOnes * 0x20) & ~word & kHighBits) | (word & kHighBits);
        if (special)
            return p + std::countr_zero(special) / 8;
    }
#endif
    for (; p < end; ++p) {
        uint8_t c = *p;
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
    }
    return end;
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// A text's keys made once per read: most documents repeat a few keys many
// times, and each repetition then costs neither a string nor an atomic
// operation. Only keys of plain ASCII are kept, by their bytes in the
// document. Each kept key holds a stock of references taken at once and
// handed out one by one; clear() gives back what is left of it.
class KeyCache {
public:
    KeyCache() = default;
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;
    ~KeyCache() { clear(); }

    // One reference to the key with these bytes.
    NSString* key(const uint8_t* bytes, size_t length)
    {
        if (length > kLongestKey)
            return NSStringStorage::makeLatin1(bytes, length, true).leakRef();
        // The first and last eight bytes (overlapping in shorter keys) tell
        // keys apart well enough and cover the whole of most.
        uint64_t head = 0;
        uint64_t tail = 0;
        if (length >= 8) {
            std::memcpy(&head, bytes, 8);
            std::memcpy(&tail, bytes + length - 8, 8);
        } else if (length >= 4) {
            uint32_t first;
            uint32_t last;
            std::memcpy(&first, bytes, 4);
            std::memcpy(&last, bytes + length - 4, 4);
            head = first;
            tail = last;
        } else {
            for (size_t i = 0; i < length; ++i)
                head |= uint64_t(bytes[i]) << (8 * i);
        }
        // The top bits of the product mix all of the key's bits.
        uint64_t hash = (head ^ (tail >> 1) ^ length) * 0x9e3779b97f4a7c15ull;
        size_t mask = kSlotCount - 1;
        for (size_t slot = hash >> (64 - kSlotBits); ; slot = (slot + 1) & mask) {
            Slot& entry = m_slots[slot];
            if (!entry.string) {
                Ref<NSString> string = NSStringStorage::makeLatin1(bytes, length, true);
                if (m_count >= kSlotCount / 2)
                    return string.leakRef();
                // The cache's own reference, and the stock.
                objc_retainMany(string.get(), kStock);
                entry = { head, tail, string.leakRef(), static_cast<uint32_t>(length), kStock };
                m_filled[m_count++] = static_cast<uint16_t>(slot);
            } else if (entry.length != length || entry.head != head || entry.tail != tail || (length > 16 && !sameLongKey(entry.string, bytes, length))) {
                // Head and tail cover keys of up to sixteen bytes.
                continue;
            }
            if (!entry.stock) {
                objc_retainMany(entry.string, kStock);
                entry.stock = kStock;
            }
            --entry.stock;
            return entry.string;
        }
    }

    // Lets go of the keys, giving back what is left of their stock.
    void clear()
    {
        for (size_t i = 0; i < m_count; ++i) {
            Slot& entry = m_slots[m_filled[i]];
            objc_releaseMany(entry.string, entry.stock + 1);
            entry = {};
        }
        m_count = 0;
    }

private:
    static constexpr size_t kSlotBits = 9;
    static constexpr size_t kSlotCount = size_t(1) << kSlotBits;
    static constexpr size_t kLongestKey = 64;
    static constexpr uint32_t kStock = 1u << 20;

    // Half a line each.
    struct alignas(32) Slot {
        uint64_t head { 0 };
        uint64_t tail { 0 };
        NSString* string { nullptr }; // one reference and the stock, until clear()
        uint32_t length { 0 };
        uint32_t stock { 0 }; // references taken and not handed out
    };

    static bool sameLongKey(const NSString* key, const uint8_t* bytes, size_t length)
    {
        size_t keyLength = 0;
        const uint8_t* characters = NSStringStorage::latin1Characters(key, keyLength);
        return characters && keyLength == length && !std::memcmp(characters, bytes, length);
    }

    alignas(64) Slot m_slots[kSlotCount];
    uint16_t m_filled[kSlotCount / 2]; // the first m_count are in use
    size_t m_count { 0 };
};

// What a reader keeps between reads on a thread, so that reading a document
// does not grow the same buffers again.
struct ReaderScratch {
    // Objects read and not yet in their container, each holding one
    // reference: an array's elements, an object's keys and values in turn.
    std::vector<NSObject*> pending;
    std::vector<uint8_t> latin1;
    std::u16string utf16;
    KeyCache keys;
};

thread_local std::unique_ptr<ReaderScratch> t_readerScratch;

// Strict RFC 8259 with the platform's messages. Values are read by
// recursive descent; each container's members wait in the scratch's
// pending list until the container closes and takes them over.
class JSONReader {
public:
    JSONReader(std::string_view text, NSJSONReadingOptions options)
        : m_begin(reinterpret_cast<const uint8_t*>(text.data()))
        , m_end(m_begin + text.size())
        , m_cursor(m_begin)
        , m_options(options)
        , m_scratch(t_readerScratch ? std::move(t_readerScratch) : std::make_unique<ReaderScratch>())
        , m_pending(m_scratch->pending.data())
        , m_pendingRoom(m_scratch->pending.size())
    {
    }

    ~JSONReader()
    {
        // Left over when a read fails.
        for (size_t i = 0; i < m_pendingCount; ++i)
            m_pending[i]->release();
        m_scratch->keys.clear();
        // A document's worth of buffers is kept for the next read, unless
        // it was a large one.
        constexpr size_t kKeptCapacity = 1 << 16;
        if (m_scratch->pending.capacity() > kKeptCapacity)
            std::vector<NSObject*>().swap(m_scratch->pending);
        if (m_scratch->latin1.capacity() > kKeptCapacity)
            std::vector<uint8_t>().swap(m_scratch->latin1);
        if (m_scratch->utf16.capacity() > kKeptCapacity)
            std::u16string().swap(m_scratch->utf16);
        t_readerScratch = std::move(m_scratch);
    }

    Ref<NSObject> read()
    {
        // An optional UTF-8 byte order mark.
        if (m_end - m_begin >= 3 && m_begin[0] == 0xEF && m_begin[1] == 0xBB && m_begin[2] == 0xBF)
            m_cursor += 3;
        skipWhitespace();
        if (atEnd())
            return fail("No value.");
        uint8_t first = *m_cursor;
        if (first != '{' && first != '[' && !(m_options & NSJSONReadingAllowFragments))
            return fail("JSON text did not start with array or object and option to allow fragments not set.");
        Ref<NSObject> value = adopt(readValue(0));
        if (!value)
            return nullptr;
        skipWhitespace();
        if (!atEnd())
            return fail("Garbage at end.");
        return value;
    }

    const std::string& errorMessage() const { return m_error; }

private:
    bool atEnd() const { return m_cursor >= m_end; }

    std::nullptr_t fail(const char* message)
    {
        if (m_error.empty())
            m_error = message;
        return nullptr;
    }

    std::nullptr_t failAt(const char* message, const uint8_t* position)
    {
        if (m_error.empty()) {
            char text[160];
            std::snprintf(text, sizeof text, "%s around character %zu.", message, static_cast<size_t>(position - m_begin));
            m_error = text;
        }
        return nullptr;
    }

    void skipWhitespace()
    {
        while (m_cursor < m_end) {
            uint8_t c = *m_cursor;
            if (c > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r'))
                return;
            ++m_cursor;
        }
    }

    bool consumeLiteral(std::string_view literal)
    {
        if (static_cast<size_t>(m_end - m_cursor) < literal.size() || std::memcmp(m_cursor, literal.data(), literal.size()))
            return false;
        m_cursor += literal.size();
        return true;
    }

    // The read... functions give their value with one reference, or null
    // when the text is not valid (the message is kept).
    NSObject* readValue(NSUInteger depth)
    {
        skipWhitespace();
        if (atEnd())
            return fail("Unexpected end of file during JSON parse.");
        const uint8_t* start = m_cursor;
        switch (*m_cursor) {
        case '{':
            return readObject(depth + 1);
        case '[':
            return readArray(depth + 1);
        case '"':
            return readString(false);
        case 't':
            if (consumeLiteral("true"))
                return NSNumber::numberWithBool(true).leakRef();
            break;
        case 'f':
            if (consumeLiteral("false"))
                return NSNumber::numberWithBool(false).leakRef();
            break;
        case 'n':
            if (consumeLiteral("null"))
                return Ref<NSObject>(NSNull::null()).leakRef();
            break;
        default:
            if (*m_cursor == '-' || isDigit(*m_cursor))
                return readNumber();
            break;
        }
        return failAt("Invalid value", start);
    }

    NSObject* readArray(NSUInteger depth)
    {
        const uint8_t* start = m_cursor++;
        if (depth > NSJSONSerialization::kMaximumDepth)
            return failAt("Too many nested arrays or dictionaries", start);
        size_t first = m_pendingCount;
        skipWhitespace();
        if (!atEnd() && *m_cursor == ']') {
            ++m_cursor;
            return makeArray(first);
        }
        while (true) {
            NSObject* element = readValue(depth);
            if (!element)
                return nullptr;
            pend(element);
            skipWhitespace();
            if (atEnd())
                return failAt("Badly formed array", start);
            uint8_t c = *m_cursor++;
            if (c == ']')
                return makeArray(first);
            if (c != ',')
                return failAt("Badly formed array", m_cursor - 1);
        }
    }

    NSObject* readObject(NSUInteger depth)
    {
        const uint8_t* start = m_cursor++;
        if (depth > NSJSONSerialization::kMaximumDepth)
            return failAt("Too many nested arrays or dictionaries", start);
        size_t first = m_pendingCount;
        skipWhitespace();
        if (!atEnd() && *m_cursor == '}') {
            ++m_cursor;
            return makeDictionary(first);
        }
        while (true) {
            skipWhitespace();
            if (atEnd() || *m_cursor != '"')
                return failAt("No string key for value in object", m_cursor);
            NSObject* key = readString(true);
            if (!key)
                return nullptr;
            pend(key);
            skipWhitespace();
            if (atEnd() || *m_cursor != ':')
                return failAt("No value for key in object", m_cursor);
            ++m_cursor;
            NSObject* value = readValue(depth);
            if (!value)
                return nullptr;
            pend(value);
            skipWhitespace();
            if (atEnd())
                return failAt("Badly formed object", start);
            uint8_t c = *m_cursor++;
            if (c == '}')
                return makeDictionary(first);
            if (c != ',')
                return failAt("Badly formed object", m_cursor - 1);
        }
    }

    // The scratch's vector is the room for the pending list: its size only
    // grows, and m_pendingCount of it is in use.
    void pend(NSObject* object)
    {
        if (m_pendingCount == m_pendingRoom) {
            std::vector<NSObject*>& room = m_scratch->pending;
            room.resize(std::max<size_t>(256, room.size() * 2));
            m_pending = room.data();
            m_pendingRoom = room.size();
        }
        m_pending[m_pendingCount++] = object;
    }

    // The containers take over the pending references from `first` on.
    NSObject* makeArray(size_t first)
    {
        NSObject* const* objects = m_pending + first;
        size_t count = m_pendingCount - first;
        Ref<NSObject> array;
        if (m_options & NSJSONReadingMutableContainers)
            array = NSCollectionStorage::makeMutableArray(objects, count);
        else
            array = NSCollectionStorage::makeArray(objects, count);
        m_pendingCount = first;
        return array.leakRef();
    }

    NSObject* makeDictionary(size_t first)
    {
        NSObject* const* pairs = m_pending + first;
        size_t count = (m_pendingCount - first) / 2;
        Ref<NSObject> dictionary;
        if (m_options & NSJSONReadingMutableContainers)
            dictionary = NSCollectionStorage::makeMutableDictionary(pairs, count);
        else
            dictionary = NSCollectionStorage::makeDictionary(pairs, count);
        m_pendingCount = first;
        return dictionary.leakRef();
    }

    // Four hex digits at `at`, or nothing.
    std::optional<char16_t> hexUnit(const uint8_t* at) const
    {
        if (m_end - at < 4)
            return std::nullopt;
        unsigned value = 0;
        for (const uint8_t* p = at; p < at + 4; ++p) {
            uint8_t c = *p;
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
            value = value * 16 + digit;
        }
        return static_cast<char16_t>(value);
    }

    // A string's characters as they are decoded: one byte each while they
    // are all below U+0100, UTF-16 from the first that is not.
    class Characters {
    public:
        // The scratch buffers are used as room to write into: their sizes
        // only grow, and m_length says how much of one is the string.
        explicit Characters(ReaderScratch& scratch)
            : m_latin1(scratch.latin1)
            , m_utf16(scratch.utf16)
        {
        }

        void appendASCII(const uint8_t* bytes, size_t length)
        {
            if (!length)
                return;
            if (m_isWide) {
                char16_t* out = wideRoom(length);
                for (size_t i = 0; i < length; ++i)
                    out[i] = bytes[i];
            } else {
                std::memcpy(narrowRoom(length), bytes, length);
            }
            m_length += length;
        }

        void appendUnit(char16_t unit)
        {
            if (!m_isWide && unit < 0x100) {
                m_isASCII = m_isASCII && unit < 0x80;
                *narrowRoom(1) = static_cast<uint8_t>(unit);
            } else {
                widen();
                *wideRoom(1) = unit;
            }
            ++m_length;
        }

        void appendCodePoint(uint32_t codePoint)
        {
            if (codePoint < 0x10000) {
                appendUnit(static_cast<char16_t>(codePoint));
                return;
            }
            widen();
            codePoint -= 0x10000;
            char16_t* out = wideRoom(2);
            out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
            m_length += 2;
        }

        Ref<NSString> makeString(bool isMutable) const
        {
            if (m_isWide) {
                std::u16string characters(m_utf16.data(), m_length);
                if (isMutable)
                    return make<NSMutableString>(std::move(characters));
                return make<NSString>(std::move(characters));
            }
            if (isMutable)
                return make<NSMutableString>(std::u16string(m_latin1.data(), m_latin1.data() + m_length));
            return NSStringStorage::makeLatin1(m_latin1.data(), m_length, m_isASCII);
        }

    private:
        uint8_t* narrowRoom(size_t count)
        {
            if (m_length + count > m_latin1.size())
                m_latin1.resize(std::max(m_latin1.size() * 2, m_length + count + 256));
            return m_latin1.data() + m_length;
        }

        char16_t* wideRoom(size_t count)
        {
            if (m_length + count > m_utf16.size())
                m_utf16.resize(std::max(m_utf16.size() * 2, m_length + count + 256));
            return m_utf16.data() + m_length;
        }

        void widen()
        {
            if (m_isWide)
                return;
            wideRoom(0);
            for (size_t i = 0; i < m_length; ++i)
                m_utf16[i] = m_latin1[i];
            m_isWide = true;
        }

        std::vector<uint8_t>& m_latin1;
        std::u16string& m_utf16;
        size_t m_length { 0 };
        bool m_isWide { false };
        bool m_isASCII { true };
    };

    // The string at the cursor (its opening quote). Keys are immutable
    // whatever the options, and those of plain ASCII come from the cache.
    NSObject* readString(bool isKey)
    {
        const uint8_t* start = m_cursor;
        const uint8_t* run = m_cursor + 1;
        const uint8_t* runEnd = endOfPlainRun(run, m_end);
        bool isMutable = !isKey && (m_options & NSJSONReadingMutableLeaves);
        if (runEnd < m_end && *runEnd == '"' && !isMutable) {
            m_cursor = runEnd + 1;
            if (isKey)
                return m_scratch->keys.key(run, static_cast<size_t>(runEnd - run));
            return NSStringStorage::makeLatin1(run, static_cast<size_t>(runEnd - run), true).leakRef();
        }
        Characters characters(*m_scratch);
        characters.appendASCII(run, static_cast<size_t>(runEnd - run));
        m_cursor = runEnd;
        while (true) {
            if (atEnd())
                return failAt("Unterminated string", start);
            uint8_t c = *m_cursor;
            if (c == '"') {
                ++m_cursor;
                break;
            }
            if (c < 0x20)
                return failAt("Unescaped control character", m_cursor);
            if (c == '\\') {
                if (!readEscape(characters))
                    return nullptr;
                continue;
            }
            if (c >= 0x80) {
                if (!readUTF8Sequence(characters))
                    return failAt("Unable to convert data to string", m_cursor);
                continue;
            }
            const uint8_t* plainEnd = endOfPlainRun(m_cursor, m_end);
            characters.appendASCII(m_cursor, static_cast<size_t>(plainEnd - m_cursor));
            m_cursor = plainEnd;
        }
        return characters.makeString(isMutable).leakRef();
    }

    // Decodes one UTF-8 sequence at the cursor; false for invalid UTF-8
    // (overlong forms, surrogates, values past U+10FFFF, cut sequences).
    bool readUTF8Sequence(Characters& out)
    {
        uint8_t lead = *m_cursor;
        size_t length;
        uint32_t codePoint;
        uint32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else
            return false;
        if (static_cast<size_t>(m_end - m_cursor) < length)
            return false;
        for (size_t i = 1; i < length; ++i) {
            uint8_t next = m_cursor[i];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        out.appendCodePoint(codePoint);
        m_cursor += length;
        return true;
    }

    bool readEscape(Characters& out)
    {
        const uint8_t* start = m_cursor++;
        if (atEnd()) {
            failAt("Unterminated string", start);
            return false;
        }
        uint8_t c = *m_cursor++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.appendUnit(c);
            return true;
        case 'b':
            out.appendUnit(u'\b');
            return true;
        case 'f':
            out.appendUnit(u'\f');
            return true;
        case 'n':
            out.appendUnit(u'\n');
            return true;
        case 'r':
            out.appendUnit(u'\r');
            return true;
        case 't':
            out.appendUnit(u'\t');
            return true;
        case 'u':
            break;
        default:
            failAt("Invalid escape sequence", start);
            return false;
        }
        std::optional<char16_t> unit = hexUnit(m_cursor);
        if (!unit) {
            failAt("Invalid unicode escape sequence", start);
            return false;
        }
        m_cursor += 4;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            failAt("Unable to convert hex escape sequence (no high character) to UTF8-encoded character", start);
            return false;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            std::optional<char16_t> low;
            if (m_end - m_cursor >= 2 && m_cursor[0] == '\\' && m_cursor[1] == 'u')
                low = hexUnit(m_cursor + 2);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                failAt("Unable to convert hex escape sequence (no low character) to UTF8-encoded character", start);
                return false;
            }
            m_cursor += 6;
            out.appendUnit(*unit);
            out.appendUnit(*low);
            return true;
        }
        out.appendUnit(*unit);
        return true;
    }

    NSObject* readNumber()
    {
        const uint8_t* start = m_cursor;
        const uint8_t* p = m_cursor;
        bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == m_end || !isDigit(*p))
            return failAt("Invalid value", start);
        if (*p == '0' && p + 1 < m_end && isDigit(p[1]))
            return failAt("Number with leading zero", start);
        const uint8_t* digits = p;
        uint64_t magnitude = 0;
        for (; p < m_end && isDigit(*p); ++p)
            magnitude = magnitude * 10 + (*p - '0');
        size_t digitCount = static_cast<size_t>(p - digits);
        bool isInteger = true;
        if (p < m_end && *p == '.') {
            isInteger = false;
            ++p;
            if (p == m_end || !isDigit(*p))
                return failAt("Invalid number", start);
            while (p < m_end && isDigit(*p))
                ++p;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            isInteger = false;
            ++p;
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p == m_end || !isDigit(*p))
                return failAt("Invalid number", start);
            while (p < m_end && isDigit(*p))
                ++p;
        }
        m_cursor = p;
        // Up to 18 digits fit a long long whatever they are.
        if (isInteger && digitCount <= 18) {
            auto value = static_cast<long long>(magnitude);
            return NSNumber::numberWithLongLong(negative ? -value : value).leakRef();
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p);
        if (isInteger) {
            long long integer = 0;
            auto [end, status] = std::from_chars(first, last, integer);
            if (status == std::errc() && end == last)
                return NSNumber::numberWithLongLong(integer).leakRef();
            unsigned long long unsignedInteger = 0;
            auto [unsignedEnd, unsignedStatus] = std::from_chars(first, last, unsignedInteger);
            if (!negative && unsignedStatus == std::errc() && unsignedEnd == last)
                return NSNumber::numberWithUnsignedLongLong(unsignedInteger).leakRef();
        }
        double real = 0;
        auto [end, status] = std::from_chars(first, last, real);
        if (status == std::errc::result_out_of_range) {
            // from_chars leaves the value alone on overflow and underflow.
            real = std::strtod(std::string(first, last).c_str(), nullptr);
        } else if (status != std::errc() || end != last)
            return failAt("Invalid number", start);
        if (!std::isfinite(real))
            return failAt("Number wound up as NaN", start);
        return NSNumber::numberWithDouble(real).leakRef();
    }

    const uint8_t* m_begin;
    const uint8_t* m_end;
    const uint8_t* m_cursor;
    NSJSONReadingOptions m_options;
    std::string m_error;
    std::unique_ptr<ReaderScratch> m_scratch;
    NSObject** m_pending;
    size_t m_pendingRoom;
    size_t m_pendingCount { 0 };
};

// MARK: - Writing

class JSONWriter {
public:
    explicit JSONWriter(bool pretty) : m_pretty(pretty) { }

    // False when the object cannot be written; the message says why.
    bool writeTopLevel(const NSObject* object)
    {
        if (!dyn_cast<NSArray>(object) && !dyn_cast<NSDictionary>(object)) {
            m_error = "Invalid top-level type in JSON write";
            return false;
        }
        return writeValue(object, 0);
    }

    std::string& output() { return m_output; }
    const std::string& errorMessage() const { return m_error; }

private:
    void newline(NSUInteger level)
    {
        m_output += '\n';
        m_output.append(static_cast<size_t>(level) * 2, ' ');
    }

    bool writeValue(const NSObject* object, NSUInteger depth)
    {
        if (auto* string = dyn_cast<NSString>(object)) {
            writeString(string->characters());
            return true;
        }
        if (auto* number = dyn_cast<NSNumber>(object))
            return writeNumber(number);
        if (object == NSNull::null()) {
            m_output += "null";
            return true;
        }
        if (depth >= NSJSONSerialization::kMaximumDepth) {
            m_error = "Too many nested arrays or dictionaries in JSON write";
            return false;
        }
        if (auto* array = dyn_cast<NSArray>(object))
            return writeArray(array, depth + 1);
        if (auto* dictionary = dyn_cast<NSDictionary>(object))
            return writeDictionary(dictionary, depth + 1);
        m_error = std::string("Invalid type in JSON write (") + class_getName(object ? object->getClass() : nullptr) + ")";
        return false;
    }

    bool writeArray(const NSArray* array, NSUInteger depth)
    {
        m_output += '[';
        bool first = true;
        for (NSObject* element : *array) {
            if (!first)
                m_output += ',';
            first = false;
            if (m_pretty)
                newline(depth);
            if (!writeValue(element, depth))
                return false;
        }
        if (m_pretty) {
            if (first)
                m_output += '\n';
            newline(depth - 1);
        }
        m_output += ']';
        return true;
    }

    bool writeDictionary(const NSDictionary* dictionary, NSUInteger depth)
    {
        m_output += '{';
        bool first = true;
        bool valid = true;
        dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool* stop) {
            auto* keyString = dyn_cast<NSString>(key);
            if (!keyString) {
                m_error = "Invalid (non-string) key in JSON dictionary";
                valid = false;
                *stop = true;
                return;
            }
            if (!first)
                m_output += ',';
            first = false;
            if (m_pretty)
                newline(depth);
            writeString(keyString->characters());
            m_output += m_pretty ? " : " : ":";
            if (!writeValue(value, depth)) {
                valid = false;
                *stop = true;
            }
        });
        if (!valid)
            return false;
        if (m_pretty) {
            if (first)
                m_output += '\n';
            newline(depth - 1);
        }
        m_output += '}';
        return true;
    }

    bool writeNumber(const NSNumber* number)
    {
        char buffer[64];
        switch (number->kind()) {
        case NSNumber::Kind::Bool:
            m_output += number->boolValue() ? "true" : "false";
            return true;
        case NSNumber::Kind::Char:
        case NSNumber::Kind::Short:
        case NSNumber::Kind::Int:
        case NSNumber::Kind::LongLong: {
            auto result = std::to_chars(buffer, buffer + sizeof buffer, number->longLongValue());
            m_output.append(buffer, result.ptr);
            return true;
        }
        case NSNumber::Kind::UnsignedChar:
        case NSNumber::Kind::UnsignedShort:
        case NSNumber::Kind::UnsignedInt:
        case NSNumber::Kind::UnsignedLongLong: {
            auto result = std::to_chars(buffer, buffer + sizeof buffer, number->unsignedLongLongValue());
            m_output.append(buffer, result.ptr);
            return true;
        }
        case NSNumber::Kind::Float:
        case NSNumber::Kind::Double:
            break;
        }
        double value = number->doubleValue();
        if (std::isnan(value)) {
            m_error = "Invalid number value (NaN) in JSON write";
            return false;
        }
        if (std::isinf(value)) {
            m_error = "Invalid number value (infinite) in JSON write";
            return false;
        }
        // The shortest text that reads back as the same value.
        auto result = number->kind() == NSNumber::Kind::Float ? std::to_chars(buffer, buffer + sizeof buffer, number->floatValue())
                                                              : std::to_chars(buffer, buffer + sizeof buffer, value);
        m_output.append(buffer, result.ptr);
        return true;
    }

    void appendCodePoint(uint32_t codePoint)
    {
        if (codePoint < 0x80) {
            m_output += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            m_output += static_cast<char>(0xC0 | (codePoint >> 6));
            m_output += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            m_output += static_cast<char>(0xE0 | (codePoint >> 12));
            m_output += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            m_output += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            m_output += static_cast<char>(0xF0 | (codePoint >> 18));
            m_output += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            m_output += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            m_output += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    void appendUnicodeEscape(char16_t unit)
    {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
        m_output += escape;
    }

    void writeString(const std::u16string& characters)
    {
        m_output += '"';
        for (size_t i = 0; i < characters.size(); ++i) {
            char16_t c = characters[i];
            switch (c) {
            case u'"':
                m_output += "\\\"";
                continue;
            case u'\\':
                m_output += "\\\\";
                continue;
            case u'/':
                m_output += "\\/";
                continue;
            case u'\b':
                m_output += "\\b";
                continue;
            case u'\f':
                m_output += "\\f";
                continue;
            case u'\n':
                m_output += "\\n";
                continue;
            case u'\r':
                m_output += "\\r";
                continue;
            case u'\t':
                m_output += "\\t";
                continue;
            default:
                break;
            }
            if (c < 0x20) {
                appendUnicodeEscape(c);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < characters.size() && characters[i + 1] >= 0xDC00 && characters[i + 1] <= 0xDFFF) {
                appendCodePoint(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(characters[i + 1]) - 0xDC00));
                ++i;
                continue;
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                // A lone surrogate has no UTF-8 form; keep it as an escape.
                appendUnicodeEscape(c);
                continue;
            }
            appendCodePoint(c);
        }
        m_output += '"';
    }

    bool m_pretty;
    std::string m_output;
    std::string m_error;
};

}

Ref<NSObject> NSJSONSerialization::JSONObjectWithData(const NSData* data, NSJSONReadingOptions options, Ref<NSError>* error)
{
    if (!data)
        NSException::raise(NSInvalidArgumentException, "*** +[NSJSONSerialization JSONObjectWithData:options:error:]: data parameter is nil");
    JSONReader reader(data->view(), options);
    Ref<NSObject> object = reader.read();
    if (error)
        *error = object ? nullptr : makeError(NSPropertyListReadCorruptError, reader.errorMessage());
    return object;
}

Ref<NSData> NSJSONSerialization::dataWithJSONObject(const NSObject* object, NSJSONWritingOptions options, Ref<NSError>* error)
{
    JSONWriter writer(options & NSJSONWritingPrettyPrinted);
    if (!writer.writeTopLevel(object)) {
        if (error)
            *error = makeError(kJSONWriteInvalidError, writer.errorMessage());
        return nullptr;
    }
    if (error)
        *error = nullptr;
    const std::string& text = writer.output();
    return make<NSData>(std::vector<uint8_t>(text.begin(), text.end()));
}

bool NSJSONSerialization::isValidJSONObject(const NSObject* object)
{
    JSONWriter writer(false);
    return writer.writeTopLevel(object);
}
