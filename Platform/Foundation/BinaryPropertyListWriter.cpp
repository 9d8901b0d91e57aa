#include "BinaryPropertyListWriter.h"

#include "CodingSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Deeper nesting is refused, as the readers refuse it.
constexpr int kMaximumDepth = 512;
constexpr size_t kBlockSize = 64 * 1024;
// UIDs below this are found by index; larger ones by their bytes.
constexpr uint64_t kIndexedUIDs = 1u << 24;

unsigned bytesFor(uint64_t value)
{
    if (value <= 0xff)
        return 1;
    if (value <= 0xffff)
        return 2;
    if (value <= 0xffffffff)
        return 4;
    return 8;
}

void appendInteger(std::string& out, uint64_t value, unsigned size)
{
    for (unsigned i = size; i > 0; --i)
        out.push_back(static_cast<char>(value >> (8 * (i - 1))));
}

void appendIntegerObject(std::string& out, uint64_t value)
{
    unsigned size = bytesFor(value);
    out.push_back(static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    appendInteger(out, value, size);
}

void appendHeader(std::string& out, uint8_t type, uint64_t length)
{
    if (length < 15) {
        out.push_back(static_cast<char>(type << 4 | length));
        return;
    }
    out.push_back(static_cast<char>(type << 4 | 0x0f));
    appendIntegerObject(out, length);
}

void appendDouble(std::string& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    appendInteger(out, bits, 8);
}

void appendNumber(std::string& out, NSNumber* number)
{
    switch (number->kind()) {
    case NSNumber::Kind::Bool:
        out.push_back(number->boolValue() ? '\x09' : '\x08');
        return;
    case NSNumber::Kind::Float: {
        float value = number->floatValue();
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        out.push_back('\x22');
        appendInteger(out, bits, 4);
        return;
    }
    case NSNumber::Kind::Double:
        out.push_back('\x23');
        appendDouble(out, number->doubleValue());
        return;
    case NSNumber::Kind::UnsignedLongLong:
        if (number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)) {
            // Above the signed range: the 16-byte form, high half zero.
            out.push_back('\x14');
            appendInteger(out, 0, 8);
            appendInteger(out, number->unsignedLongLongValue(), 8);
            return;
        }
        [[fallthrough]];
    default: {
        long long value = number->longLongValue();
        if (value < 0) {
            out.push_back('\x13'); // negative integers take all eight bytes
            appendInteger(out, static_cast<uint64_t>(value), 8);
            return;
        }
        appendIntegerObject(out, static_cast<uint64_t>(value));
        return;
    }
    }
}

void appendString(std::string& out, NSString* string)
{
    const std::u16string& characters = string->characters();
    bool ascii = std::all_of(characters.begin(), characters.end(), [](char16_t c) { return c < 0x80; });
    appendHeader(out, ascii ? 0x5 : 0x6, characters.size());
    for (char16_t c : characters) {
        if (!ascii)
            out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xff));
    }
}

}

PlistKind plistKind(const NSObject* object)
{
    for (Class cls = object->getClass(); cls; cls = cls->superclass()) {
        if (cls == NSString::classObject())
            return PlistKind::String;
        if (cls == NSNumber::classObject())
            return PlistKind::Number;
        if (cls == NSDictionary::classObject())
            return PlistKind::Dictionary;
        if (cls == NSArray::classObject())
            return PlistKind::Array;
        if (cls == NSData::classObject())
            return PlistKind::Data;
        if (cls == NSDate::classObject())
            return PlistKind::Date;
    }
    return PlistKind::Other;
}

std::vector<NSString*> propertyListKeys(NSDictionary* dictionary)
{
    std::vector<NSString*> keys;
    for (NSObject* key : *dictionary) {
        auto* stringKey = dyn_cast<NSString>(key);
        if (!stringKey)
            throw PropertyListWriteError { "dictionary keys must be strings" };
        keys.push_back(stringKey);
    }
    return keys;
}

BinaryPropertyListWriter::BinaryPropertyListWriter() = default;
BinaryPropertyListWriter::~BinaryPropertyListWriter() = default;

const char* BinaryPropertyListWriter::store(std::string_view bytes)
{
    if (m_blockUsed + bytes.size() > m_blockSize) {
        m_blockSize = std::max(kBlockSize, bytes.size());
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_blockUsed = 0;
    }
    char* stored = m_blocks.back().get() + m_blockUsed;
    std::memcpy(stored, bytes.data(), bytes.size());
    m_blockUsed += bytes.size();
    m_byteCount += bytes.size();
    return stored;
}

uint64_t BinaryPropertyListWriter::addCandidate()
{
    size_t hash = std::hash<std::string_view>()(m_candidate);
    uint64_t found = m_scalars.find(hash, [&](uint64_t index) {
        const Object& object = m_objects[index];
        return std::string_view(object.bytes, object.byteCount) == m_candidate;
    });
    if (found != HashIndex::kNone)
        return found;
    uint64_t index = m_objects.size();
    m_objects.push_back({ store(m_candidate), static_cast<uint32_t>(m_candidate.size()), 0, 0 });
    m_scalars.insert(hash, index);
    return index;
}

uint64_t BinaryPropertyListWriter::addUID(uint64_t uid)
{
    if (uid < m_uids.size() && m_uids[uid])
        return m_uids[uid] - 1;
    m_candidate.clear();
    unsigned size = bytesFor(uid);
    m_candidate.push_back(static_cast<char>(0x80 | (size - 1)));
    appendInteger(m_candidate, uid, size);
    uint64_t index = addCandidate();
    // The index grows with the property list, not with what a UID says.
    if (uid < kIndexedUIDs && uid < m_objects.size() + kBlockSize) {
        if (uid >= m_uids.size())
            m_uids.resize(std::max<size_t>(uid + 1, m_uids.size() * 2));
        m_uids[uid] = index + 1;
    }
    return index;
}

uint64_t BinaryPropertyListWriter::addContainer(uint8_t type, size_t count)
{
    m_candidate.clear();
    appendHeader(m_candidate, type, count);
    uint64_t index = m_objects.size();
    m_objects.push_back({ store(m_candidate), static_cast<uint32_t>(m_candidate.size()), 0, 0 });
    return index;
}

uint64_t BinaryPropertyListWriter::addArray(size_t count)
{
    return addContainer(0xA, count);
}

uint64_t BinaryPropertyListWriter::addDictionary(size_t count)
{
    return addContainer(0xD, count);
}

void BinaryPropertyListWriter::setElements(uint64_t container, std::span<const uint64_t> elements)
{
    Object& object = m_objects[container];
    object.firstElement = m_elements.size();
    object.elementCount = static_cast<uint32_t>(elements.size());
    for (uint64_t element : elements)
        m_elements.push_back(static_cast<uint32_t>(element));
}

uint64_t BinaryPropertyListWriter::add(NSObject* value)
{
    return add(value, 0);
}

uint64_t BinaryPropertyListWriter::add(NSObject* value, int depth)
{
    if (depth > kMaximumDepth)
        throw PropertyListWriteError { "nesting too deep" };
    PlistKind kind = plistKind(value);
    switch (kind) {
    case PlistKind::String:
        m_candidate.clear();
        appendString(m_candidate, cast<NSString>(value));
        return addCandidate();
    case PlistKind::Number:
        m_candidate.clear();
        appendNumber(m_candidate, cast<NSNumber>(value));
        return addCandidate();
    case PlistKind::Date:
        m_candidate.assign("\x33");
        appendDouble(m_candidate, cast<NSDate>(value)->timeIntervalSinceReferenceDate());
        return addCandidate();
    case PlistKind::Data: {
        auto* data = cast<NSData>(value);
        m_candidate.clear();
        appendHeader(m_candidate, 0x4, data->length());
        m_candidate.append(data->view());
        return addCandidate();
    }
    case PlistKind::Array:
    case PlistKind::Dictionary:
    case PlistKind::Other:
        break;
    }
    // A container met again is the same object: refer to it again.
    if (auto found = m_containers.find(value); found != m_containers.end())
        return found->second;
    size_t pendingStart = m_pendingElements.size();
    if (kind == PlistKind::Array) {
        auto* array = cast<NSArray>(value);
        uint64_t index = addArray(array->count());
        m_containers.emplace(value, index);
        for (NSObject* element : *array) {
            uint64_t number = add(element, depth + 1);
            m_pendingElements.push_back(number);
        }
        setElements(index, std::span(m_pendingElements).subspan(pendingStart));
        m_pendingElements.resize(pendingStart);
        return index;
    }
    if (kind == PlistKind::Dictionary) {
        auto* dictionary = cast<NSDictionary>(value);
        if (auto uid = KeyedArchive::uidValue(dictionary); uid && *uid <= UINT32_MAX)
            return addUID(*uid);
        uint64_t index = addDictionary(dictionary->count());
        m_containers.emplace(value, index);
        std::vector<NSString*> keys = propertyListKeys(dictionary);
        for (NSString* key : keys) {
            uint64_t number = add(key, depth + 1);
            m_pendingElements.push_back(number);
        }
        for (NSString* key : keys) {
            uint64_t number = add(dictionary->objectForKey(key), depth + 1);
            m_pendingElements.push_back(number);
        }
        setElements(index, std::span(m_pendingElements).subspan(pendingStart));
        m_pendingElements.resize(pendingStart);
        return index;
    }
    throw PropertyListWriteError { std::string("property lists cannot contain objects of type '") + class_getName(object_getClass(value)) + "'" };
}

void BinaryPropertyListWriter::reserve(size_t objectCount, size_t elementCount)
{
    // The index of scalars grows as they come: a sparse one costs more in
    // cache misses than its growing does.
    m_objects.reserve(objectCount);
    m_elements.reserve(elementCount);
}

static char* putInteger(char* out, uint64_t value, unsigned size)
{
    for (unsigned i = size; i > 0; --i)
        *out++ = static_cast<char>(value >> (8 * (i - 1)));
    return out;
}

std::string BinaryPropertyListWriter::finish(uint64_t top)
{
    unsigned referenceSize = bytesFor(m_objects.size());
    uint64_t offsetTable = 8 + m_byteCount + m_elements.size() * referenceSize;
    unsigned offsetSize = bytesFor(offsetTable);
    std::string out(offsetTable + m_objects.size() * offsetSize + 32, '\0');
    std::memcpy(out.data(), "bplist00", 8);
    char* objects = out.data() + 8;
    char* offsets = out.data() + offsetTable;
    for (const Object& object : m_objects) {
        offsets = putInteger(offsets, static_cast<uint64_t>(objects - out.data()), offsetSize);
        std::memcpy(objects, object.bytes, object.byteCount);
        objects += object.byteCount;
        for (size_t i = 0; i < object.elementCount; ++i)
            objects = putInteger(objects, m_elements[object.firstElement + i], referenceSize);
    }
    char* trailer = offsets + 6;
    *trailer++ = static_cast<char>(offsetSize);
    *trailer++ = static_cast<char>(referenceSize);
    trailer = putInteger(trailer, m_objects.size(), 8);
    trailer = putInteger(trailer, top, 8);
    putInteger(trailer, offsetTable, 8);
    return out;
}
