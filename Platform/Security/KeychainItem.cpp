// KeychainItem.cpp: items and their binary form.
//
// Layout: a 32-bit item count, then per item a 32-bit field count and fields
// of an 8-bit tag, a 32-bit length and the bytes; numbers are little-endian.
#include "KeychainItem.h"

#include <openssl/crypto.h>

using keychain::Bytes;

namespace {

enum FieldTag : uint8_t {
    ClassTag = 1,
    ServiceTag = 2,
    AccountTag = 3,
    GenericTag = 4,
    AccessibleTag = 5,
    DataTag = 6,
};

class Writer {
public:
    void writeNumber(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void writeField(FieldTag tag, const void* bytes, size_t length)
    {
        m_bytes.push_back(tag);
        writeNumber(static_cast<uint32_t>(length));
        auto* begin = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), begin, begin + length);
    }
    void writeField(FieldTag tag, const std::string& text) { writeField(tag, text.data(), text.size()); }
    void writeField(FieldTag tag, const Bytes& bytes) { writeField(tag, bytes.data(), bytes.size()); }

    Bytes take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

class Reader {
public:
    explicit Reader(const Bytes& bytes) : m_bytes(bytes) { }

    bool readNumber(uint32_t& value)
    {
        if (m_bytes.size() - m_position < 4)
            return false;
        value = 0;
        for (int index = 0; index < 4; ++index)
            value |= static_cast<uint32_t>(m_bytes[m_position + index]) << (8 * index);
        m_position += 4;
        return true;
    }
    bool readByte(uint8_t& value)
    {
        if (m_position == m_bytes.size())
            return false;
        value = m_bytes[m_position++];
        return true;
    }
    bool readBytes(uint32_t length, const uint8_t*& start)
    {
        if (m_bytes.size() - m_position < length)
            return false;
        start = m_bytes.data() + m_position;
        m_position += length;
        return true;
    }
    bool atEnd() const { return m_position == m_bytes.size(); }
    size_t remaining() const { return m_bytes.size() - m_position; }

private:
    const Bytes& m_bytes;
    size_t m_position { 0 };
};

}

namespace keychain {

void wipe(Bytes& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void wipe(std::string& text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

KeychainItem::~KeychainItem()
{
    wipe(data);
    if (generic)
        wipe(*generic);
}

bool KeychainItem::hasSamePrimaryKey(const KeychainItem& other) const
{
    return itemClass == other.itemClass && accessGroup == other.accessGroup && service == other.service && account == other.account;
}

Bytes encodeItems(const std::vector<KeychainItem>& items)
{
    Writer writer;
    writer.writeNumber(static_cast<uint32_t>(items.size()));
    for (const KeychainItem& item : items) {
        writer.writeNumber(item.generic ? 6 : 5);
        writer.writeField(ClassTag, item.itemClass);
        writer.writeField(ServiceTag, item.service);
        writer.writeField(AccountTag, item.account);
        if (item.generic)
            writer.writeField(GenericTag, *item.generic);
        writer.writeField(AccessibleTag, item.accessible);
        writer.writeField(DataTag, item.data);
    }
    return writer.take();
}

std::optional<std::vector<KeychainItem>> decodeItems(const Bytes& bytes, const std::string& accessGroup)
{
    Reader reader(bytes);
    uint32_t count = 0;
    if (!reader.readNumber(count))
        return std::nullopt;
    // Every item takes at least a field count, so a larger count is damage,
    // not a reason to reserve memory.
    if (count > reader.remaining() / 4)
        return std::nullopt;
    std::vector<KeychainItem> items;
    items.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        KeychainItem item;
        item.accessGroup = accessGroup;
        uint32_t fieldCount = 0;
        if (!reader.readNumber(fieldCount))
            return std::nullopt;
        bool hasClass = false;
        for (uint32_t field = 0; field < fieldCount; ++field) {
            uint8_t tag = 0;
            uint32_t length = 0;
            const uint8_t* start = nullptr;
            if (!reader.readByte(tag) || !reader.readNumber(length) || !reader.readBytes(length, start))
                return std::nullopt;
            switch (tag) {
            case ClassTag:
                item.itemClass.assign(reinterpret_cast<const char*>(start), length);
                hasClass = true;
                break;
            case ServiceTag:
                item.service.assign(reinterpret_cast<const char*>(start), length);
                break;
            case AccountTag:
                item.account.assign(reinterpret_cast<const char*>(start), length);
                break;
            case GenericTag:
                item.generic = Bytes(start, start + length);
                break;
            case AccessibleTag:
                item.accessible.assign(reinterpret_cast<const char*>(start), length);
                break;
            case DataTag:
                item.data.assign(start, start + length);
                break;
            default:
                return std::nullopt;
            }
        }
        if (!hasClass)
            return std::nullopt;
        items.push_back(std::move(item));
    }
    if (!reader.atEnd())
        return std::nullopt;
    return items;
}

}
