#include <HVFoundation/MessagePack.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include <bit>
#include <cassert>
#include <cstring>
#include <string>

// MARK: - Writing

namespace {

void vectorWrite(void* context, const uint8_t* bytes, size_t length)
{
    auto* vector = static_cast<std::vector<uint8_t>*>(context);
    vector->insert(vector->end(), bytes, bytes + length);
}

void write(MessagePackPacker* packer, const uint8_t* bytes, size_t length)
{
    packer->write(packer->context, bytes, length);
}

void writeByte(MessagePackPacker* packer, uint8_t byte)
{
    write(packer, &byte, 1);
}

// The code byte followed by the low `width` bytes of the value, big-endian.
void writeCodeAndValue(MessagePackPacker* packer, uint8_t code, uint64_t value, int width)
{
    uint8_t buffer[9];
    buffer[0] = code;
    for (int i = 0; i < width; ++i)
        buffer[1 + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    write(packer, buffer, 1 + static_cast<size_t>(width));
}

// A header with a short form (base + count up to shortLimit) and two-
// and four-byte count forms.
void writeHeader(MessagePackPacker* packer, uint8_t base, uint32_t shortLimit, uint8_t code16, uint8_t code32, uint32_t count)
{
    if (count <= shortLimit)
        writeByte(packer, static_cast<uint8_t>(base + count));
    else if (count <= 0xffff)
        writeCodeAndValue(packer, code16, count, 2);
    else
        writeCodeAndValue(packer, code32, count, 4);
}

void packNumber(MessagePackPacker* packer, const NSNumber* number)
{
    switch (number->kind()) {
    case NSNumber::Kind::Bool:
        MessagePackPackBool(packer, number->boolValue());
        return;
    case NSNumber::Kind::Float:
        MessagePackPackFloat(packer, number->floatValue());
        return;
    case NSNumber::Kind::Double:
        MessagePackPackDouble(packer, number->doubleValue());
        return;
    case NSNumber::Kind::UnsignedLongLong:
        MessagePackPackUnsigned(packer, number->unsignedLongLongValue());
        return;
    default:
        MessagePackPackSigned(packer, number->longLongValue());
        return;
    }
}

} // namespace

MessagePackPacker MessagePackVectorPacker(std::vector<uint8_t>* bytes)
{
    return { bytes, vectorWrite };
}

void MessagePackPackNil(MessagePackPacker* packer)
{
    writeByte(packer, 0xc0);
}

void MessagePackPackBool(MessagePackPacker* packer, bool value)
{
    writeByte(packer, value ? 0xc3 : 0xc2);
}

void MessagePackPackUnsigned(MessagePackPacker* packer, uint64_t value)
{
    if (value <= 0x7f)
        writeByte(packer, static_cast<uint8_t>(value));
    else if (value <= 0xff)
        writeCodeAndValue(packer, 0xcc, value, 1);
    else if (value <= 0xffff)
        writeCodeAndValue(packer, 0xcd, value, 2);
    else if (value <= 0xffffffff)
        writeCodeAndValue(packer, 0xce, value, 4);
    else
        writeCodeAndValue(packer, 0xcf, value, 8);
}

void MessagePackPackSigned(MessagePackPacker* packer, int64_t value)
{
    if (value >= 0) {
        MessagePackPackUnsigned(packer, static_cast<uint64_t>(value));
        return;
    }
    auto bits = static_cast<uint64_t>(value);
    if (value >= -32)
        writeByte(packer, static_cast<uint8_t>(bits));
    else if (value >= INT8_MIN)
        writeCodeAndValue(packer, 0xd0, bits, 1);
    else if (value >= INT16_MIN)
        writeCodeAndValue(packer, 0xd1, bits, 2);
    else if (value >= INT32_MIN)
        writeCodeAndValue(packer, 0xd2, bits, 4);
    else
        writeCodeAndValue(packer, 0xd3, bits, 8);
}

void MessagePackPackFloat(MessagePackPacker* packer, float value)
{
    writeCodeAndValue(packer, 0xca, std::bit_cast<uint32_t>(value), 4);
}

void MessagePackPackDouble(MessagePackPacker* packer, double value)
{
    writeCodeAndValue(packer, 0xcb, std::bit_cast<uint64_t>(value), 8);
}

void MessagePackPackDate(MessagePackPacker* packer, double sinceReferenceDate)
{
    writeCodeAndValue(packer, 0xd7, std::bit_cast<uint64_t>(sinceReferenceDate), 8);
}

void MessagePackPackArrayHeader(MessagePackPacker* packer, uint32_t count)
{
    writeHeader(packer, 0x90, 15, 0xdc, 0xdd, count);
}

void MessagePackPackMapHeader(MessagePackPacker* packer, uint32_t count)
{
    writeHeader(packer, 0x80, 15, 0xde, 0xdf, count);
}

void MessagePackPackSetHeader(MessagePackPacker* packer, uint32_t count)
{
    if (count <= 0xffff)
        writeCodeAndValue(packer, 0xd4, count, 2);
    else
        writeCodeAndValue(packer, 0xd5, count, 4);
}

void MessagePackPackTaggedRaw(MessagePackPacker* packer, uint8_t tag, const void* bytes, size_t length)
{
    assert(length < UINT32_MAX && "a raw holds at most 4 GiB");
    auto rawLength = static_cast<uint32_t>(length + 1);
    writeHeader(packer, 0xa0, 31, 0xda, 0xdb, rawLength);
    writeByte(packer, tag);
    if (length)
        write(packer, static_cast<const uint8_t*>(bytes), length);
}

void MessagePackPackString(MessagePackPacker* packer, const NSString* string)
{
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    Ref<NSData> temporary;
    FastNSStringGetUTF8Bytes(string, &bytes, &length, &temporary);
    MessagePackPackTaggedRaw(packer, kMessagePackStringTag, bytes, length);
}

void FastNSStringGetUTF8Bytes(const NSString* string, const uint8_t** bytes, size_t* length, Ref<NSData>* temporaryData)
{
    *temporaryData = nullptr;
    *bytes = nullptr;
    *length = 0;
    if (!string)
        return;
    bool ascii = true;
    for (NSUInteger i = 0, count = string->length(); i < count; ++i) {
        if (string->characterAtIndex(i) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const char* utf8 = string->UTF8String();
        *bytes = reinterpret_cast<const uint8_t*>(utf8);
        *length = string->length();
        return;
    }
    Ref<NSData> data = string->dataUsingEncoding(NSUTF8StringEncoding);
    if (!data)
        return;
    *bytes = static_cast<const uint8_t*>(data->bytes());
    *length = data->length();
    *temporaryData = std::move(data);
}

void MessagePackPackObject(MessagePackPacker* packer, const NSObject* object)
{
    if (auto* array = dyn_cast<NSArray>(object)) {
        MessagePackPackArrayHeader(packer, array->count());
        for (NSObject* element : *array)
            MessagePackPackObject(packer, element);
    } else if (auto* set = dyn_cast<NSSet>(object)) {
        MessagePackPackSetHeader(packer, set->count());
        for (NSObject* element : *set)
            MessagePackPackObject(packer, element);
    } else if (auto* dictionary = dyn_cast<NSDictionary>(object)) {
        MessagePackPackMapHeader(packer, dictionary->count());
        for (NSObject* key : *dictionary) {
            MessagePackPackObject(packer, key);
            MessagePackPackObject(packer, dictionary->objectForKey(key));
        }
    } else if (auto* string = dyn_cast<NSString>(object))
        MessagePackPackString(packer, string);
    else if (auto* data = dyn_cast<NSData>(object))
        MessagePackPackTaggedRaw(packer, kMessagePackDataTag, data->bytes(), data->length());
    else if (auto* number = dyn_cast<NSNumber>(object))
        packNumber(packer, number);
    else if (auto* date = dyn_cast<NSDate>(object))
        MessagePackPackDate(packer, date->timeIntervalSinceReferenceDate());
    else if (dyn_cast<NSNull>(object))
        MessagePackPackNil(packer);
    else if (auto* packing = dyn_cast<MessagePackSelfPacking>(object))
        packing->msgpack(packer);
    else
        HVFailAssert("Could not messagepack object: %@", object);
}

// MARK: - Reading

class MessagePackReader {
public:
    MessagePackReader(const uint8_t* bytes, size_t length, MessagePackUnpacked* result)
        : m_cursor(bytes)
        , m_end(bytes + length)
        , m_result(result)
    {
    }

    MessagePackUnpackResult read(MessagePackObject* object, int depth);
    const uint8_t* cursor() const { return m_cursor; }

private:
    size_t remaining() const { return static_cast<size_t>(m_end - m_cursor); }

    bool take(size_t count, const uint8_t** bytes)
    {
        if (remaining() < count)
            return false;
        *bytes = m_cursor;
        m_cursor += count;
        return true;
    }

    bool takeBigEndian(int width, uint64_t* value)
    {
        const uint8_t* bytes;
        if (!take(static_cast<size_t>(width), &bytes))
            return false;
        uint64_t result = 0;
        for (int i = 0; i < width; ++i)
            result = (result << 8) | bytes[i];
        *value = result;
        return true;
    }

    MessagePackUnpackResult readElements(MessagePackObject* object, MessagePackType type, uint64_t count, int depth);
    MessagePackUnpackResult readEntries(MessagePackObject* object, uint64_t count, int depth);

    const uint8_t* m_cursor;
    const uint8_t* m_end;
    MessagePackUnpacked* m_result;
};

MessagePackUnpackResult MessagePackReader::readElements(MessagePackObject* object, MessagePackType type, uint64_t count, int depth)
{
    if (depth >= kMessagePackMaximumDepth)
        return MessagePackUnpackResult::Malformed;
    object->type = type;
    object->via.array = { static_cast<uint32_t>(count), nullptr };
    if (!count)
        return MessagePackUnpackResult::Success;
    // Every element takes at least one byte: a larger count cannot be
    // complete, and must not size an allocation.
    if (count > remaining())
        return MessagePackUnpackResult::Truncated;
    auto elements = std::make_unique<MessagePackObject[]>(count);
    object->via.array.ptr = elements.get();
    m_result->m_arrays.push_back(std::move(elements));
    auto* storage = m_result->m_arrays.back().get();
    for (uint64_t i = 0; i < count; ++i) {
        MessagePackUnpackResult result = read(&storage[i], depth + 1);
        if (result != MessagePackUnpackResult::Success)
            return result;
    }
    return MessagePackUnpackResult::Success;
}

MessagePackUnpackResult MessagePackReader::readEntries(MessagePackObject* object, uint64_t count, int depth)
{
    if (depth >= kMessagePackMaximumDepth)
        return MessagePackUnpackResult::Malformed;
    object->type = MessagePackType::Map;
    object->via.map = { static_cast<uint32_t>(count), nullptr };
    if (!count)
        return MessagePackUnpackResult::Success;
    if (count > remaining() / 2)
        return MessagePackUnpackResult::Truncated;
    auto entries = std::make_unique<MessagePackObjectKV[]>(count);
    object->via.map.ptr = entries.get();
    m_result->m_maps.push_back(std::move(entries));
    auto* storage = m_result->m_maps.back().get();
    for (uint64_t i = 0; i < count; ++i) {
        MessagePackUnpackResult result = read(&storage[i].key, depth + 1);
        if (result == MessagePackUnpackResult::Success)
            result = read(&storage[i].val, depth + 1);
        if (result != MessagePackUnpackResult::Success)
            return result;
    }
    return MessagePackUnpackResult::Success;
}

MessagePackUnpackResult MessagePackReader::read(MessagePackObject* object, int depth)
{
    constexpr auto truncated = MessagePackUnpackResult::Truncated;
    const uint8_t* codeByte;
    if (!take(1, &codeByte))
        return truncated;
    uint8_t code = *codeByte;
    uint64_t value = 0;

    if (code <= 0x7f) {
        object->type = MessagePackType::PositiveInteger;
        object->via.u64 = code;
        return MessagePackUnpackResult::Success;
    }
    if (code >= 0xe0) {
        object->type = MessagePackType::NegativeInteger;
        object->via.i64 = static_cast<int8_t>(code);
        return MessagePackUnpackResult::Success;
    }
    if (code <= 0x8f)
        return readEntries(object, code & 0x0f, depth);
    if (code <= 0x9f)
        return readElements(object, MessagePackType::Array, code & 0x0f, depth);

    auto readRaw = [&](uint64_t length) {
        const uint8_t* bytes;
        if (!take(length, &bytes))
            return truncated;
        object->type = MessagePackType::Raw;
        object->via.raw = { static_cast<uint32_t>(length), bytes };
        return MessagePackUnpackResult::Success;
    };
    if (code <= 0xbf)
        return readRaw(code & 0x1f);

    auto readUnsigned = [&](int width) {
        if (!takeBigEndian(width, &value))
            return truncated;
        object->type = MessagePackType::PositiveInteger;
        object->via.u64 = value;
        return MessagePackUnpackResult::Success;
    };
    auto readSigned = [&](int width) {
        if (!takeBigEndian(width, &value))
            return truncated;
        int shift = 64 - 8 * width;
        auto signedValue = static_cast<int64_t>(value << shift) >> shift;
        if (signedValue >= 0) {
            object->type = MessagePackType::PositiveInteger;
            object->via.u64 = static_cast<uint64_t>(signedValue);
        } else {
            object->type = MessagePackType::NegativeInteger;
            object->via.i64 = signedValue;
        }
        return MessagePackUnpackResult::Success;
    };
    auto readDouble = [&](MessagePackType type) {
        if (!takeBigEndian(8, &value))
            return truncated;
        object->type = type;
        object->via.f64 = std::bit_cast<double>(value);
        return MessagePackUnpackResult::Success;
    };
    auto withCount = [&](int width, auto then) {
        if (!takeBigEndian(width, &value))
            return truncated;
        return then(value);
    };

    switch (code) {
    case 0xc0:
        object->type = MessagePackType::Nil;
        return MessagePackUnpackResult::Success;
    case 0xc2:
    case 0xc3:
        object->type = MessagePackType::Boolean;
        object->via.boolean = code == 0xc3;
        return MessagePackUnpackResult::Success;
    case 0xca:
        if (!takeBigEndian(4, &value))
            return truncated;
        object->type = MessagePackType::Double;
        object->via.f64 = std::bit_cast<float>(static_cast<uint32_t>(value));
        return MessagePackUnpackResult::Success;
    case 0xcb:
        return readDouble(MessagePackType::Double);
    case 0xcc:
        return readUnsigned(1);
    case 0xcd:
        return readUnsigned(2);
    case 0xce:
        return readUnsigned(4);
    case 0xcf:
        return readUnsigned(8);
    case 0xd0:
        return readSigned(1);
    case 0xd1:
        return readSigned(2);
    case 0xd2:
        return readSigned(4);
    case 0xd3:
        return readSigned(8);
    case 0xd4:
        return withCount(2, [&](uint64_t count) { return readElements(object, MessagePackType::Set, count, depth); });
    case 0xd5:
        return withCount(4, [&](uint64_t count) { return readElements(object, MessagePackType::Set, count, depth); });
    case 0xd7:
        return readDouble(MessagePackType::Date);
    case 0xda:
        return withCount(2, readRaw);
    case 0xdb:
        return withCount(4, readRaw);
    case 0xdc:
        return withCount(2, [&](uint64_t count) { return readElements(object, MessagePackType::Array, count, depth); });
    case 0xdd:
        return withCount(4, [&](uint64_t count) { return readElements(object, MessagePackType::Array, count, depth); });
    case 0xde:
        return withCount(2, [&](uint64_t count) { return readEntries(object, count, depth); });
    case 0xdf:
        return withCount(4, [&](uint64_t count) { return readEntries(object, count, depth); });
    default:
        return MessagePackUnpackResult::Malformed;
    }
}

MessagePackUnpackResult MessagePackUnpack(const void* bytes, size_t length, MessagePackUnpacked* result, size_t* consumed)
{
    *result = MessagePackUnpacked();
    if (consumed)
        *consumed = 0;
    auto* start = static_cast<const uint8_t*>(bytes);
    MessagePackReader reader(start, start ? length : 0, result);
    MessagePackUnpackResult status = reader.read(&result->m_root, 0);
    if (status != MessagePackUnpackResult::Success) {
        *result = MessagePackUnpacked();
        return status;
    }
    if (consumed)
        *consumed = static_cast<size_t>(reader.cursor() - start);
    return status;
}

// MARK: - Making objects

struct MessagePackStringCacheEntry {
    std::string bytes;
    Ref<NSString> string;
};

void MessagePackStringCacheInit(MessagePackParseState* state)
{
    state->stringCache = new MessagePackStringCacheEntry[kMessagePackStringCacheSize]();
}

void MessagePackStringCacheDestroy(MessagePackParseState* state)
{
    delete[] state->stringCache;
    state->stringCache = nullptr;
}

namespace {

uint32_t hashBytes(const uint8_t* bytes, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Nil when the bytes are not UTF-8.
Ref<NSString> cachedString(MessagePackParseState* state, const uint8_t* bytes, size_t length)
{
    if (!length)
        return NSString::string();
    if (!state || !state->stringCache)
        return NSString::stringWithBytes(bytes, static_cast<NSUInteger>(length), NSUTF8StringEncoding);
    MessagePackStringCacheEntry& entry = state->stringCache[hashBytes(bytes, length) % kMessagePackStringCacheSize];
    std::string_view key(reinterpret_cast<const char*>(bytes), length);
    if (entry.string && entry.bytes == key)
        return entry.string;
    Ref<NSString> string = NSString::stringWithBytes(bytes, static_cast<NSUInteger>(length), NSUTF8StringEncoding);
    if (!string)
        return nullptr;
    entry.bytes.assign(key);
    entry.string = string;
    return string;
}

} // namespace

Ref<NSObject> MessagePackCreateObject(MessagePackParseState* state, const MessagePackObject& object)
{
    switch (object.type) {
    case MessagePackType::Boolean:
        return NSNumber::numberWithBool(object.via.boolean);
    case MessagePackType::PositiveInteger:
        return NSNumber::numberWithUnsignedLongLong(object.via.u64);
    case MessagePackType::NegativeInteger:
        return NSNumber::numberWithLongLong(object.via.i64);
    case MessagePackType::Double:
        return NSNumber::numberWithDouble(object.via.f64);
    case MessagePackType::Date:
        return NSDate::dateWithTimeIntervalSinceReferenceDate(object.via.f64);
    case MessagePackType::Raw: {
        const auto& raw = object.via.raw;
        if (raw.size >= 1 && raw.ptr[0] == kMessagePackDataTag)
            return NSData::dataWithBytes(raw.ptr + 1, raw.size - 1);
        if (raw.size >= 1 && raw.ptr[0] == kMessagePackStringTag) {
            if (Ref<NSString> string = cachedString(state, raw.ptr + 1, raw.size - 1))
                return string;
        }
        break;
    }
    case MessagePackType::Array: {
        Ref<NSMutableArray> array = NSMutableArray::arrayWithCapacity(object.via.array.size);
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            array->addObject(MessagePackCreateObject(state, object.via.array.ptr[i]).get());
        return array;
    }
    case MessagePackType::Set: {
        Ref<NSMutableSet> set = NSMutableSet::setWithCapacity(object.via.array.size);
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            set->addObject(MessagePackCreateObject(state, object.via.array.ptr[i]).get());
        return set;
    }
    case MessagePackType::Map: {
        Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithCapacity(object.via.map.size);
        for (uint32_t i = 0; i < object.via.map.size; ++i) {
            const MessagePackObjectKV& entry = object.via.map.ptr[i];
            Ref<NSObject> key = MessagePackCreateObject(state, entry.key);
            Ref<NSObject> value = MessagePackCreateObject(state, entry.val);
            dictionary->setObject(value.get(), key.get());
        }
        return NSDictionary::dictionaryWithDictionary(dictionary.get());
    }
    case MessagePackType::Nil:
        break;
    }
    return NSNull::null();
}
