// NSValue.cpp
#include <Foundation/NSValue.h>

#include <cstdio>

OBJC_REGISTER_CLASS(NSValue, NSObject, .protocols = { NSCopying::protocolObject() })

NSValue::NSValue(const void* bytes, size_t size, const char* typeName)
    : m_bytes(static_cast<const char*>(bytes), size)
    , m_typeName(typeName ? typeName : "")
{
}

bool NSValue::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* value = dyn_cast<NSValue>(other);
    if (!value || value->getClass() != getClass())
        return false;
    return m_typeName == value->m_typeName && m_bytes == value->m_bytes;
}

NSUInteger NSValue::hash() const
{
    uint32_t hash = 2166136261u;
    for (char c : m_bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

Ref<NSString> NSValue::description() const
{
    if (holds<NSRange>()) {
        NSRange range = rangeValue();
        return NSString::stringWithFormat("NSRange: {%lu, %lu}", range.location, range.length);
    }
    // Other values print their bytes as NSData does: "<0100 0000>".
    std::string text = "<";
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i && i % 4 == 0)
            text.push_back(' ');
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(m_bytes[i]));
        text += hex;
    }
    text.push_back('>');
    return NSString::stringWithUTF8String(text);
}
