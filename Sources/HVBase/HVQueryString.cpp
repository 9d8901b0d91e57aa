#include <HVBase/HVQueryString.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSURL.h>

#include <array>
#include <bitset>
#include <cstring>
#include <string>

static constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

static void appendEscapedByte(std::string& out, uint8_t byte)
{
    out += '%';
    out += kUpperHexDigits[byte >> 4];
    out += kUpperHexDigits[byte & 0xF];
}

static bool isUnreservedByte(uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

// The string's UTF-8 bytes; false for a lone surrogate, which has none.
static bool convertToUTF8(const std::u16string& characters, std::string& out)
{
    for (size_t i = 0; i < characters.size(); ++i) {
        char32_t c = characters[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 >= characters.size() || characters[i + 1] < 0xDC00 || characters[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (characters[++i] - 0xDC00);
        }
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

Ref<NSString> HVURLEscapedString(NSString* string)
{
    if (!string)
        return nullptr;
    std::string utf8;
    if (!convertToUTF8(string->characters(), utf8))
        return nullptr;
    std::string escaped;
    escaped.reserve(utf8.size());
    for (char c : utf8) {
        auto byte = static_cast<uint8_t>(c);
        if (isUnreservedByte(byte))
            escaped += c;
        else
            appendEscapedByte(escaped, byte);
    }
    return NSString::stringWithUTF8String(std::string_view(escaped));
}

Ref<NSString> HVURLQueryStringFromDictionary(NSDictionary* dictionary)
{
    if (!dictionary || !dictionary->count())
        return nullptr;
    Ref<NSMutableString> query = NSMutableString::string();
    bool hasPair = false;
    auto appendPair = [&](NSObject* key, const char* separator, NSObject* value) {
        Ref<NSString> escapedKey = HVURLEscapedString(dyn_cast<NSString>(key));
        Ref<NSString> escapedValue = HVURLEscapedString(dyn_cast<NSString>(value));
        if (!escapedKey || !escapedValue)
            return;
        if (hasPair)
            query->appendString(NSSTR("&"));
        query->appendFormat("%@%s%@", escapedKey, separator, escapedValue);
        hasPair = true;
    };
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        if (dyn_cast<NSString>(value)) {
            appendPair(key, "=", value);
            return;
        }
        auto* arrayValue = dyn_cast<NSArray>(value);
        if (!arrayValue) {
            HVAssertWithConditionText(false, "([value isKindOfClass:[NSString class]])");
            return;
        }
        for (NSObject* item : *arrayValue) {
            if (!dyn_cast<NSString>(item)) {
                HVAssertWithConditionText(false, "([arrayValue isKindOfClass:[NSString class]])");
                continue;
            }
            appendPair(key, "[]=", item);
        }
    });
    if (!hasPair)
        return nullptr;
    return query;
}

// The form encoder's escape set, indexed by byte value.
static const std::bitset<256>& formEscapeSet()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> bits;
        for (int byte = 0x01; byte <= 0x20; ++byte)
            bits.set(byte);
        for (char c : std::string_view("%&+<=>?\\^`|"))
            bits.set(static_cast<uint8_t>(c));
        bits.set(0x7F);
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            bits.set(byte);
        return bits;
    }();
    return set;
}

// The escaped length of a NUL-terminated byte string; 0 for null.
static size_t formEscapedLength(const char* bytes)
{
    if (!bytes)
        return 0;
    const std::bitset<256>& escapeSet = formEscapeSet();
    size_t length = 0;
    for (const char* p = bytes; *p; ++p)
        length += escapeSet.test(static_cast<uint8_t>(*p)) ? 3 : 1;
    return length;
}

static size_t writeFormEscaped(const char* bytes, char* buffer, size_t writeIndex)
{
    if (!bytes)
        return writeIndex;
    const std::bitset<256>& escapeSet = formEscapeSet();
    for (const char* p = bytes; *p; ++p) {
        auto byte = static_cast<uint8_t>(*p);
        if (!escapeSet.test(byte)) {
            buffer[writeIndex++] = *p;
            continue;
        }
        buffer[writeIndex++] = '%';
        buffer[writeIndex++] = kUpperHexDigits[byte >> 4];
        buffer[writeIndex++] = kUpperHexDigits[byte & 0xF];
    }
    return writeIndex;
}

Ref<NSString> HVFormURLEncodedStringFromDictionary(NSDictionary* dictionary)
{
    if (!dictionary || !dictionary->count())
        return nullptr;

    // First pass: the exact size, one "=" and one "&" per pair. Both passes
    // leave out the same entries, so the buffer is filled exactly.
    size_t finalBufferSize = 0;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        auto* stringValue = dyn_cast<NSString>(value);
        HVAssertWithConditionText(stringValue, "([value isKindOfClass:[NSString class]])");
        auto* stringKey = dyn_cast<NSString>(key);
        if (!stringKey || !stringValue)
            return;
        finalBufferSize += 2 + formEscapedLength(stringKey->UTF8String()) + formEscapedLength(stringValue->UTF8String());
    });
    if (!finalBufferSize)
        return nullptr;

    std::string buffer(finalBufferSize, '\0');
    size_t writeIndex = 0;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        auto* stringKey = dyn_cast<NSString>(key);
        auto* stringValue = dyn_cast<NSString>(value);
        if (!stringKey || !stringValue)
            return;
        writeIndex = writeFormEscaped(stringKey->UTF8String(), buffer.data(), writeIndex);
        HVAssert(writeIndex < finalBufferSize - 1);
        buffer[writeIndex++] = '=';
        writeIndex = writeFormEscaped(stringValue->UTF8String(), buffer.data(), writeIndex);
        HVAssert(writeIndex < finalBufferSize);
        buffer[writeIndex++] = '&';
    });
    // The last "&" becomes the terminator.
    buffer[finalBufferSize - 1] = '\0';
    return NSString::stringWithUTF8String(std::string_view(buffer.data(), finalBufferSize - 1));
}

static NSCharacterSet* querySeparatorSet()
{
    static NSCharacterSet* const set = [] {
        Ref<NSCharacterSet> separators = NSCharacterSet::characterSetWithCharactersInString(NSSTR("&;"));
        return separators.leakRef();
    }();
    return set;
}

static Ref<NSString> decodeQueryComponent(NSString* component)
{
    Ref<NSString> blanks = component->stringByReplacingOccurrencesOfString(NSSTR("+"), NSSTR(" "));
    return blanks->stringByRemovingPercentEncoding();
}

void HVQueryStringEnumerateParameters(NSString* query, const std::function<void(NSString* key, NSString* value, bool* stop)>& block)
{
    if (!query || !block)
        return;
    Ref<NSArray> pieces = query->componentsSeparatedByCharactersInSet(querySeparatorSet());
    for (NSObject* object : *pieces) {
        auto* piece = cast<NSString>(object);
        NSRange equals = piece->rangeOfString(NSSTR("="));
        if (equals.location == NSNotFound)
            continue;
        Ref<NSString> key = decodeQueryComponent(piece->substringToIndex(equals.location));
        Ref<NSString> value = decodeQueryComponent(piece->substringFromIndex(NSMaxRange(equals)));
        if (!key || !value)
            continue;
        bool stop = false;
        block(key, value, &stop);
        if (stop)
            return;
    }
}

Ref<NSMutableDictionary> HVQueryStringParameters(NSString* query)
{
    Ref<NSMutableDictionary> parameters = NSMutableDictionary::dictionary();
    HVQueryStringEnumerateParameters(query, [&](NSString* key, NSString* value, bool*) {
        parameters->setObject(value, key);
    });
    return parameters;
}

Ref<NSMutableDictionary> HVURLQueryParameters(NSURL* url)
{
    return HVQueryStringParameters(url ? url->query().get() : nullptr);
}

void HVURLEnumerateQueryParameters(NSURL* url, const std::function<void(NSString* key, NSString* value, bool* stop)>& block)
{
    Ref<NSString> query = url ? url->query() : nullptr;
    if (query && query->length())
        HVQueryStringEnumerateParameters(query, block);
}

static bool isQuerySeparator(unichar c)
{
    return c == u'&' || c == u';';
}

Ref<NSDictionary> queryContentsUsingEncoding(NSString* string, NSStringEncoding encoding)
{
    if (!string)
        return nullptr;
    Ref<NSMutableDictionary> contents = NSMutableDictionary::dictionary();
    NSCharacterSet* whitespace = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    const std::u16string& characters = string->characters();
    size_t position = 0;
    while (position < characters.size()) {
        while (position < characters.size() && (isQuerySeparator(characters[position]) || whitespace->characterIsMember(characters[position])))
            ++position;
        size_t end = position;
        while (end < characters.size() && !isQuerySeparator(characters[end]))
            ++end;
        if (end == position)
            break;
        Ref<NSString> piece = NSString::stringWithCharacters(characters.data() + position, static_cast<NSUInteger>(end - position));
        position = end;

        Ref<NSArray> parts = piece->componentsSeparatedByString(NSSTR("="));
        if (parts->count() != 1 && parts->count() != 2)
            continue;
        Ref<NSString> key = cast<NSString>(parts->objectAtIndex(0))->stringByReplacingPercentEscapesUsingEncoding(encoding);
        Ref<NSObject> value = NSNull::null();
        if (parts->count() == 2)
            value = cast<NSString>(parts->objectAtIndex(1))->stringByReplacingPercentEscapesUsingEncoding(encoding);
        if (!key || !value)
            continue;
        auto* values = cast<NSMutableArray>(contents->objectForKey(key));
        if (!values) {
            Ref<NSMutableArray> newValues = NSMutableArray::array();
            contents->setObject(newValues, key);
            values = newValues;
        }
        values->addObject(value);
    }
    return contents->copy();
}

Ref<NSString> stringByAddingQueryDictionary(NSString* string, NSDictionary* dictionary)
{
    if (!string)
        return nullptr;
    Ref<NSMutableArray> pairs = NSMutableArray::array();
    if (dictionary) {
        for (NSObject* key : *dictionary) {
            Ref<NSString> value = dictionary->objectForKey(key)->description();
            value = value->stringByReplacingOccurrencesOfString(NSSTR("+"), NSSTR("%2B"));
            value = value->stringByReplacingOccurrencesOfString(NSSTR("?"), NSSTR("%3F"));
            value = value->stringByReplacingOccurrencesOfString(NSSTR("="), NSSTR("%3D"));
            pairs->addObject(NSString::stringWithFormat("%@=%@", key, value));
        }
    }
    Ref<NSString> query = pairs->componentsJoinedByString(NSSTR("&"));

    Ref<NSString> base = string;
    Ref<NSString> fragment = NSString::string();
    NSRange hash = string->rangeOfString(NSSTR("#"));
    if (hash.location != NSNotFound) {
        base = string->substringToIndex(hash.location);
        fragment = string->substringFromIndex(hash.location);
    }
    bool hasQuery = base->rangeOfString(NSSTR("?")).location != NSNotFound;
    return NSString::stringWithFormat("%@%s%@%@", base, hasQuery ? "&" : "?", query, fragment);
}
