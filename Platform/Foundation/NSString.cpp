// NSString.cpp
#include <Foundation/NSString.h>

#include <Foundation/NSException.h>

#include <cassert>
#include <cstring>

OBJC_REGISTER_CLASS(NSString, NSObject)

namespace {

// Decodes UTF-8; false on malformed input (overlongs, surrogates, truncation).
bool decodeUTF8(std::string_view utf8, std::u16string& out)
{
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    while (i < utf8.size()) {
        uint32_t c = bytes[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        int extra;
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
            return false;
        if (i + extra >= utf8.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            uint32_t next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
        } else
            out.push_back(static_cast<char16_t>(c));
        i += extra + 1;
    }
    return true;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string encodeUTF8(const std::u16string& characters)
{
    std::string out;
    out.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        uint32_t c = characters[i];
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < characters.size() && characters[i + 1] >= 0xdc00 && characters[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (characters[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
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

}

NSString::~NSString()
{
    delete m_utf8.load(std::memory_order_relaxed);
}

Ref<NSString> NSString::string()
{
    return make<NSString>();
}

Ref<NSString> NSString::stringWithUTF8String(const char* utf8)
{
    if (!utf8)
        return nullptr;
    return stringWithUTF8String(std::string_view(utf8));
}

Ref<NSString> NSString::stringWithUTF8String(std::string_view utf8)
{
    std::u16string characters;
    if (!decodeUTF8(utf8, characters))
        return nullptr;
    return make<NSString>(std::move(characters));
}

Ref<NSString> NSString::stringWithCharacters(const unichar* characters, NSUInteger length)
{
    return make<NSString>(std::u16string(characters, length));
}

Ref<NSString> NSString::stringWithString(NSString* string)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "-[NSString initWithString:]: nil argument");
    return make<NSString>(string->m_characters);
}

NSString* NSString::constantString(const char* utf8)
{
    Ref<NSString> string = stringWithUTF8String(utf8);
    assert(string && "constant strings are UTF-8");
    return string.leakRef();
}

unichar NSString::characterAtIndex(NSUInteger index) const
{
    if (index >= m_characters.size())
        NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: Range or index out of bounds");
    return m_characters[index];
}

const char* NSString::UTF8String() const
{
    if (std::string* cached = m_utf8.load(std::memory_order_acquire))
        return cached->c_str();
    auto* encoded = new std::string(encodeUTF8(m_characters));
    std::string* expected = nullptr;
    if (m_utf8.compare_exchange_strong(expected, encoded, std::memory_order_acq_rel))
        return encoded->c_str();
    delete encoded;
    return expected->c_str();
}

void NSString::invalidateUTF8() const
{
    delete m_utf8.exchange(nullptr, std::memory_order_acq_rel);
}

bool NSString::isEqualToString(const NSString* other) const
{
    return other && (other == this || other->m_characters == m_characters);
}

bool NSString::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* string = dyn_cast<NSString>(other);
    return string && isEqualToString(string);
}

NSUInteger NSString::hash() const
{
    // FNV-1a over the UTF-16 units.
    uint32_t hash = 2166136261u;
    for (char16_t c : m_characters) {
        hash = (hash ^ (c & 0xff)) * 16777619u;
        hash = (hash ^ (c >> 8)) * 16777619u;
    }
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
    return make<NSString>(m_characters);
}

Ref<NSString> NSString::copy() const
{
    return Ref<NSString>(static_cast<NSString*>(copyWithZone().leakRef()), adoptTag);
}
