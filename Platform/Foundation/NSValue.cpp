// NSValue.cpp
#include <Foundation/NSValue.h>

#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

OBJC_REGISTER_CLASS(NSValue)

namespace {

// MARK: - Sizes of type encodings

struct TypeLayout {
    size_t size { 0 };
    size_t alignment { 1 };
    bool isSized { true };
};

constexpr int kMaximumEncodingDepth = 64;

size_t roundedUp(size_t size, size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

// A quoted name ("x" before a field, "NSString" after "@").
bool skipQuotedName(const char*& cursor)
{
    if (*cursor != '"')
        return true;
    const char* end = std::strchr(cursor + 1, '"');
    if (!end)
        return false;
    cursor = end + 1;
    return true;
}

bool parseType(const char*& cursor, TypeLayout& layout, int depth);

// "{name=fields}" or "(name=fields)"; a structure without fields is opaque.
bool parseAggregate(const char*& cursor, TypeLayout& layout, char close, bool isUnion, int depth)
{
    while (*cursor && *cursor != '=' && *cursor != close)
        ++cursor;
    if (!*cursor)
        return false;
    if (*cursor++ == close) {
        layout = { 0, 1, false };
        return true;
    }
    layout = {};
    while (*cursor != close) {
        if (!*cursor || !skipQuotedName(cursor))
            return false;
        TypeLayout field;
        if (!parseType(cursor, field, depth + 1))
            return false;
        layout.isSized = layout.isSized && field.isSized;
        layout.alignment = std::max(layout.alignment, field.alignment);
        if (isUnion)
            layout.size = std::max(layout.size, field.size);
        else
            layout.size = roundedUp(layout.size, field.alignment) + field.size;
    }
    ++cursor;
    layout.size = roundedUp(layout.size, layout.alignment);
    return true;
}

// One type at `cursor`, which moves past it; false when it is malformed.
bool parseType(const char*& cursor, TypeLayout& layout, int depth)
{
    if (depth > kMaximumEncodingDepth)
        return false;
    // Qualifiers: const, in, inout, out, bycopy, byref, oneway.
    while (*cursor && std::strchr("rnNoORV", *cursor))
        ++cursor;
    constexpr TypeLayout pointer { sizeof(void*), alignof(void*) };
    switch (*cursor++) {
    case 'c':
    case 'C':
    case 'B':
        layout = { 1, 1 };
        return true;
    case 's':
    case 'S':
        layout = { 2, 2 };
        return true;
    case 'i':
    case 'I':
    case 'l':
    case 'L':
        layout = { 4, 4 };
        return true;
    case 'f':
        layout = { sizeof(float), alignof(float) };
        return true;
    case 'q':
    case 'Q':
        layout = { 8, alignof(int64_t) };
        return true;
    case 'd':
        layout = { sizeof(double), alignof(double) };
        return true;
    case 'D':
        layout = { sizeof(long double), alignof(long double) };
        return true;
    case '*':
    case '#':
    case ':':
        layout = pointer;
        return true;
    case '@':
        layout = pointer;
        if (*cursor == '?') {
            ++cursor;
            return true;
        }
        return skipQuotedName(cursor);
    case '^': {
        layout = pointer;
        if (*cursor == '?') {
            ++cursor;
            return true;
        }
        // The pointee need not have a size ("^v", "^{Opaque}").
        TypeLayout pointee;
        return parseType(cursor, pointee, depth + 1);
    }
    case '[': {
        char* end = nullptr;
        unsigned long long count = std::strtoull(cursor, &end, 10);
        if (end == cursor)
            return false;
        cursor = end;
        TypeLayout element;
        if (!parseType(cursor, element, depth + 1) || *cursor++ != ']')
            return false;
        if (element.size && count > SIZE_MAX / element.size)
            return false;
        layout = { static_cast<size_t>(count) * element.size, element.alignment, element.isSized };
        return true;
    }
    case '{':
        return parseAggregate(cursor, layout, '}', false, depth);
    case '(':
        return parseAggregate(cursor, layout, ')', true, depth);
    case 'v':
    case '?':
        layout = { 0, 1, false };
        return true;
    default:
        // Bit fields ("b3"), the end of the string and anything unknown.
        return false;
    }
}

size_t sizeOfEncoding(const char* encoding)
{
    if (!encoding)
        NSException::raise(NSInvalidArgumentException, "*** -[NSValue initWithBytes:objCType:]: NULL type");
    const char* cursor = encoding;
    TypeLayout layout;
    if (!parseType(cursor, layout, 0) || *cursor || !layout.isSized)
        NSException::raise(NSInvalidArgumentException, "*** -[NSValue initWithBytes:objCType:]: unsupported type encoding spec '%s'", encoding);
    return layout.size;
}

const void* checkedBytes(const void* bytes)
{
    if (!bytes)
        NSException::raise(NSInvalidArgumentException, "*** -[NSValue initWithBytes:objCType:]: NULL bytes");
    return bytes;
}

// A number keeps its number, not bytes: these are the bytes of its objCType.
std::string numberBytes(const NSNumber& number)
{
    auto bytesOf = [](auto value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    switch (number.kind()) {
    case NSNumber::Kind::Bool:
    case NSNumber::Kind::Char:
        return bytesOf(number.charValue());
    case NSNumber::Kind::Short:
        return bytesOf(number.shortValue());
    case NSNumber::Kind::Int:
        return bytesOf(number.intValue());
    case NSNumber::Kind::LongLong:
        return bytesOf(number.longLongValue());
    case NSNumber::Kind::UnsignedChar:
        return bytesOf(number.unsignedCharValue());
    case NSNumber::Kind::UnsignedShort:
        return bytesOf(number.unsignedShortValue());
    case NSNumber::Kind::UnsignedInt:
        return bytesOf(number.unsignedIntValue());
    case NSNumber::Kind::UnsignedLongLong:
        return bytesOf(number.unsignedLongLongValue());
    case NSNumber::Kind::Float:
        return bytesOf(number.floatValue());
    case NSNumber::Kind::Double:
        return bytesOf(number.doubleValue());
    }
    return {};
}

}

NSValue::NSValue(const void* bytes, const char* objCType)
    : m_contents(std::make_unique<Contents>(Contents { std::string(static_cast<const char*>(checkedBytes(bytes)), sizeOfEncoding(objCType)), objCType, {} }))
{
}

NSValue::NSValue(const void* bytes, size_t size, const char* objCType, const char* typeName)
    : m_contents(std::make_unique<Contents>(Contents { std::string(static_cast<const char*>(bytes), size), objCType ? objCType : "", typeName ? typeName : "" }))
{
}

const NSValue::Contents& NSValue::emptyContents()
{
    // Leaked, so that values destroyed at exit still find it.
    static const Contents* const empty = new Contents();
    return *empty;
}

void NSValue::getValue(void* buffer, NSUInteger size) const
{
    std::string bytes = [&] {
        if (auto* number = dyn_cast<NSNumber>(this))
            return numberBytes(*number);
        return contents().bytes;
    }();
    if (size != bytes.size())
        NSException::raise(NSInvalidArgumentException, "*** -[NSValue getValue:size:]: size %lu does not match the value's size %lu", size, static_cast<NSUInteger>(bytes.size()));
    if (!buffer && size)
        NSException::raise(NSInvalidArgumentException, "*** -[NSValue getValue:size:]: NULL buffer");
    if (size)
        std::memcpy(buffer, bytes.data(), size);
}

NSUInteger NSValue::valueSize() const
{
    if (auto* number = dyn_cast<NSNumber>(this))
        return static_cast<NSUInteger>(numberBytes(*number).size());
    return static_cast<NSUInteger>(contents().bytes.size());
}

const char* NSValue::objCType() const
{
    if (auto* number = dyn_cast<NSNumber>(this))
        return number->numberObjCType();
    return contents().objCType.c_str();
}

// An encoding with "?" leaves a part unnamed; only the C++ type then tells
// two such values apart.
bool NSValue::holdsEncoding(const char* encoding) const
{
    const Contents& held = contents();
    if (held.objCType != encoding)
        return false;
    return held.typeName.empty() || held.objCType.find('?') == std::string::npos;
}

bool NSValue::hasSameType(const NSValue& other) const
{
    const Contents& mine = contents();
    const Contents& theirs = other.contents();
    if (mine.objCType != theirs.objCType)
        return false;
    if (mine.typeName.empty() || theirs.typeName.empty() || mine.objCType.find('?') == std::string::npos)
        return true;
    return mine.typeName == theirs.typeName;
}

bool NSValue::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* value = dyn_cast<NSValue>(other);
    if (!value || value->getClass() != getClass())
        return false;
    return hasSameType(*value) && contents().bytes == value->contents().bytes;
}

NSUInteger NSValue::hash() const
{
    uint32_t hash = 2166136261u;
    for (char c : contents().bytes)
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
    const std::string& bytes = contents().bytes;
    std::string text = "<";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 4 == 0)
            text.push_back(' ');
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        text += hex;
    }
    text.push_back('>');
    return NSString::stringWithUTF8String(text);
}

// MARK: - NSCoding

namespace {

// The geometry structs of CoreGraphics and UIKit, known by their type
// encodings (CGFloat is float), and ranges; "NS.special" says which. Each
// is archived as the text of its platform string function.
enum class GeometryText { Flat, Rect, Transform };
struct ArchivedKind {
    NSInteger special;
    const char* objCType;
    size_t floatCount;
    const char* key;
    GeometryText text;
};
constexpr ArchivedKind kGeometryKinds[] = {
    { 1, "{CGPoint=ff}", 2, "NS.pointval", GeometryText::Flat },
    { 2, "{CGSize=ff}", 2, "NS.sizeval", GeometryText::Flat },
    { 3, "{CGRect={CGPoint=ff}{CGSize=ff}}", 4, "NS.rectval", GeometryText::Rect },
    { 5, "{CGAffineTransform=ffffff}", 6, "NS.affinetransformval", GeometryText::Transform },
    { 6, "{UIEdgeInsets=ffff}", 4, "NS.edgeinsetsval", GeometryText::Flat },
    { 7, "{UIOffset=ff}", 2, "NS.offsetval", GeometryText::Flat },
};
constexpr size_t kMaxGeometryFloats = 6;
constexpr NSInteger kRangeSpecial = 4;

// "{x, y}", "{top, left, bottom, right}", "{{x, y}, {w, h}}" or
// "[a, b, c, d, tx, ty]"; nine significant digits give every float back
// exactly.
Ref<NSString> geometryString(const float* values, const ArchivedKind& kind)
{
    if (kind.text == GeometryText::Rect)
        return NSString::stringWithFormat("{{%.9g, %.9g}, {%.9g, %.9g}}", values[0], values[1], values[2], values[3]);
    std::string text(kind.text == GeometryText::Transform ? "[" : "{");
    for (size_t i = 0; i < kind.floatCount; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", values[i]);
        text += number;
    }
    text += kind.text == GeometryText::Transform ? "]" : "}";
    return NSString::stringWithUTF8String(text);
}

bool parseGeometryString(const std::string& text, float* values, size_t count)
{
    const char* cursor = text.c_str();
    for (size_t i = 0; i < count; ++i) {
        while (*cursor == '{' || *cursor == '}' || *cursor == '[' || *cursor == ' ' || *cursor == ',')
            ++cursor;
        char* end = nullptr;
        values[i] = std::strtof(cursor, &end);
        if (end == cursor)
            return false;
        cursor = end;
    }
    while (*cursor == '}' || *cursor == ']' || *cursor == ' ')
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
    const Contents& held = contents();
    for (const ArchivedKind& kind : kGeometryKinds) {
        if (held.objCType != kind.objCType || held.bytes.size() != kind.floatCount * sizeof(float))
            continue;
        float values[kMaxGeometryFloats];
        std::memcpy(values, held.bytes.data(), held.bytes.size());
        coder->encodeInteger(kind.special, NSSTR("NS.special"));
        coder->encodeObject(geometryString(values, kind), NSString::stringWithUTF8String(kind.key));
        return;
    }
    NSException::raise(NSInvalidArgumentException, "*** -[NSValue encodeWithCoder:]: cannot encode a value of type %s", objCType());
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
        float values[kMaxGeometryFloats];
        if (!text || !parseGeometryString(cast<NSString>(text.get())->utf8(), values, kind.floatCount))
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSValue initWithCoder:]: damaged %s", kind.key);
        return NSValue::valueWithBytes(values, kind.objCType);
    }
    NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSValue initWithCoder:]: unknown kind of value (%d)", special);
}
OBJC_REGISTER_CODING_WITH(NSValue, &valueWithCoder)
