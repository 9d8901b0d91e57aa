// HVTorvaneBytes.cpp: buffer chains and strings across the boundary.
#include <HVTorvaneBridge/HVTorvaneBytes.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <mossbank/io/IOBuf.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>
#include <vector>

// An escaped byte b is the lone surrogate kEscapeBase + b (b >= 0x80: ASCII
// is always well-formed).
static constexpr char16_t kEscapeBase = 0xdc00;
static constexpr char16_t kFirstEscape = 0xdc80;
static constexpr char16_t kLastEscape = 0xdcff;

Ref<NSData> HVDataFromIOBuf(const mossbank::IOBuf* chain)
{
    if (!chain)
        return NSData::data();
    std::vector<uint8_t> bytes;
    bytes.reserve(chain->chainDataLength());
    const mossbank::IOBuf* element = chain;
    do {
        bytes.insert(bytes.end(), element->data(), element->tail());
        element = element->next();
    } while (element != chain);
    return make<NSData>(std::move(bytes));
}

std::unique_ptr<mossbank::IOBuf> HVIOBufFromData(const NSData* data)
{
    NSUInteger length = data ? data->length() : 0;
    std::unique_ptr<mossbank::IOBuf> buffer = mossbank::IOBuf::create(length);
    if (length) {
        std::memcpy(buffer->writableTail(), data->bytes(), length);
        buffer->append(length);
    }
    return buffer;
}

Ref<NSString> HVStringFromStdString(std::string_view bytes)
{
    const auto* units = reinterpret_cast<const uint8_t*>(bytes.data());
    // ICU's macros take any index type: size_t keeps strings beyond 2 GiB whole.
    size_t length = bytes.size();
    std::u16string characters;
    characters.reserve(length);
    size_t index = 0;
    while (index < length) {
        size_t start = index;
        UChar32 codePoint;
        U8_NEXT(units, index, length, codePoint);
        if (codePoint >= 0) {
            if (U_IS_BMP(codePoint)) {
                characters.push_back(static_cast<char16_t>(codePoint));
            } else {
                characters.push_back(U16_LEAD(codePoint));
                characters.push_back(U16_TRAIL(codePoint));
            }
            continue;
        }
        // The ill-formed bytes U8_NEXT stepped over, one escape each.
        for (size_t i = start; i < index; ++i)
            characters.push_back(static_cast<char16_t>(kEscapeBase + units[i]));
    }
    return make<NSString>(std::move(characters));
}

std::string HVStdStringFromString(const NSString* string)
{
    if (!string)
        return {};
    const std::u16string& characters = string->characters();
    const char16_t* units = characters.data();
    size_t length = characters.size();
    std::string bytes;
    bytes.reserve(length);
    size_t index = 0;
    while (index < length) {
        UChar32 codePoint;
        U16_NEXT(units, index, length, codePoint);
        if (codePoint >= kFirstEscape && codePoint <= kLastEscape) {
            bytes.push_back(static_cast<char>(codePoint - kEscapeBase));
            continue;
        }
        if (U_IS_SURROGATE(codePoint))
            codePoint = 0xfffd;
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, codePoint);
        bytes.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(size));
    }
    return bytes;
}
