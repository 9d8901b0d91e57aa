// NSStringFormat.cpp: the printf-style format engine behind
// NSString::stringWithFormat, with the platform's directive widths.
#include <Foundation/NSString.h>

#include "StringInternal.h"

#include <Foundation/NSException.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

// MARK: - NSFormatArgument

// An argument of the wrong kind for its directive is read as the platform's
// varargs would read it: the same bits under the directive's type.
int64_t NSFormatArgument::signedValue() const
{
    switch (m_kind) {
    case Kind::SignedInteger:
        return m_signed;
    case Kind::UnsignedInteger:
        return static_cast<int64_t>(m_unsigned);
    case Kind::Double:
        return std::bit_cast<int64_t>(m_double);
    case Kind::CString:
    case Kind::UTF16String:
    case Kind::Object:
    case Kind::Pointer:
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer()));
    }
    return 0;
}

uint64_t NSFormatArgument::unsignedValue() const
{
    return static_cast<uint64_t>(signedValue());
}

double NSFormatArgument::doubleValue() const
{
    if (m_kind == Kind::Double)
        return m_double;
    return std::bit_cast<double>(signedValue());
}

const void* NSFormatArgument::pointer() const
{
    switch (m_kind) {
    case Kind::SignedInteger:
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(m_signed));
    case Kind::UnsignedInteger:
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(m_unsigned));
    case Kind::Double:
        return reinterpret_cast<const void*>(std::bit_cast<uintptr_t>(m_double));
    case Kind::CString:
        return m_cString;
    case Kind::UTF16String:
        return m_utf16String;
    case Kind::Object:
        return m_object;
    case Kind::Pointer:
        return m_pointer;
    }
    return nullptr;
}

// MARK: - The format engine

namespace {

// Widths and precisions beyond this are clamped so that a hostile format
// cannot ask for gigabytes of padding.
constexpr int kMaximumWidth = 100000;

enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, PointerDifference, IntMax };

struct Directive {
    bool leftJustify { false };
    bool plusSign { false };
    bool space { false };
    bool alternate { false };
    bool zeroPad { false };
    int width { -1 };
    int precision { -1 };
    Length length { Length::None };
    char16_t conversion { 0 };
};

class Formatter {
public:
    Formatter(std::u16string_view format, std::span<const NSFormatArgument> arguments)
        : m_format(format)
        , m_arguments(arguments)
    {
    }

    std::u16string run();

private:
    bool parseNumber(size_t& i, int& value) const;
    const NSFormatArgument* argument(int position);
    void convert(const Directive&, const NSFormatArgument&);
    void appendPrintf(const Directive&, const char* lengthModifier, char conversion, auto value);
    void appendPadded(const Directive&, std::u16string_view text);
    void appendText(const Directive&, std::u16string text);

    std::u16string_view m_format;
    std::span<const NSFormatArgument> m_arguments;
    size_t m_nextArgument { 0 };
    std::u16string m_out;
};

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Reads decimal digits at i (saturating); false when there are none.
bool Formatter::parseNumber(size_t& i, int& value) const
{
    if (i >= m_format.size() || !isDigit(m_format[i]))
        return false;
    long long result = 0;
    while (i < m_format.size() && isDigit(m_format[i])) {
        result = std::min<long long>(result * 10 + (m_format[i] - '0'), kMaximumWidth);
        ++i;
    }
    value = static_cast<int>(result);
    return true;
}

// The argument at a 1-based position, or the next one for position 0; null
// when the list has no such argument.
const NSFormatArgument* Formatter::argument(int position)
{
    if (position > 0)
        return static_cast<size_t>(position) <= m_arguments.size() ? &m_arguments[position - 1] : nullptr;
    if (m_nextArgument >= m_arguments.size())
        return nullptr;
    return &m_arguments[m_nextArgument++];
}

std::u16string Formatter::run()
{
    m_out.reserve(m_format.size() + 16);
    size_t i = 0;
    while (i < m_format.size()) {
        size_t percent = m_format.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            m_out.append(m_format.substr(i));
            break;
        }
        m_out.append(m_format.substr(i, percent - i));
        size_t start = percent;
        i = percent + 1;
        Directive directive;

        // %n$: an explicit argument position.
        int position = 0;
        {
            size_t j = i;
            int number;
            if (parseNumber(j, number) && j < m_format.size() && m_format[j] == '$') {
                position = number;
                i = j + 1;
            }
        }
        for (; i < m_format.size(); ++i) {
            char16_t c = m_format[i];
            if (c == '-')
                directive.leftJustify = true;
            else if (c == '+')
                directive.plusSign = true;
            else if (c == ' ')
                directive.space = true;
            else if (c == '#')
                directive.alternate = true;
            else if (c == '0')
                directive.zeroPad = true;
            else if (c != '\'')
                break;
        }
        bool missingArgument = false;
        auto starValue = [&](int& value) {
            ++i;
            int starPosition = 0;
            size_t j = i;
            int number;
            if (parseNumber(j, number) && j < m_format.size() && m_format[j] == '$') {
                starPosition = number;
                i = j + 1;
            }
            const NSFormatArgument* argument = this->argument(starPosition);
            if (!argument) {
                missingArgument = true;
                return;
            }
            int64_t read = static_cast<int32_t>(argument->signedValue());
            value = static_cast<int>(std::clamp<int64_t>(read, -kMaximumWidth, kMaximumWidth));
        };
        if (i < m_format.size() && m_format[i] == '*') {
            starValue(directive.width);
            if (directive.width < 0) {
                directive.leftJustify = true;
                directive.width = -directive.width;
            }
        } else
            parseNumber(i, directive.width);
        if (i < m_format.size() && m_format[i] == '.') {
            ++i;
            if (i < m_format.size() && m_format[i] == '*') {
                starValue(directive.precision);
                if (directive.precision < 0)
                    directive.precision = -1;
            } else if (!parseNumber(i, directive.precision))
                directive.precision = 0;
        }
        if (i < m_format.size()) {
            switch (m_format[i]) {
            case 'h':
                ++i;
                directive.length = Length::Short;
                if (i < m_format.size() && m_format[i] == 'h') {
                    ++i;
                    directive.length = Length::Char;
                }
                break;
            case 'l':
                ++i;
                directive.length = Length::Long;
                if (i < m_format.size() && m_format[i] == 'l') {
                    ++i;
                    directive.length = Length::LongLong;
                }
                break;
            case 'q':
                ++i;
                directive.length = Length::LongLong;
                break;
            case 'L':
                ++i;
                directive.length = Length::LongDouble;
                break;
            case 'z':
                ++i;
                directive.length = Length::Size;
                break;
            case 't':
                ++i;
                directive.length = Length::PointerDifference;
                break;
            case 'j':
                ++i;
                directive.length = Length::IntMax;
                break;
            default:
                break;
            }
        }
        if (i >= m_format.size())
            break; // an unfinished directive at the end prints nothing
        directive.conversion = m_format[i++];
        if (directive.conversion == '%') {
            m_out.push_back(u'%');
            continue;
        }
        static constexpr std::u16string_view kConversions = u"diouxXDOUcCsS@pfFeEgGaAn";
        if (kConversions.find(directive.conversion) == std::u16string_view::npos) {
            // Not a directive: the text stands as written.
            m_out.append(m_format.substr(start, i - start));
            continue;
        }
        const NSFormatArgument* value = argument(position);
        if (!value || missingArgument)
            continue; // no argument left: the directive gives the empty text
        convert(directive, *value);
    }
    return std::move(m_out);
}

void Formatter::appendPrintf(const Directive& directive, const char* lengthModifier, char conversion, auto value)
{
    char printfFormat[48];
    char* p = printfFormat;
    *p++ = '%';
    if (directive.leftJustify)
        *p++ = '-';
    if (directive.plusSign)
        *p++ = '+';
    if (directive.space)
        *p++ = ' ';
    if (directive.alternate)
        *p++ = '#';
    if (directive.zeroPad)
        *p++ = '0';
    p += std::snprintf(p, printfFormat + sizeof printfFormat - p, "%s%s%s", directive.width >= 0 ? std::to_string(directive.width).c_str() : "",
        directive.precision >= 0 ? "." : "", directive.precision >= 0 ? std::to_string(directive.precision).c_str() : "");
    p += std::snprintf(p, printfFormat + sizeof printfFormat - p, "%s%c", lengthModifier, conversion);

    char buffer[512];
    int size = std::snprintf(buffer, sizeof buffer, printfFormat, value);
    if (size < 0)
        return;
    if (static_cast<size_t>(size) < sizeof buffer) {
        Strings::appendASCII(m_out, std::string_view(buffer, size));
        return;
    }
    std::string large(size + 1, '\0');
    std::snprintf(large.data(), large.size(), printfFormat, value);
    Strings::appendASCII(m_out, std::string_view(large.data(), size));
}

void Formatter::appendPadded(const Directive& directive, std::u16string_view text)
{
    size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    size_t padding = width > text.size() ? width - text.size() : 0;
    if (!directive.leftJustify)
        m_out.append(padding, u' ');
    m_out.append(text);
    if (directive.leftJustify)
        m_out.append(padding, u' ');
}

// Text of %@ %S %C: precision counts UTF-16 units, width pads with spaces.
void Formatter::appendText(const Directive& directive, std::u16string text)
{
    if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision))
        text.resize(directive.precision);
    appendPadded(directive, text);
}

std::u16string describe(const NSObject* object)
{
    if (!object)
        return u"(null)";
    Ref<NSString> description = object->description();
    return description ? description->characters() : u"(null)";
}

std::u16string utf16Text(const char16_t* string, int precision)
{
    std::u16string text;
    for (size_t i = 0; string[i] && (precision < 0 || i < static_cast<size_t>(precision)); ++i)
        text.push_back(string[i]);
    return text;
}

void Formatter::convert(const Directive& directive, const NSFormatArgument& argument)
{
    using Kind = NSFormatArgument::Kind;
    Length length = directive.length;
    char16_t conversion = directive.conversion;
    // The capitals are the old forms of %ld %lu %lo.
    if (conversion == 'D' || conversion == 'U' || conversion == 'O') {
        conversion = conversion == 'D' ? 'd' : conversion == 'U' ? 'u' : 'o';
        if (length == Length::None)
            length = Length::Long;
    }

    switch (conversion) {
    case 'd':
    case 'i': {
        int64_t value = argument.signedValue();
        switch (length) {
        case Length::Char:
            value = static_cast<int8_t>(value);
            break;
        case Length::Short:
            value = static_cast<int16_t>(value);
            break;
        case Length::LongLong:
        case Length::IntMax:
            break;
        default: // int, long, size_t and ptrdiff_t are 32 bits on the platform
            value = static_cast<int32_t>(value);
            break;
        }
        appendPrintf(directive, "ll", 'd', static_cast<long long>(value));
        return;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        uint64_t value = argument.unsignedValue();
        switch (length) {
        case Length::Char:
            value = static_cast<uint8_t>(value);
            break;
        case Length::Short:
            value = static_cast<uint16_t>(value);
            break;
        case Length::LongLong:
        case Length::IntMax:
            break;
        default:
            value = static_cast<uint32_t>(value);
            break;
        }
        appendPrintf(directive, "ll", static_cast<char>(conversion), static_cast<unsigned long long>(value));
        return;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        appendPrintf(directive, "", static_cast<char>(conversion), argument.doubleValue());
        return;
    case 'c': {
        if (length == Length::Long) {
            std::u16string text;
            Strings::appendCodePoint(text, static_cast<char32_t>(static_cast<uint32_t>(argument.unsignedValue())));
            appendText(directive, std::move(text));
            return;
        }
        // An int holding one byte of the 8-bit encoding (Latin-1 here).
        appendText(directive, std::u16string(1, static_cast<char16_t>(static_cast<uint8_t>(argument.unsignedValue()))));
        return;
    }
    case 'C':
        appendText(directive, std::u16string(1, static_cast<char16_t>(argument.unsignedValue())));
        return;
    case 's':
    case 'S':
    case '@': {
        switch (argument.kind()) {
        case Kind::Object:
            appendText(directive, describe(argument.object()));
            return;
        case Kind::CString: {
            const char* string = argument.cString();
            if (!string) {
                appendText(directive, u"(null)");
                return;
            }
            // %s precision counts bytes, as printf reads them.
            std::string_view bytes(string);
            if (conversion == 's' && directive.precision >= 0 && bytes.size() > static_cast<size_t>(directive.precision))
                bytes = bytes.substr(0, directive.precision);
            Directive whole = directive;
            if (conversion == 's')
                whole.precision = -1;
            appendText(whole, Strings::decodeUTF8Lenient(bytes));
            return;
        }
        case Kind::UTF16String: {
            const char16_t* string = argument.utf16String();
            appendText(directive, string ? utf16Text(string, -1) : u"(null)");
            return;
        }
        case Kind::Pointer:
        case Kind::SignedInteger:
        case Kind::UnsignedInteger:
        case Kind::Double:
            // A scalar where a string or object was expected: the platform
            // would dereference its bits. Null reads as "(null)"; anything
            // else cannot be followed safely and prints nothing.
            if (!argument.pointer())
                appendText(directive, u"(null)");
            return;
        }
        return;
    }
    case 'p': {
        char buffer[32];
        int size = std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(argument.pointer())));
        std::u16string text;
        Strings::appendASCII(text, std::string_view(buffer, size));
        appendPadded(directive, text);
        return;
    }
    case 'n':
        return; // writing through an argument is never done
    }
}

}

Ref<NSString> NSString::stringWithFormatArguments(NSString* format, std::span<const NSFormatArgument> arguments)
{
    if (!format)
        NSException::raise(NSInvalidArgumentException, "*** -[NSString initWithFormat:locale:arguments:]: nil argument");
    return make<NSString>(Formatter(format->characters(), arguments).run());
}

Ref<NSString> NSString::stringWithFormatArguments(const char* format, std::span<const NSFormatArgument> arguments)
{
    if (!format)
        NSException::raise(NSInvalidArgumentException, "*** -[NSString initWithFormat:locale:arguments:]: nil argument");
    std::u16string characters = Strings::decodeUTF8Lenient(format);
    return make<NSString>(Formatter(characters, arguments).run());
}
