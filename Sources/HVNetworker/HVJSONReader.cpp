// HVJSONReader.cpp: the lenient reading as a clean-up of the bytes before
// the platform's reader: ill-formed UTF-8 replaced, the text cut after the
// first complete value.
#include <HVNetworker/HVJSONReader.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>

#include <string>
#include <string_view>

namespace {

// The bytes with every ill-formed UTF-8 sequence (by the maximal subpart
// rule) replaced by EF BF BD.
std::string withValidUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    auto replacement = [&] { out += "\xEF\xBF\xBD"; };
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0)
                low = 0xA0;
            else if (byte == 0xED)
                high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0)
                low = 0x90;
            else if (byte == 0xF4)
                high = 0x8F;
        }
        if (!length) {
            replacement();
            ++i;
            continue;
        }
        size_t taken = 1;
        bool valid = true;
        for (; taken < length; ++taken) {
            if (i + taken >= bytes.size()) {
                valid = false;
                break;
            }
            auto next = static_cast<unsigned char>(bytes[i + taken]);
            unsigned char lowBound = taken == 1 ? low : 0x80;
            unsigned char highBound = taken == 1 ? high : 0xBF;
            if (next < lowBound || next > highBound) {
                valid = false;
                break;
            }
        }
        if (valid)
            out.append(bytes.substr(i, length));
        else
            replacement();
        i += taken;
    }
    return out;
}

// The length of the text up to the end of its first complete object or
// array; the whole text when none ends (the reader then says what is
// wrong).
size_t endOfFirstValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i + 3 <= text.size() && text.substr(i, 3) == "\xEF\xBB\xBF")
        i += 3;
    if (i >= text.size() || (text[i] != '{' && text[i] != '['))
        return text.size();
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return text.size();
}

}

Ref<NSObject> HVJSONReadStrict(NSData* data, Ref<NSError>* error)
{
    if (!data) {
        if (error)
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, 3840, nullptr);
        return nullptr;
    }
    return NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingOptions(0), error);
}

Ref<NSObject> HVJSONReadLenient(NSData* data, Ref<NSError>* error)
{
    if (!data)
        return HVJSONReadStrict(data, error);
    std::string text = withValidUTF8(data->view());
    text.resize(endOfFirstValue(text));
    return NSJSONSerialization::JSONObjectWithData(NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size())), NSJSONReadingOptions(0), error);
}
