// NSUUID.cpp
#include <Foundation/NSUUID.h>

#include <Foundation/NSException.h>

#include <cstring>
#include <sys/random.h>

OBJC_REGISTER_CLASS(NSUUID)

NSUUID::NSUUID()
{
    size_t filled = 0;
    while (filled < m_bytes.size()) {
        ssize_t got = getrandom(m_bytes.data() + filled, m_bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    m_bytes[6] = (m_bytes[6] & 0x0f) | 0x40; // version 4
    m_bytes[8] = (m_bytes[8] & 0x3f) | 0x80; // RFC 4122 variant
}

NSUUID::NSUUID(const uuid_t bytes)
{
    std::memcpy(m_bytes.data(), bytes, m_bytes.size());
}

Ref<NSUUID> NSUUID::UUID()
{
    return make<NSUUID>();
}

Ref<NSUUID> NSUUID::createWithUUIDString(const NSString* string)
{
    if (!string)
        return nullptr;
    const std::u16string& text = string->characters();
    if (text.size() != 36)
        return nullptr;
    uuid_t bytes;
    size_t byteIndex = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != u'-')
                return nullptr;
            ++i;
            continue;
        }
        auto nibble = [](char16_t c) -> int {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            return -1;
        };
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return nullptr;
        bytes[byteIndex++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return make<NSUUID>(bytes);
}

Ref<NSString> NSUUID::UUIDString() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[m_bytes[i] >> 4]);
        text.push_back(digits[m_bytes[i] & 0xf]);
    }
    return NSString::stringWithUTF8String(text);
}

void NSUUID::getUUIDBytes(uuid_t bytes) const
{
    std::memcpy(bytes, m_bytes.data(), m_bytes.size());
}

bool NSUUID::isEqual(const NSObject* other) const
{
    auto* uuid = dyn_cast<NSUUID>(other);
    return uuid && uuid->m_bytes == m_bytes;
}

NSUInteger NSUUID::hash() const
{
    uint32_t hash = 2166136261u;
    for (uint8_t byte : m_bytes)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

Ref<NSString> NSUUID::description() const
{
    return NSString::stringWithFormat("<NSUUID %p> %@", this, UUIDString());
}

// MARK: - NSCoding

void NSUUID::encodeWithCoder(NSCoder* coder) const
{
    uuid_t bytes;
    getUUIDBytes(bytes);
    coder->encodeBytes(bytes, sizeof bytes, NSSTR("NS.uuidbytes"));
}

static Ref<NSObject> UUIDWithCoder(NSCoder* coder)
{
    NSUInteger length = 0;
    const uint8_t* bytes = coder->decodeBytesForKey(NSSTR("NS.uuidbytes"), &length);
    if (length != sizeof(uuid_t))
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSUUID initWithCoder:]: %u bytes instead of 16", length);
    return NSUUID::createWithUUIDBytes(bytes);
}
OBJC_REGISTER_CODING_WITH(NSUUID, &UUIDWithCoder)
