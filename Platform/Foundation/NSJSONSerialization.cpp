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

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

class JSONReader {
public:
    JSONReader(std::string_view text, NSJSONReadingOptions options)
        : m_text(text)
        , m_options(options)
    {
    }

    Ref<NSObject> read()
    {
        // An optional UTF-8 byte order mark.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
        skipWhitespace();
        if (atEnd())
            return fail("No value.");
        char first = m_text[m_position];
        if (first != '{' && first != '[' && !(m_options & NSJSONReadingAllowFragments))
            return fail("JSON text did not start with array or object and option to allow fragments not set.");
        Ref<NSObject> value = readValue(0);
        if (!value)
            return nullptr;
        skipWhitespace();
        if (!atEnd())
            return fail("Garbage at end.");
        return value;
    }

    const std::string& errorMessage() const { return m_error; }

private:
    bool atEnd() const { return m_position >= m_text.size(); }

    std::nullptr_t fail(const char* message)
    {
        if (m_error.empty())
            m_error = message;
        return nullptr;
    }

    std::nullptr_t failAt(const char* message, size_t position)
    {
        if (m_error.empty()) {
            char text[160];
            std::snprintf(text, sizeof text, "%s around character %zu.", message, position);
            m_error = text;
        }
        return nullptr;
    }

    void skipWhitespace()
    {
        while (m_position < m_text.size()) {
            char c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    bool consumeLiteral(std::string_view literal)
    {
        if (m_text.substr(m_position, literal.size()) != literal)
            return false;
        m_position += literal.size();
        return true;
    }

    Ref<NSObject> readValue(NSUInteger depth)
    {
        skipWhitespace();
        if (atEnd())
            return fail("Unexpected end of file during JSON parse.");
        size_t start = m_position;
        switch (m_text[m_position]) {
        case '{':
            return readObject(depth + 1);
        case '[':
            return readArray(depth + 1);
        case '"': {
            Ref<NSString> string = readString();
            return string;
        }
        case 't':
            if (consumeLiteral("true"))
                return NSNumber::numberWithBool(true);
            break;
        case 'f':
            if (consumeLiteral("false"))
                return NSNumber::numberWithBool(false);
            break;
        case 'n':
            if (consumeLiteral("null"))
                return Ref<NSObject>(NSNull::null());
            break;
        default:
            if (m_text[m_position] == '-' || (m_text[m_position] >= '0' && m_text[m_position] <= '9'))
                return readNumber();
            break;
        }
        return failAt("Invalid value", start);
    }

    Ref<NSObject> readArray(NSUInteger depth)
    {
        size_t start = m_position++;
        if (depth > NSJSONSerialization::kMaximumDepth)
            return failAt("Too many nested arrays or dictionaries", start);
        std::vector<Ref<NSObject>> elements;
        skipWhitespace();
        if (!atEnd() && m_text[m_position] == ']') {
            ++m_position;
            return makeArray(std::move(elements));
        }
        while (true) {
            Ref<NSObject> element = readValue(depth);
            if (!element)
                return nullptr;
            elements.push_back(std::move(element));
            skipWhitespace();
            if (atEnd())
                return failAt("Badly formed array", start);
            char c = m_text[m_position++];
            if (c == ']')
                return makeArray(std::move(elements));
            if (c != ',')
                return failAt("Badly formed array", m_position - 1);
        }
    }

    Ref<NSObject> readObject(NSUInteger depth)
    {
        size_t start = m_position++;
        if (depth > NSJSONSerialization::kMaximumDepth)
            return failAt("Too many nested arrays or dictionaries", start);
        std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries;
        skipWhitespace();
        if (!atEnd() && m_text[m_position] == '}') {
            ++m_position;
            return makeDictionary(std::move(entries));
        }
        while (true) {
            skipWhitespace();
            if (atEnd() || m_text[m_position] != '"')
                return failAt("No string key for value in object", m_position);
            Ref<NSString> key = readString();
            if (!key)
                return nullptr;
            skipWhitespace();
            if (atEnd() || m_text[m_position] != ':')
                return failAt("No value for key in object", m_position);
            ++m_position;
            Ref<NSObject> value = readValue(depth);
            if (!value)
                return nullptr;
            entries.emplace_back(std::move(key), std::move(value));
            skipWhitespace();
            if (atEnd())
                return failAt("Badly formed object", start);
            char c = m_text[m_position++];
            if (c == '}')
                return makeDictionary(std::move(entries));
            if (c != ',')
                return failAt("Badly formed object", m_position - 1);
        }
    }

    Ref<NSObject> makeArray(std::vector<Ref<NSObject>> elements) const
    {
        if (m_options & NSJSONReadingMutableContainers)
            return make<NSMutableArray>(std::move(elements));
        return make<NSArray>(std::move(elements));
    }

    Ref<NSObject> makeDictionary(std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries) const
    {
        if (m_options & NSJSONReadingMutableContainers)
            return make<NSMutableDictionary>(std::move(entries));
        return make<NSDictionary>(std::move(entries));
    }

    // Four hex digits at `at`, or nothing.
    std::optional<char16_t> hexUnit(size_t at) const
    {
        if (at + 4 > m_text.size())
            return std::nullopt;
        unsigned value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            char c = m_text[i];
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

    // Decodes one UTF-8 sequence at m_position; false for invalid UTF-8
    // (overlong forms, surrogates, values past U+10FFFF, cut sequences).
    bool appendUTF8Sequence(std::u16string& out)
    {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(m_text[i]); };
        unsigned char lead = byte(m_position);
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
        if (m_position + length > m_text.size())
            return false;
        for (size_t i = 1; i < length; ++i) {
            unsigned char next = byte(m_position + i);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else
            out += static_cast<char16_t>(codePoint);
        m_position += length;
        return true;
    }

    Ref<NSString> readString()
    {
        size_t start = m_position++;
        std::u16string characters;
        while (true) {
            if (atEnd())
                return failAt("Unterminated string", start);
            unsigned char c = static_cast<unsigned char>(m_text[m_position]);
            if (c == '"') {
                ++m_position;
                break;
            }
            if (c < 0x20)
                return failAt("Unescaped control character", m_position);
            if (c < 0x80 && c != '\\') {
                // A run of plain ASCII is widened in one step.
                size_t runEnd = m_position + 1;
                while (runEnd < m_text.size()) {
                    unsigned char next = static_cast<unsigned char>(m_text[runEnd]);
                    if (next < 0x20 || next >= 0x80 || next == '"' || next == '\\')
                        break;
                    ++runEnd;
                }
                size_t old = characters.size();
                characters.resize(old + (runEnd - m_position));
                for (size_t i = m_position; i < runEnd; ++i)
                    characters[old + (i - m_position)] = static_cast<char16_t>(static_cast<unsigned char>(m_text[i]));
                m_position = runEnd;
                continue;
            }
            if (c >= 0x80) {
                if (!appendUTF8Sequence(characters))
                    return failAt("Unable to convert data to string", m_position);
                continue;
            }
            if (!readEscape(characters))
                return nullptr;
        }
        if (m_options & NSJSONReadingMutableLeaves)
            return make<NSMutableString>(std::move(characters));
        return make<NSString>(std::move(characters));
    }

    bool readEscape(std::u16string& out)
    {
        size_t start = m_position++;
        if (atEnd()) {
            failAt("Unterminated string", start);
            return false;
        }
        char c = m_text[m_position++];
        switch (c) {
        case '"':
            out += u'"';
            return true;
        case '\\':
            out += u'\\';
            return true;
        case '/':
            out += u'/';
            return true;
        case 'b':
            out += u'\b';
            return true;
        case 'f':
            out += u'\f';
            return true;
        case 'n':
            out += u'\n';
            return true;
        case 'r':
            out += u'\r';
            return true;
        case 't':
            out += u'\t';
            return true;
        case 'u':
            break;
        default:
            failAt("Invalid escape sequence", start);
            return false;
        }
        std::optional<char16_t> unit = hexUnit(m_position);
        if (!unit) {
            failAt("Invalid unicode escape sequence", start);
            return false;
        }
        m_position += 4;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            failAt("Unable to convert hex escape sequence (no high character) to UTF8-encoded character", start);
            return false;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            std::optional<char16_t> low;
            if (m_text.substr(m_position, 2) == "\\u")
                low = hexUnit(m_position + 2);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                failAt("Unable to convert hex escape sequence (no low character) to UTF8-encoded character", start);
                return false;
            }
            m_position += 6;
            out += *unit;
            out += *low;
            return true;
        }
        out += *unit;
        return true;
    }

    Ref<NSObject> readNumber()
    {
        size_t start = m_position;
        bool negative = m_text[m_position] == '-';
        if (negative)
            ++m_position;
        auto isDigit = [&](size_t i) { return i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9'; };
        if (!isDigit(m_position))
            return failAt("Invalid value", start);
        if (m_text[m_position] == '0' && isDigit(m_position + 1))
            return failAt("Number with leading zero", start);
        while (isDigit(m_position))
            ++m_position;
        bool isInteger = true;
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            isInteger = false;
            ++m_position;
            if (!isDigit(m_position))
                return failAt("Invalid number", start);
            while (isDigit(m_position))
                ++m_position;
        }
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            isInteger = false;
            ++m_position;
            if (m_position < m_text.size() && (m_text[m_position] == '+' || m_text[m_position] == '-'))
                ++m_position;
            if (!isDigit(m_position))
                return failAt("Invalid number", start);
            while (isDigit(m_position))
                ++m_position;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_position;
        if (isInteger) {
            long long integer = 0;
            auto [end, status] = std::from_chars(first, last, integer);
            if (status == std::errc() && end == last)
                return NSNumber::numberWithLongLong(integer);
            unsigned long long unsignedInteger = 0;
            auto [unsignedEnd, unsignedStatus] = std::from_chars(first, last, unsignedInteger);
            if (!negative && unsignedStatus == std::errc() && unsignedEnd == last)
                return NSNumber::numberWithUnsignedLongLong(unsignedInteger);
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
        return NSNumber::numberWithDouble(real);
    }

    std::string_view m_text;
    size_t m_position { 0 };
    NSJSONReadingOptions m_options;
    std::string m_error;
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
