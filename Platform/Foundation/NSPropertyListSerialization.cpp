// NSPropertyListSerialization.cpp
#include <Foundation/NSPropertyListSerialization.h>

#include "BinaryPropertyListWriter.h"
#include "CodingSupport.h"
#include "StringInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

OBJC_REGISTER_CLASS(NSPropertyListSerialization)

namespace {

// Deeper nesting is refused rather than risking the stack on hostile input.
constexpr int kMaximumDepth = 512;
constexpr uint64_t kMaximumObjectsMade = 1u << 20;

struct ParseError {
    std::string message;
};

// MARK: - Building values

class Builder {
public:
    explicit Builder(NSPropertyListMutabilityOptions options)
        : m_options(options)
    {
    }

    bool isImmutable() const { return m_options == NSPropertyListImmutable; }

    Ref<NSObject> string(Ref<NSString> value) const
    {
        if (m_options == NSPropertyListMutableContainersAndLeaves)
            return NSMutableString::stringWithString(value);
        return value;
    }
    Ref<NSObject> data(Ref<NSData> value) const
    {
        if (m_options == NSPropertyListMutableContainersAndLeaves)
            return NSMutableData::dataWithData(value);
        return value;
    }
    Ref<NSObject> array(std::vector<Ref<NSObject>> objects) const
    {
        if (m_options != NSPropertyListImmutable)
            return make<NSMutableArray>(std::move(objects));
        return make<NSArray>(std::move(objects));
    }
    Ref<NSObject> dictionary(const std::vector<std::pair<Ref<NSString>, Ref<NSObject>>>& entries) const
    {
        Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
        for (const auto& [key, value] : entries)
            dictionary->setObject(value, key);
        if (m_options != NSPropertyListImmutable)
            return dictionary;
        return dictionary->copy();
    }

private:
    NSPropertyListMutabilityOptions m_options;
};

Ref<NSString> stringFromUTF8(std::string_view text)
{
    Ref<NSString> string = NSString::stringWithUTF8String(text);
    if (!string)
        throw ParseError { "invalid UTF-8 in a string" };
    return string;
}

// Seconds since 2001-01-01 for "YYYY-MM-DDTHH:MM:SSZ".
std::optional<double> parseISODate(std::string_view text)
{
    int year, month, day, hour = 0, minute = 0, second = 0;
    std::string copy(text);
    int consumed = 0;
    if (sscanf(copy.c_str(), "%d-%d-%dT%d:%d:%dZ%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6 || consumed != static_cast<int>(copy.size()))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    time_t seconds = timegm(&fields);
    return static_cast<double>(seconds) - NSTimeIntervalSince1970;
}

std::string formatISODate(double sinceReferenceDate)
{
    double sinceEpoch = std::floor(sinceReferenceDate + NSTimeIntervalSince1970);
    time_t seconds = static_cast<time_t>(sinceEpoch);
    struct tm fields;
    gmtime_r(&seconds, &fields);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return buffer;
}

Ref<NSNumber> parseInteger(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw ParseError { "invalid integer" };
    if (negative) {
        if (magnitude > 9223372036854775808ull)
            throw ParseError { "integer out of range" };
        return NSNumber::numberWithLongLong(static_cast<long long>(0 - magnitude));
    }
    if (magnitude > static_cast<unsigned long long>(INT64_MAX))
        return NSNumber::numberWithUnsignedLongLong(magnitude);
    return NSNumber::numberWithLongLong(static_cast<long long>(magnitude));
}

Ref<NSNumber> parseReal(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "nan")
        return NSNumber::numberWithDouble(NAN);
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return NSNumber::numberWithDouble(INFINITY);
    if (lower == "-inf" || lower == "-infinity")
        return NSNumber::numberWithDouble(-INFINITY);
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw ParseError { "invalid real" };
    return NSNumber::numberWithDouble(value);
}

// MARK: - Encodings

// The text as UTF-8, from UTF-16 with a byte order mark or UTF-8 (with or
// without one).
std::optional<std::string> textAsUTF8(std::string_view bytes)
{
    auto u8 = [](const unsigned char* p) { return p[0]; };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 2 && ((u8(data) == 0xff && u8(data + 1) == 0xfe) || (u8(data) == 0xfe && u8(data + 1) == 0xff))) {
        bool littleEndian = data[0] == 0xff;
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(littleEndian ? (data[i] | data[i + 1] << 8) : (data[i] << 8 | data[i + 1])));
        Ref<NSString> string = make<NSString>(std::move(units));
        return string->utf8();
    }
    if (bytes.size() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        bytes.remove_prefix(3);
    if (!NSString::stringWithUTF8String(bytes))
        return std::nullopt;
    return std::string(bytes);
}

// MARK: - XML

class XMLReader {
public:
    XMLReader(std::string_view text, const Builder& builder)
        : m_text(text)
        , m_builder(builder)
    {
    }

    Ref<NSObject> read()
    {
        skipMisc();
        bool hasPlistElement = false;
        if (peekTag("plist")) {
            Tag tag = readTag();
            if (tag.empty)
                throw ParseError { "empty plist element" };
            hasPlistElement = true;
        }
        skipMisc();
        Ref<NSObject> value = readValue(0);
        skipMisc();
        if (hasPlistElement) {
            Tag close = readTag();
            if (!close.closing || close.name != "plist")
                throw ParseError { "expected </plist>" };
            skipMisc();
        }
        if (m_position != m_text.size())
            throw ParseError { "junk after the property list" };
        return value;
    }

private:
    struct Tag {
        std::string name;
        bool closing { false };
        bool empty { false };
    };

    bool atEnd() const { return m_position >= m_text.size(); }
    bool startsWith(std::string_view prefix) const { return m_text.substr(m_position, prefix.size()) == prefix; }

    void skipSpace()
    {
        while (!atEnd() && (m_text[m_position] == ' ' || m_text[m_position] == '\t' || m_text[m_position] == '\n' || m_text[m_position] == '\r'))
            ++m_position;
    }

    void skipPast(std::string_view terminator)
    {
        size_t end = m_text.find(terminator, m_position);
        if (end == std::string_view::npos)
            throw ParseError { "unterminated markup" };
        m_position = end + terminator.size();
    }

    // Whitespace, comments, processing instructions and the document type.
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<?"))
                skipPast("?>");
            else if (startsWith("<!--"))
                skipPast("-->");
            else if (startsWith("<!DOCTYPE")) {
                // An internal subset may hold '>' inside brackets.
                size_t bracket = m_text.find('[', m_position);
                size_t close = m_text.find('>', m_position);
                if (bracket != std::string_view::npos && bracket < close) {
                    m_position = bracket;
                    skipPast("]");
                }
                skipPast(">");
            } else
                return;
        }
    }

    bool peekTag(std::string_view name) const
    {
        if (!startsWith("<"))
            return false;
        std::string_view rest = m_text.substr(m_position + 1);
        if (rest.substr(0, name.size()) != name)
            return false;
        char after = rest.size() > name.size() ? rest[name.size()] : '\0';
        return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r';
    }

    Tag readTag()
    {
        if (!startsWith("<"))
            throw ParseError { "expected a tag" };
        size_t end = m_text.find('>', m_position);
        if (end == std::string_view::npos)
            throw ParseError { "unterminated tag" };
        std::string_view inside = m_text.substr(m_position + 1, end - m_position - 1);
        m_position = end + 1;
        Tag tag;
        if (!inside.empty() && inside[0] == '/') {
            tag.closing = true;
            inside.remove_prefix(1);
        }
        if (!inside.empty() && inside.back() == '/') {
            tag.empty = true;
            inside.remove_suffix(1);
        }
        size_t nameEnd = inside.find_first_of(" \t\r\n");
        tag.name = std::string(inside.substr(0, nameEnd));
        return tag;
    }

    // Character data up to the closing tag of `name`, entities and CDATA
    // decoded.
    std::string readText(const std::string& name)
    {
        std::string text;
        for (;;) {
            if (atEnd())
                throw ParseError { "unterminated <" + name + ">" };
            if (startsWith("<![CDATA[")) {
                m_position += 9;
                size_t end = m_text.find("]]>", m_position);
                if (end == std::string_view::npos)
                    throw ParseError { "unterminated CDATA" };
                text.append(m_text.substr(m_position, end - m_position));
                m_position = end + 3;
                continue;
            }
            if (startsWith("<!--")) {
                skipPast("-->");
                continue;
            }
            char c = m_text[m_position];
            if (c == '<') {
                Tag tag = readTag();
                if (!tag.closing || tag.name != name)
                    throw ParseError { "unexpected tag inside <" + name + ">" };
                return text;
            }
            if (c == '&') {
                size_t semicolon = m_text.find(';', m_position);
                if (semicolon == std::string_view::npos || semicolon - m_position > 12)
                    throw ParseError { "malformed entity" };
                std::string_view entity = m_text.substr(m_position + 1, semicolon - m_position - 1);
                m_position = semicolon + 1;
                appendEntity(text, entity);
                continue;
            }
            text.push_back(c);
            ++m_position;
        }
    }

    static void appendCodePoint(std::string& text, uint32_t c)
    {
        if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            throw ParseError { "invalid character reference" };
        if (c < 0x80)
            text.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            text.push_back(static_cast<char>(0xc0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xe0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            text.push_back(static_cast<char>(0xf0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }

    static void appendEntity(std::string& text, std::string_view entity)
    {
        if (entity == "lt")
            text.push_back('<');
        else if (entity == "gt")
            text.push_back('>');
        else if (entity == "amp")
            text.push_back('&');
        else if (entity == "quot")
            text.push_back('"');
        else if (entity == "apos")
            text.push_back('\'');
        else if (entity.size() > 1 && entity[0] == '#') {
            int base = 10;
            entity.remove_prefix(1);
            if (!entity.empty() && (entity[0] == 'x' || entity[0] == 'X')) {
                base = 16;
                entity.remove_prefix(1);
            }
            uint32_t code = 0;
            auto [end, error] = std::from_chars(entity.data(), entity.data() + entity.size(), code, base);
            if (entity.empty() || error != std::errc() || end != entity.data() + entity.size())
                throw ParseError { "malformed character reference" };
            appendCodePoint(text, code);
        } else
            throw ParseError { "unknown entity" };
    }

    static std::string trimmed(const std::string& text)
    {
        size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string::npos)
            return std::string();
        size_t end = text.find_last_not_of(" \t\r\n");
        return text.substr(start, end - start + 1);
    }

    Ref<NSObject> readValue(int depth)
    {
        if (depth > kMaximumDepth)
            throw ParseError { "nesting too deep" };
        skipMisc();
        Tag tag = readTag();
        if (tag.closing)
            throw ParseError { "unexpected </" + tag.name + ">" };
        const std::string& name = tag.name;
        if (name == "true" || name == "false") {
            if (!tag.empty) {
                Tag close = readTag();
                if (!close.closing || close.name != name)
                    throw ParseError { "expected </" + name + ">" };
            }
            return NSNumber::numberWithBool(name == "true");
        }
        if (name == "string" || name == "key")
            return m_builder.string(stringFromUTF8(tag.empty ? std::string() : readText(name)));
        if (name == "integer")
            return parseInteger(trimmed(tag.empty ? std::string() : readText(name)));
        if (name == "real")
            return parseReal(trimmed(tag.empty ? std::string() : readText(name)));
        if (name == "date") {
            auto seconds = parseISODate(trimmed(tag.empty ? std::string() : readText(name)));
            if (!seconds)
                throw ParseError { "invalid date" };
            return make<NSDate>(*seconds);
        }
        if (name == "data") {
            std::string text = tag.empty ? std::string() : readText(name);
            std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
            Ref<NSString> base64 = stringFromUTF8(text);
            Ref<NSData> data = NSData::dataWithBase64EncodedString(base64);
            if (!data)
                throw ParseError { "invalid base64 data" };
            return m_builder.data(data);
        }
        if (name == "array") {
            std::vector<Ref<NSObject>> objects;
            if (!tag.empty) {
                for (;;) {
                    skipMisc();
                    if (startsWith("</")) {
                        Tag close = readTag();
                        if (close.name != "array")
                            throw ParseError { "expected </array>" };
                        break;
                    }
                    objects.push_back(readValue(depth + 1));
                }
            }
            return m_builder.array(std::move(objects));
        }
        if (name == "dict") {
            std::vector<std::pair<Ref<NSString>, Ref<NSObject>>> entries;
            if (!tag.empty) {
                for (;;) {
                    skipMisc();
                    if (startsWith("</")) {
                        Tag close = readTag();
                        if (close.name != "dict")
                            throw ParseError { "expected </dict>" };
                        break;
                    }
                    Tag keyTag = readTag();
                    if (keyTag.closing || keyTag.name != "key")
                        throw ParseError { "expected <key> in a dictionary" };
                    Ref<NSString> key = stringFromUTF8(keyTag.empty ? std::string() : readText("key"));
                    entries.emplace_back(key, readValue(depth + 1));
                }
            }
            return m_builder.dictionary(entries);
        }
        throw ParseError { "unknown element <" + name + ">" };
    }

    std::string_view m_text;
    size_t m_position { 0 };
    const Builder& m_builder;
};

// The keys of a dictionary being written, which must be strings.
class XMLWriter {
public:
    std::string write(NSObject* plist)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        writeValue(plist, 0);
        m_out += "</plist>\n";
        return std::move(m_out);
    }

private:
    void indent(int depth) { m_out.append(static_cast<size_t>(depth), '\t'); }

    // The whole string, with <, > and & escaped; other characters, control
    // characters included, go out as they are. XML has no way to write NUL
    // or an unpaired surrogate, so such a string fails the write.
    void escaped(NSString* string, const char* role)
    {
        const std::u16string& characters = string->characters();
        for (size_t i = 0; i < characters.size(); ++i) {
            char16_t c = characters[i];
            bool paired = Strings::isHighSurrogate(c) && i + 1 < characters.size() && Strings::isLowSurrogate(characters[i + 1]);
            if (paired) {
                ++i;
                continue;
            }
            if (c == 0 || Strings::isSurrogate(c)) {
                char code[8];
                snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                throw ParseError { std::string("The XML form cannot hold the character ") + code + " of a " + role };
            }
        }
        for (char c : Strings::encodeUTF8(characters)) {
            switch (c) {
            case '<':
                m_out += "&lt;";
                break;
            case '>':
                m_out += "&gt;";
                break;
            case '&':
                m_out += "&amp;";
                break;
            default:
                m_out.push_back(c);
            }
        }
    }

    void writeValue(NSObject* value, int depth)
    {
        if (depth > kMaximumDepth)
            throw ParseError { "nesting too deep" };
        indent(depth);
        if (auto* string = dyn_cast<NSString>(value)) {
            m_out += "<string>";
            escaped(string, "string");
            m_out += "</string>\n";
        } else if (auto* number = dyn_cast<NSNumber>(value)) {
            writeNumber(number);
        } else if (auto* date = dyn_cast<NSDate>(value)) {
            m_out += "<date>" + formatISODate(date->timeIntervalSinceReferenceDate()) + "</date>\n";
        } else if (auto* data = dyn_cast<NSData>(value)) {
            m_out += "<data>\n";
            std::string base64 = data->base64EncodedStringWithOptions()->utf8();
            for (size_t i = 0; i < base64.size(); i += 68) {
                indent(depth);
                m_out += base64.substr(i, 68);
                m_out.push_back('\n');
            }
            indent(depth);
            m_out += "</data>\n";
        } else if (auto* array = dyn_cast<NSArray>(value)) {
            if (!array->count()) {
                m_out += "<array/>\n";
                return;
            }
            m_out += "<array>\n";
            for (NSObject* element : *array)
                writeValue(element, depth + 1);
            indent(depth);
            m_out += "</array>\n";
        } else if (auto* dictionary = dyn_cast<NSDictionary>(value)) {
            if (!dictionary->count()) {
                m_out += "<dict/>\n";
                return;
            }
            std::vector<NSString*> keys = propertyListKeys(dictionary);
            std::sort(keys.begin(), keys.end(), [](NSString* a, NSString* b) { return a->characters() < b->characters(); });
            m_out += "<dict>\n";
            for (NSString* key : keys) {
                indent(depth + 1);
                m_out += "<key>";
                escaped(key, "key");
                m_out += "</key>\n";
                writeValue(dictionary->objectForKey(key), depth + 1);
            }
            indent(depth);
            m_out += "</dict>\n";
        } else
            throw ParseError { std::string("property lists cannot contain objects of type '") + class_getName(object_getClass(value)) + "'" };
    }

    void writeNumber(NSNumber* number)
    {
        switch (number->kind()) {
        case NSNumber::Kind::Bool:
            m_out += number->boolValue() ? "<true/>\n" : "<false/>\n";
            return;
        case NSNumber::Kind::Float:
        case NSNumber::Kind::Double: {
            double value = number->doubleValue();
            m_out += "<real>";
            if (std::isnan(value))
                m_out += "nan";
            else if (std::isinf(value))
                m_out += value > 0 ? "+infinity" : "-infinity";
            else {
                char buffer[64];
                auto result = number->kind() == NSNumber::Kind::Float ? std::to_chars(buffer, buffer + sizeof buffer, number->floatValue()) : std::to_chars(buffer, buffer + sizeof buffer, value);
                m_out.append(buffer, result.ptr);
            }
            m_out += "</real>\n";
            return;
        }
        case NSNumber::Kind::UnsignedLongLong:
            m_out += "<integer>" + std::to_string(number->unsignedLongLongValue()) + "</integer>\n";
            return;
        default:
            m_out += "<integer>" + std::to_string(number->longLongValue()) + "</integer>\n";
            return;
        }
    }

    std::string m_out;
};

// MARK: - Text (the old form and strings files)

class TextReader {
public:
    TextReader(std::u16string text, const Builder& builder)
        : m_text(std::move(text))
        , m_builder(builder)
    {
    }

    Ref<NSObject> read()
    {
        skipSpaceAndComments();
        if (atEnd())
            return m_builder.dictionary({}); // an empty strings file
        char16_t first = m_text[m_position];
        if (first != u'{' && first != u'(' && first != u'<') {
            // A strings file: a dictionary without braces, unless the text is
            // one lone string.
            size_t start = m_position;
            try {
                return readDictionaryBody(0, true);
            } catch (const ParseError&) {
                m_position = start;
                Ref<NSObject> value = readValue(0);
                skipSpaceAndComments();
                if (!atEnd())
                    throw;
                return value;
            }
        }
        Ref<NSObject> value = readValue(0);
        skipSpaceAndComments();
        if (!atEnd())
            throw ParseError { "junk after the property list" };
        return value;
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }

    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            char16_t c = m_text[m_position];
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xfeff) {
                ++m_position;
            } else if (c == u'/' && m_position + 1 < m_text.size() && m_text[m_position + 1] == u'*') {
                size_t end = m_text.find(u"*/", m_position + 2);
                if (end == std::u16string::npos)
                    throw ParseError { "unterminated comment" };
                m_position = end + 2;
            } else if (c == u'/' && m_position + 1 < m_text.size() && m_text[m_position + 1] == u'/') {
                while (!atEnd() && m_text[m_position] != u'\n' && m_text[m_position] != u'\r')
                    ++m_position;
            } else
                return;
        }
    }

    static bool isUnquotedCharacter(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
    }

    static int hexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    Ref<NSString> readString()
    {
        skipSpaceAndComments();
        if (atEnd())
            throw ParseError { "expected a string" };
        char16_t quote = m_text[m_position];
        if (quote != u'"' && quote != u'\'') {
            size_t start = m_position;
            while (!atEnd() && isUnquotedCharacter(m_text[m_position]))
                ++m_position;
            if (start == m_position)
                throw ParseError { "expected a string" };
            return make<NSString>(m_text.substr(start, m_position - start));
        }
        ++m_position;
        std::u16string value;
        for (;;) {
            if (atEnd())
                throw ParseError { "unterminated string" };
            char16_t c = m_text[m_position++];
            if (c == quote)
                break;
            if (c != u'\\') {
                value.push_back(c);
                continue;
            }
            if (atEnd())
                throw ParseError { "unterminated string" };
            char16_t escape = m_text[m_position++];
            switch (escape) {
            case u'a':
                value.push_back(u'\a');
                break;
            case u'b':
                value.push_back(u'\b');
                break;
            case u'f':
                value.push_back(u'\f');
                break;
            case u'n':
                value.push_back(u'\n');
                break;
            case u'r':
                value.push_back(u'\r');
                break;
            case u't':
                value.push_back(u'\t');
                break;
            case u'v':
                value.push_back(u'\v');
                break;
            case u'U':
            case u'u': {
                uint32_t code = 0;
                int digits = 0;
                while (digits < 4 && !atEnd() && hexValue(m_text[m_position]) >= 0) {
                    code = code << 4 | static_cast<uint32_t>(hexValue(m_text[m_position++]));
                    ++digits;
                }
                if (!digits)
                    throw ParseError { "malformed \\U escape" };
                value.push_back(static_cast<char16_t>(code));
                break;
            }
            default:
                if (escape >= u'0' && escape <= u'7') {
                    uint32_t code = escape - u'0';
                    for (int digits = 1; digits < 3 && !atEnd() && m_text[m_position] >= u'0' && m_text[m_position] <= u'7'; ++digits)
                        code = code << 3 | (m_text[m_position++] - u'0');
                    value.push_back(static_cast<char16_t>(code & 0xff));
                } else
                    value.push_back(escape); // \" \' \\ and anything else stand for themselves
            }
        }
        return make<NSString>(std::move(value));
    }

    Ref<NSObject> readDictionaryBody(int depth, bool topLevel)
    {
        std::vector<std::pair<Ref<NSString>, Ref<NSObject>>> entries;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd()) {
                if (topLevel)
                    break;
                throw ParseError { "unterminated dictionary" };
            }
            if (!topLevel && m_text[m_position] == u'}') {
                ++m_position;
                break;
            }
            Ref<NSString> key = readString();
            skipSpaceAndComments();
            if (!atEnd() && m_text[m_position] == u';') {
                // "key"; stands for "key" = "key";
                ++m_position;
                entries.emplace_back(key, m_builder.string(key));
                continue;
            }
            if (atEnd() || m_text[m_position] != u'=')
                throw ParseError { "expected '=' after a key" };
            ++m_position;
            Ref<NSObject> value = readValue(depth + 1);
            skipSpaceAndComments();
            if (atEnd() || m_text[m_position] != u';')
                throw ParseError { "expected ';' after a value" };
            ++m_position;
            entries.emplace_back(key, value);
        }
        return m_builder.dictionary(entries);
    }

    Ref<NSObject> readValue(int depth)
    {
        if (depth > kMaximumDepth)
            throw ParseError { "nesting too deep" };
        skipSpaceAndComments();
        if (atEnd())
            throw ParseError { "expected a value" };
        char16_t c = m_text[m_position];
        if (c == u'{') {
            ++m_position;
            return readDictionaryBody(depth, false);
        }
        if (c == u'(') {
            ++m_position;
            std::vector<Ref<NSObject>> objects;
            skipSpaceAndComments();
            if (!atEnd() && m_text[m_position] == u')') {
                ++m_position;
                return m_builder.array(std::move(objects));
            }
            for (;;) {
                objects.push_back(readValue(depth + 1));
                skipSpaceAndComments();
                if (atEnd())
                    throw ParseError { "unterminated array" };
                if (m_text[m_position] == u',') {
                    ++m_position;
                    skipSpaceAndComments();
                    if (!atEnd() && m_text[m_position] == u')') {
                        ++m_position;
                        break;
                    }
                    continue;
                }
                if (m_text[m_position] == u')') {
                    ++m_position;
                    break;
                }
                throw ParseError { "expected ',' or ')' in an array" };
            }
            return m_builder.array(std::move(objects));
        }
        if (c == u'<') {
            ++m_position;
            std::vector<uint8_t> bytes;
            int pending = -1;
            for (;;) {
                skipSpaceAndComments();
                if (atEnd())
                    throw ParseError { "unterminated data" };
                char16_t d = m_text[m_position++];
                if (d == u'>')
                    break;
                int nibble = hexValue(d);
                if (nibble < 0)
                    throw ParseError { "invalid data" };
                if (pending < 0)
                    pending = nibble;
                else {
                    bytes.push_back(static_cast<uint8_t>(pending << 4 | nibble));
                    pending = -1;
                }
            }
            if (pending >= 0)
                throw ParseError { "odd number of digits in data" };
            return m_builder.data(make<NSData>(std::move(bytes)));
        }
        return m_builder.string(readString());
    }

    std::u16string m_text;
    size_t m_position { 0 };
    const Builder& m_builder;
};

// MARK: - Binary

class BinaryReader {
public:
    BinaryReader(std::string_view bytes, const Builder& builder)
        : m_bytes(bytes)
        , m_builder(builder)
    {
    }

    Ref<NSObject> read()
    {
        if (m_bytes.size() < 8 + 32 || m_bytes.substr(0, 6) != "bplist")
            throw ParseError { "not a binary property list" };
        size_t trailer = m_bytes.size() - 32;
        m_offsetSize = byteAt(trailer + 6);
        m_referenceSize = byteAt(trailer + 7);
        m_objectCount = integerAt(trailer + 8, 8);
        uint64_t top = integerAt(trailer + 16, 8);
        m_offsetTable = integerAt(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            throw ParseError { "invalid binary property list trailer" };
        if (top >= m_objectCount || m_offsetTable < 8 || m_offsetTable > trailer || m_objectCount > (trailer - m_offsetTable) / m_offsetSize)
            throw ParseError { "invalid binary property list trailer" };
        m_active.assign(m_objectCount, false);
        m_shareObjects = m_builder.isImmutable();
        if (m_shareObjects)
            m_read.resize(m_objectCount);
        return readObject(top, 0);
    }

private:
    uint8_t byteAt(uint64_t offset) const
    {
        if (offset >= m_bytes.size())
            throw ParseError { "offset beyond the data" };
        return static_cast<uint8_t>(m_bytes[offset]);
    }

    uint64_t integerAt(uint64_t offset, unsigned size) const
    {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            throw ParseError { "offset beyond the data" };
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | static_cast<uint8_t>(m_bytes[offset + i]);
        return value;
    }

    // The length of a container or string: the low nibble, or an integer
    // object that follows when it is 0xF.
    uint64_t lengthAt(uint8_t marker, uint64_t& cursor) const
    {
        uint64_t length = marker & 0x0f;
        if (length != 0x0f)
            return length;
        uint8_t intMarker = byteAt(cursor);
        if ((intMarker & 0xf0) != 0x10)
            throw ParseError { "invalid length" };
        unsigned size = 1u << (intMarker & 0x0f);
        if (size > 8)
            throw ParseError { "invalid length" };
        length = integerAt(cursor + 1, size);
        cursor += 1 + size;
        return length;
    }

    void checkSpan(uint64_t cursor, uint64_t count, uint64_t unit) const
    {
        if (unit && count > (m_offsetTable - std::min(cursor, m_offsetTable)) / unit)
            throw ParseError { "object runs beyond the data" };
    }

    Ref<NSObject> readObject(uint64_t reference, int depth)
    {
        if (reference >= m_objectCount)
            throw ParseError { "object reference out of range" };
        if (depth > kMaximumDepth)
            throw ParseError { "nesting too deep" };
        if (m_active[reference])
            throw ParseError { "object contains itself" };
        uint64_t offset = integerAt(m_offsetTable + reference * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_offsetTable)
            throw ParseError { "object offset out of range" };
        if (m_shareObjects && m_read[reference])
            return m_read[reference];
        // Shared references are legal, so a small file could describe an
        // enormous tree of fresh mutable objects: cap the objects made, at
        // no fewer than the file has bytes (a large file is read whole).
        if (++m_objectsMade > std::max<uint64_t>(kMaximumObjectsMade, m_bytes.size()))
            throw ParseError { "too many objects" };
        m_active[reference] = true;
        Ref<NSObject> object = readObjectAt(offset, depth);
        m_active[reference] = false;
        if (m_shareObjects)
            m_read[reference] = object;
        return object;
    }

    Ref<NSObject> readObjectAt(uint64_t offset, int depth)
    {
        uint8_t marker = byteAt(offset);
        uint64_t cursor = offset + 1;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return NSNumber::numberWithBool(marker == 0x09);
            break;
        case 0x1: {
            unsigned size = 1u << (marker & 0x0f);
            if (size == 16) { // 128-bit: the writers use it for values above the signed range
                uint64_t high = integerAt(cursor, 8);
                uint64_t low = integerAt(cursor + 8, 8);
                if (!high)
                    return NSNumber::numberWithUnsignedLongLong(low);
                return NSNumber::numberWithLongLong(static_cast<long long>(low));
            }
            if (size > 8)
                break;
            // Eight bytes are signed; shorter integers are unsigned.
            return NSNumber::numberWithLongLong(static_cast<long long>(integerAt(cursor, size)));
        }
        case 0x2: {
            unsigned size = 1u << (marker & 0x0f);
            if (size == 4) {
                uint32_t bits = static_cast<uint32_t>(integerAt(cursor, 4));
                float value;
                std::memcpy(&value, &bits, 4);
                return NSNumber::numberWithDouble(value);
            }
            if (size == 8) {
                uint64_t bits = integerAt(cursor, 8);
                double value;
                std::memcpy(&value, &bits, 8);
                return NSNumber::numberWithDouble(value);
            }
            break;
        }
        case 0x3:
            if (marker == 0x33) {
                uint64_t bits = integerAt(cursor, 8);
                double value;
                std::memcpy(&value, &bits, 8);
                return make<NSDate>(value);
            }
            break;
        case 0x4: {
            uint64_t length = lengthAt(marker, cursor);
            checkSpan(cursor, length, 1);
            const auto* start = reinterpret_cast<const uint8_t*>(m_bytes.data() + cursor);
            return m_builder.data(make<NSData>(std::vector<uint8_t>(start, start + length)));
        }
        case 0x5: {
            uint64_t length = lengthAt(marker, cursor);
            checkSpan(cursor, length, 1);
            std::u16string characters;
            for (uint64_t i = 0; i < length; ++i)
                characters.push_back(static_cast<uint8_t>(m_bytes[cursor + i]));
            return m_builder.string(make<NSString>(std::move(characters)));
        }
        case 0x6: {
            uint64_t length = lengthAt(marker, cursor);
            checkSpan(cursor, length, 2);
            std::u16string characters;
            for (uint64_t i = 0; i < length; ++i)
                characters.push_back(static_cast<char16_t>(integerAt(cursor + 2 * i, 2)));
            return m_builder.string(make<NSString>(std::move(characters)));
        }
        case 0x8: {
            unsigned size = (marker & 0x0f) + 1;
            Ref<NSMutableDictionary> uid = make<NSMutableDictionary>();
            uid->setObject(NSNumber::numberWithUnsignedLongLong(integerAt(cursor, size)), NSSTR("CF$UID"));
            return uid->copy();
        }
        case 0xA: {
            uint64_t count = lengthAt(marker, cursor);
            checkSpan(cursor, count, m_referenceSize);
            std::vector<Ref<NSObject>> objects;
            for (uint64_t i = 0; i < count; ++i)
                objects.push_back(readObject(integerAt(cursor + i * m_referenceSize, m_referenceSize), depth + 1));
            return m_builder.array(std::move(objects));
        }
        case 0xD: {
            uint64_t count = lengthAt(marker, cursor);
            checkSpan(cursor, count, 2 * static_cast<uint64_t>(m_referenceSize));
            std::vector<std::pair<Ref<NSString>, Ref<NSObject>>> entries;
            for (uint64_t i = 0; i < count; ++i) {
                Ref<NSObject> key = readObject(integerAt(cursor + i * m_referenceSize, m_referenceSize), depth + 1);
                auto* stringKey = dyn_cast<NSString>(key.get());
                if (!stringKey)
                    throw ParseError { "dictionary keys must be strings" };
                Ref<NSObject> value = readObject(integerAt(cursor + (count + i) * m_referenceSize, m_referenceSize), depth + 1);
                entries.emplace_back(Ref<NSString>(stringKey), value);
            }
            return m_builder.dictionary(entries);
        }
        default:
            break;
        }
        throw ParseError { "unknown object type" };
    }

    std::string_view m_bytes;
    const Builder& m_builder;
    unsigned m_offsetSize { 0 };
    unsigned m_referenceSize { 0 };
    uint64_t m_objectCount { 0 };
    uint64_t m_offsetTable { 0 };
    std::vector<bool> m_active;
    // Immutable objects are read once and shared, as they were written.
    bool m_shareObjects { false };
    std::vector<Ref<NSObject>> m_read;
    uint64_t m_objectsMade { 0 };
};

struct PropertyListCheck {
    std::unordered_set<const NSObject*> active; // containers being checked
    std::unordered_set<const NSObject*> valid;
};

bool isPropertyList(NSObject* object, int depth, PropertyListCheck& check)
{
    if (!object || depth > kMaximumDepth)
        return false;
    PlistKind kind = plistKind(object);
    if (kind != PlistKind::Array && kind != PlistKind::Dictionary)
        return kind != PlistKind::Other;
    // A container reached again through another path is checked once; one
    // that holds itself is no property list.
    if (check.valid.contains(object))
        return true;
    if (!check.active.insert(object).second)
        return false;
    bool valid = false;
    if (kind == PlistKind::Array) {
        valid = true;
        for (NSObject* element : *cast<NSArray>(object))
            valid = valid && isPropertyList(element, depth + 1, check);
    } else {
        auto* dictionary = cast<NSDictionary>(object);
        valid = true;
        for (NSObject* key : *dictionary)
            valid = valid && plistKind(key) == PlistKind::String && isPropertyList(dictionary->objectForKey(key), depth + 1, check);
    }
    check.active.erase(object);
    if (valid)
        check.valid.insert(object);
    return valid;
}

bool isPropertyList(NSObject* object)
{
    PropertyListCheck check;
    return isPropertyList(object, 0, check);
}

Ref<NSError> plistError(NSInteger code, const std::string& message)
{
    Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
    if (Ref<NSString> text = NSString::stringWithUTF8String(message))
        userInfo->setObject(text, NSDebugDescriptionErrorKey);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, userInfo);
}

}

Ref<NSData> NSPropertyListSerialization::dataWithPropertyList(NSObject* plist, NSPropertyListFormat format, NSPropertyListWriteOptions, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) {
        if (error)
            *error = plistError(NSPropertyListWriteStreamError, "Property list format " + std::to_string(format) + " cannot be written");
        return nullptr;
    }
    if (!isPropertyList(plist)) {
        if (error)
            *error = plistError(NSPropertyListWriteStreamError, std::string("Property list invalid for format: " + std::to_string(format) + " (property lists cannot contain objects of type '") + (plist ? class_getName(object_getClass(plist)) : "nil") + "')");
        return nullptr;
    }
    try {
        std::string text;
        if (format == NSPropertyListBinaryFormat_v1_0) {
            BinaryPropertyListWriter writer;
            text = writer.finish(writer.add(plist));
        } else {
            text = XMLWriter().write(plist);
        }
        return make<NSData>(text.data(), static_cast<NSUInteger>(text.size()));
    } catch (const ParseError& failure) {
        if (error)
            *error = plistError(NSPropertyListWriteStreamError, failure.message);
        return nullptr;
    } catch (const PropertyListWriteError& failure) {
        if (error)
            *error = plistError(NSPropertyListWriteStreamError, failure.message);
        return nullptr;
    }
}

Ref<NSObject> NSPropertyListSerialization::propertyListWithData(NSData* data, NSPropertyListReadOptions options, NSPropertyListFormat* format, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (!data || !data->length()) {
        if (error)
            *error = plistError(NSPropertyListReadCorruptError, "Cannot parse a NULL or zero-length data");
        return nullptr;
    }
    Builder builder(options);
    std::string_view bytes = data->view();
    try {
        if (bytes.substr(0, 8) == "bplist00") {
            Ref<NSObject> result = BinaryReader(bytes, builder).read();
            if (format)
                *format = NSPropertyListBinaryFormat_v1_0;
            return result;
        }
        std::optional<std::string> text = textAsUTF8(bytes);
        if (!text)
            throw ParseError { "the data is not UTF-8 or UTF-16 text" };
        size_t first = text->find_first_not_of(" \t\r\n");
        if (first != std::string::npos && text->compare(first, 5, "<?xml") == 0) {
            Ref<NSObject> result = XMLReader(*text, builder).read();
            if (format)
                *format = NSPropertyListXMLFormat_v1_0;
            return result;
        }
        if (first != std::string::npos && (text->compare(first, 6, "<plist") == 0 || text->compare(first, 9, "<!DOCTYPE") == 0)) {
            Ref<NSObject> result = XMLReader(*text, builder).read();
            if (format)
                *format = NSPropertyListXMLFormat_v1_0;
            return result;
        }
        Ref<NSObject> result = TextReader(stringFromUTF8(*text)->characters(), builder).read();
        if (format)
            *format = NSPropertyListOpenStepFormat;
        return result;
    } catch (const ParseError& failure) {
        if (error)
            *error = plistError(NSPropertyListReadCorruptError, failure.message);
        return nullptr;
    }
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(NSObject* plist, NSPropertyListFormat format)
{
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0)
        return false;
    return isPropertyList(plist);
}
