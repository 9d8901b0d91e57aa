// NSValue.cpp
#include <Foundation/NSValue.h>

#include <Foundation/NSException.h>

#include <cstdio>
#include <cstdlib>

OBJC_REGISTER_CLASS(NSValue, NSObject, .protocols = { NSCopying::protocolObject(), NSSecureCoding::protocolObject() })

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

// MARK: - NSCoding

namespace {

// The geometry structs of CoreGraphics, known by their type names (CGFloat
// is float), and ranges; "NS.special" says which.
struct ArchivedKind {
    NSInteger special;
    const char* typeName;
    size_t floatCount;
    const char* key;
};
constexpr ArchivedKind kGeometryKinds[] = {
    { 1, "7CGPoint", 2, "NS.pointval" },
    { 2, "6CGSize", 2, "NS.sizeval" },
    { 3, "6CGRect", 4, "NS.rectval" },
};
constexpr NSInteger kRangeSpecial = 4;

// "{x, y}" for two numbers, "{{x, y}, {w, h}}" for four; nine significant
// digits give every float back exactly.
Ref<NSString> geometryString(const float* values, size_t count)
{
    if (count == 2)
        return NSString::stringWithFormat("{%.9g, %.9g}", values[0], values[1]);
    return NSString::stringWithFormat("{{%.9g, %.9g}, {%.9g, %.9g}}", values[0], values[1], values[2], values[3]);
}

bool parseGeometryString(const std::string& text, float* values, size_t count)
{
    const char* cursor = text.c_str();
    for (size_t i = 0; i < count; ++i) {
        while (*cursor == '{' || *cursor == '}' || *cursor == ' ' || *cursor == ',')
            ++cursor;
        char* end = nullptr;
        values[i] = std::strtof(cursor, &end);
        if (end == cursor)
            return false;
        cursor = end;
    }
    while (*cursor == '}' || *cursor == ' ')
        ++cursor;
    return !*cursor;
}

}

void NSValue::encodeWithCoder(NSCoder* coder) const
{
    if (holds<NSRange>()) {
        NSRange range = rangeValue();
        coder->encodeInteger(kRangeSpecial, NSSTR("NS.special"));
        coder->encodeInt64(range.location, NSSTR("NS.rangeval.location"));
        coder->encodeInt64(range.length, NSSTR("NS.rangeval.length"));
        return;
    }
    for (const ArchivedKind& kind : kGeometryKinds) {
        if (m_typeName != kind.typeName || m_bytes.size() != kind.floatCount * sizeof(float))
            continue;
        float values[4];
        std::memcpy(values, m_bytes.data(), m_bytes.size());
        coder->encodeInteger(kind.special, NSSTR("NS.special"));
        coder->encodeObject(geometryString(values, kind.floatCount), NSString::stringWithUTF8String(kind.key));
        return;
    }
    NSException::raise(NSInvalidArgumentException, "*** -[NSValue encodeWithCoder:]: cannot encode a value of type %s", m_typeName.c_str());
}

static Ref<NSObject> valueWithCoder(NSCoder* coder)
{
    NSInteger special = coder->decodeIntegerForKey(NSSTR("NS.special"));
    if (special == kRangeSpecial) {
        int64_t location = coder->decodeInt64ForKey(NSSTR("NS.rangeval.location"));
        int64_t length = coder->decodeInt64ForKey(NSSTR("NS.rangeval.length"));
        if (location < 0 || location > UINT32_MAX || length < 0 || length > UINT32_MAX)
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSValue initWithCoder:]: range out of bounds");
        return NSValue::valueWithRange(NSMakeRange(static_cast<NSUInteger>(location), static_cast<NSUInteger>(length)));
    }
    for (const ArchivedKind& kind : kGeometryKinds) {
        if (kind.special != special)
            continue;
        Ref<NSObject> text = coder->decodeObjectOfClass(NSString::classObject(), NSString::stringWithUTF8String(kind.key));
        float values[4];
        if (!text || !parseGeometryString(static_cast<NSString*>(text.get())->utf8(), values, kind.floatCount))
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSValue initWithCoder:]: damaged %s", kind.key);
        return make<NSValue>(values, kind.floatCount * sizeof(float), kind.typeName);
    }
    NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSValue initWithCoder:]: unknown kind of value (%d)", special);
}
OBJC_REGISTER_CODING_WITH(NSValue, &valueWithCoder)
