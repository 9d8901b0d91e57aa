#include <HVFoundation/HVMessagePackCoder.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSSet.h>

#include <algorithm>
#include <cstring>
#include <string_view>

OBJC_REGISTER_CLASS(HVMessagePackCoder)

namespace {

constexpr std::string_view kClassKey = "$__HV_class";
constexpr std::string_view kNilClass = "$__HV_nil_class";
constexpr std::string_view kMutableDirectObjectKey = "$__HV_mutable_direct_object";
constexpr size_t kInitialBufferSize = 8192;

NSString* classKey() { return NSSTR("$__HV_class"); }

bool isClass(Class cls, const char* name)
{
    return std::strcmp(class_getName(cls), name) == 0;
}

bool isMutableDirectClass(Class cls)
{
    return isClass(cls, "NSMutableString") || isClass(cls, "NSMutableData");
}

// classForCoder: what the archive names for the object.
Class classForCoding(const NSObject* object)
{
    auto* coding = dyn_cast<NSCoding>(object);
    return coding ? coding->classForCoder() : object->getClass();
}

bool isPlain(const NSObject* object)
{
    if (!object)
        return false;
    Class cls = classForCoding(object);
    static const char* const kPlainClasses[] = { "NSString", "NSNumber", "NSDictionary", "NSArray", "NSNull", "NSData", "NSDate", "NSSet", "NSMutableArray", "NSMutableDictionary", "NSMutableSet" };
    bool named = false;
    for (const char* name : kPlainClasses)
        named = named || isClass(cls, name);
    if (!named)
        return false;
    if (auto* dictionary = dyn_cast<NSDictionary>(object)) {
        for (NSObject* key : *dictionary) {
            if (!isPlain(key) || !isPlain(dictionary->objectForKey(key)))
                return false;
        }
    } else if (auto* array = dyn_cast<NSArray>(object)) {
        for (NSObject* element : *array) {
            if (!isPlain(element))
                return false;
        }
    } else if (auto* set = dyn_cast<NSSet>(object)) {
        for (NSObject* element : *set) {
            if (!isPlain(element))
                return false;
        }
    }
    return true;
}

bool isStringRaw(const MessagePackObject& object, std::string_view text)
{
    return object.type == MessagePackType::Raw && object.via.raw.size == text.size() + 1 && object.via.raw.ptr[0] == kMessagePackStringTag
        && std::memcmp(object.via.raw.ptr + 1, text.data(), text.size()) == 0;
}

// The value of the first entry whose key is the string, by a plain scan.
const MessagePackObject* scanMap(const MessagePackObject& map, std::string_view key)
{
    if (map.type != MessagePackType::Map)
        return nullptr;
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        if (isStringRaw(map.via.map.ptr[i].key, key))
            return &map.via.map.ptr[i].val;
    }
    return nullptr;
}

// The output buffer of finishEncoding: 8 KiB on the first write, then
// doubling until the write fits.
void growingWrite(void* context, const uint8_t* bytes, size_t length)
{
    auto* buffer = static_cast<std::vector<uint8_t>*>(context);
    size_t needed = buffer->size() + length;
    if (needed > buffer->capacity()) {
        size_t capacity = buffer->capacity() ? buffer->capacity() : kInitialBufferSize;
        while (capacity < needed)
            capacity *= 2;
        buffer->reserve(capacity);
    }
    buffer->insert(buffer->end(), bytes, bytes + length);
}

void packKey(MessagePackPacker* packer, std::string_view key)
{
    MessagePackPackTaggedRaw(packer, kMessagePackStringTag, key.data(), key.size());
}

} // namespace

HVMessagePackCoder::HVMessagePackCoder()
{
    MessagePackStringCacheInit(&_decodingParseState);
}

HVMessagePackCoder::~HVMessagePackCoder()
{
    MessagePackStringCacheDestroy(&_decodingParseState);
}

void HVMessagePackCoder::setData(NSData* data)
{
    m_data = data ? NSData::dataWithData(data) : nullptr;
}

void HVMessagePackCoder::prepareForReuse()
{
    _rootObject = nullptr;
    _encodingRootContext.clear();
    _systemVersion = kPlatformSystemVersion;
    m_data = nullptr;
}

// MARK: - Archiving

Ref<NSData> HVMessagePackCoder::packedDataWithRootObject(NSObject* object)
{
    try {
        encodeRootObject(object);
    } catch (...) {
        prepareForReuse();
        throw;
    }
    finishEncoding();
    Ref<NSData> data = m_data;
    prepareForReuse();
    return data;
}

void HVMessagePackCoder::encodeRootObject(NSObject* object)
{
    HVAssertWithConditionText(_encodingContextStack.size() == 0, "(_encodingContextStack.size() == 0)", "when encoding root, the _encodingContextStack should be empty");
    encodeObject(object, NSSTR("root"));
}

void HVMessagePackCoder::append(NSString* key, Ref<NSObject> value)
{
    _encodingContextStack.back()->_encodedObjects.emplace_back(key->copy(), std::move(value));
}

void HVMessagePackCoder::encodeObject(NSObject* object, NSString* key)
{
    if (!key) {
        HVAssertWithConditionText(key, "(key)", "HVMessagePackCoder does not support unkeyed archiving!");
        return;
    }
    if (isPlain(object)) {
        if (_encodingContextStack.empty()) {
            HVAssertWithConditionText(!_rootObject, "!(_rootObject)");
            _rootObject = object;
        } else
            append(key, object);
        return;
    }

    // A tree cannot hold a cycle; without this the encoding would not end.
    // The message names the class only: a cycle's description may not end
    // either.
    if (object && std::find(m_objectsBeingEncoded.begin(), m_objectsBeingEncoded.end(), object) != m_objectsBeingEncoded.end())
        NSException::raise(NSInvalidArgumentException, "HVMessagePackCoder cannot encode a %s that contains itself", class_getName(object->getClass()));

    HVMPCEncodingObjectContext* context = &_encodingRootContext;
    if (!_encodingContextStack.empty()) {
        HVMPCEncodingObjectContext* parent = _encodingContextStack.back();
        append(key, nullptr);
        parent->_contexts.push_back(std::make_unique<HVMPCEncodingObjectContext>());
        context = parent->_contexts.back().get();
    }
    _encodingContextStack.push_back(context);
    struct Pop {
        HVMessagePackCoder& coder;
        size_t encodedObjects;
        ~Pop()
        {
            coder._encodingContextStack.pop_back();
            coder.m_objectsBeingEncoded.resize(encodedObjects);
        }
    } pop { *this, m_objectsBeingEncoded.size() };

    if (!object) {
        append(classKey(), NSString::stringWithUTF8String(kNilClass));
        return;
    }
    Class cls = classForCoding(object);
    append(classKey(), NSString::stringWithUTF8String(class_getName(cls)));
    if (isMutableDirectClass(cls)) {
        append(NSSTR("$__HV_mutable_direct_object"), object);
        return;
    }
    auto* coding = dyn_cast<NSCoding>(object);
    if (!coding)
        NSException::raise(NSInvalidArgumentException, "HVMessagePackCoder cannot encode a %s: it does not adopt NSCoding", class_getName(cls));
    m_objectsBeingEncoded.push_back(object);
    coding->encodeWithCoder(this);
}

void HVMessagePackCoder::encodeBool(bool value, NSString* key)
{
    append(key, NSNumber::numberWithBool(value));
}

void HVMessagePackCoder::encodeInt(int value, NSString* key)
{
    append(key, NSNumber::numberWithInt(value));
}

void HVMessagePackCoder::encodeInt32(int32_t value, NSString* key)
{
    append(key, NSNumber::numberWithInt(value));
}

void HVMessagePackCoder::encodeInteger(NSInteger value, NSString* key)
{
    append(key, NSNumber::numberWithInteger(value));
}

void HVMessagePackCoder::encodeInt64(int64_t value, NSString* key)
{
    append(key, NSNumber::numberWithLongLong(value));
}

void HVMessagePackCoder::encodeFloat(float value, NSString* key)
{
    append(key, NSNumber::numberWithFloat(value));
}

void HVMessagePackCoder::encodeDouble(double value, NSString* key)
{
    append(key, NSNumber::numberWithDouble(value));
}

void HVMessagePackCoder::encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key)
{
    append(key, NSData::dataWithBytes(bytes, length));
}

void HVMessagePackCoder::willEncodeNSubobjects(NSInteger numberOfSubobjects)
{
    if (numberOfSubobjects <= 0) {
        HVAssertWithConditionText(numberOfSubobjects > 0, "(numberOfSubobjects > 0)", "Nonpositive numberOfSubobjects makes no sense");
        return;
    }
    if (_encodingContextStack.empty())
        return;
    auto& pairs = _encodingContextStack.back()->_encodedObjects;
    pairs.reserve(pairs.size() + static_cast<size_t>(numberOfSubobjects) + 1);
}

void HVMessagePackCoder::writeContext(MessagePackPacker* packer, const HVMPCEncodingObjectContext& context)
{
    MessagePackPackMapHeader(packer, static_cast<uint32_t>(context._encodedObjects.size()));
    size_t child = 0;
    for (const auto& [key, value] : context._encodedObjects) {
        MessagePackPackString(packer, key.get());
        if (value)
            MessagePackPackObject(packer, value.get());
        else if (child < context._contexts.size())
            writeContext(packer, *context._contexts[child++]);
        else
            MessagePackPackMapHeader(packer, 0);
    }
}

void HVMessagePackCoder::finishEncoding()
{
    std::vector<uint8_t> buffer;
    MessagePackPacker packer { &buffer, growingWrite };
    MessagePackPackMapHeader(&packer, 2);
    packKey(&packer, "meta");
    MessagePackPackMapHeader(&packer, 1);
    packKey(&packer, "systemVersion");
    MessagePackPackUnsigned(&packer, _systemVersion);
    packKey(&packer, "root");
    if (_rootObject)
        MessagePackPackObject(&packer, _rootObject.get());
    else
        writeContext(&packer, _encodingRootContext);
    m_data = NSData::dataWithBytes(buffer.data(), static_cast<NSUInteger>(buffer.size()));
}

// MARK: - Unarchiving

Ref<NSObject> HVMessagePackCoder::unpackObjectWithData(NSData* data)
{
    MessagePackUnpacked unpacked;
    if (!data || MessagePackUnpack(data->bytes(), data->length(), &unpacked) != MessagePackUnpackResult::Success) {
        prepareForReuse();
        return nullptr;
    }
    const MessagePackObject& archive = unpacked.root();
    auto fail = [this](const char* reason) {
        prepareForReuse();
        NSException::raise(NSInvalidArgumentException, "%s", reason);
    };
    if (archive.type != MessagePackType::Map)
        fail("data did not contain a packed dictionary");
    const MessagePackObject* root = scanMap(archive, "root");
    const MessagePackObject* meta = scanMap(archive, "meta");
    if (!root || !meta)
        fail("data did not contain root object with keys \"root\" and \"meta\"");

    Ref<NSObject> result;
    if (scanMap(*root, kClassKey)) {
        const MessagePackObject* version = scanMap(*meta, "systemVersion");
        if (!version || version->type != MessagePackType::PositiveInteger)
            fail("data[\"meta\"] did not contain key systemVersion with positive integer value");
        _systemVersion = static_cast<uint32_t>(version->via.u64);
        try {
            result = decodeNewObject(*root);
        } catch (...) {
            prepareForReuse();
            throw;
        }
    } else {
        MessagePackParseState state;
        MessagePackStringCacheInit(&state);
        result = MessagePackCreateObject(&state, *root);
        MessagePackStringCacheDestroy(&state);
    }
    prepareForReuse();
    return result;
}

Ref<NSObject> HVMessagePackCoder::decodeNewObject(const MessagePackObject& map)
{
    _decodingObjectStack.push_back({ map.via.map.size, map.via.map.ptr, 0 });
    struct Pop {
        std::vector<HVMPCDecodingObjectContext>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { _decodingObjectStack };

    const MessagePackObject* classValue = lookUp(classKey());
    if (!classValue || classValue->type != MessagePackType::Raw || classValue->via.raw.size <= 1 || classValue->via.raw.ptr[0] != kMessagePackStringTag)
        return nullptr;
    std::string_view className(reinterpret_cast<const char*>(classValue->via.raw.ptr + 1), classValue->via.raw.size - 1);
    if (className == kNilClass)
        return nullptr;
    Class cls = objc_getClass(std::string(className).c_str());

    const MessagePackObject* direct = map.via.map.size == 2 ? scanMap(map, kMutableDirectObjectKey) : nullptr;
    if (direct) {
        if (HV_ASSERTIONS_ENABLED())
            HVAssertWithConditionText(cls && isMutableDirectClass(cls), "(canMessagePackAndMutablyCopyInstance(cls))", "msgPack+mutableCopy optimization applied incorrectly");
        Ref<NSObject> object = MessagePackCreateObject(&_decodingParseState, *direct);
        // Outside data may put any value here; one without a mutable form
        // gives nil rather than an exception.
        if (!object->conformsToProtocol(NSMutableCopying::protocolObject()))
            return nullptr;
        return object->mutableCopy();
    }
    // An unknown class, or one that cannot be made from a coder, gives nil.
    NSCodingInitializer initializer = cls ? objc_codingInitializer(cls) : nullptr;
    if (!initializer)
        return nullptr;
    return initializer(this);
}

const MessagePackObject* HVMessagePackCoder::lookUp(NSString* key) const
{
    if (_decodingObjectStack.empty())
        return nullptr;
    HVMPCDecodingObjectContext& context = _decodingObjectStack.back();
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    Ref<NSData> temporary;
    FastNSStringGetUTF8Bytes(key, &bytes, &length, &temporary);
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    for (uint32_t i = 0; i < context.count; ++i) {
        uint32_t index = static_cast<uint32_t>((static_cast<uint64_t>(context.hint) + i) % context.count);
        const MessagePackObjectKV& entry = context.entries[index];
        if (!isStringRaw(entry.key, text))
            continue;
        if (!i)
            context.hint = static_cast<uint32_t>((static_cast<uint64_t>(context.hint) + 1) % context.count);
        return &entry.val;
    }
    return nullptr;
}

Ref<NSObject> HVMessagePackCoder::decodeObjectForKey(NSString* key)
{
    if (_decodingObjectStack.empty()) {
        HVAssertWithConditionText(!_decodingObjectStack.empty(), "(!_decodingObjectStack.empty())");
        return nullptr;
    }
    const MessagePackObject* value = lookUp(key);
    if (!value)
        return nullptr;
    if (scanMap(*value, kClassKey))
        return decodeNewObject(*value);
    return MessagePackCreateObject(&_decodingParseState, *value);
}

bool HVMessagePackCoder::containsValueForKey(NSString* key) const
{
    return lookUp(key);
}

bool HVMessagePackCoder::decodeBoolForKey(NSString* key)
{
    const MessagePackObject* value = lookUp(key);
    return value && value->via.boolean;
}

int HVMessagePackCoder::decodeIntForKey(NSString* key)
{
    const MessagePackObject* value = lookUp(key);
    return value ? static_cast<int32_t>(value->via.u64) : 0;
}

int32_t HVMessagePackCoder::decodeInt32ForKey(NSString* key)
{
    return decodeIntForKey(key);
}

NSInteger HVMessagePackCoder::decodeIntegerForKey(NSString* key)
{
    return decodeIntForKey(key);
}

int64_t HVMessagePackCoder::decodeInt64ForKey(NSString* key)
{
    const MessagePackObject* value = lookUp(key);
    return value ? value->via.i64 : 0;
}

double HVMessagePackCoder::decodeDoubleForKey(NSString* key)
{
    const MessagePackObject* value = lookUp(key);
    return value ? value->via.f64 : 0;
}

float HVMessagePackCoder::decodeFloatForKey(NSString* key)
{
    return static_cast<float>(decodeDoubleForKey(key));
}

const uint8_t* HVMessagePackCoder::decodeBytesForKey(NSString* key, NSUInteger* returnedLength)
{
    const MessagePackObject* value = lookUp(key);
    if (!value || value->type != MessagePackType::Raw || value->via.raw.size < 1 || value->via.raw.ptr[0] != kMessagePackDataTag)
        NSException::raise(NSInvalidArgumentException, "did not get NSData when decoding bytes for key %@", key);
    uint32_t length = value->via.raw.size - 1;
    if (returnedLength)
        *returnedLength = length;
    if (!length)
        return nullptr;
    auto copy = std::make_unique<uint8_t[]>(length);
    std::memcpy(copy.get(), value->via.raw.ptr + 1, length);
    m_decodedBytes.push_back(std::move(copy));
    return m_decodedBytes.back().get();
}

// MARK: - Other

NSInteger HVMessagePackCoder::versionForClassName(NSString* className)
{
    HVFailAssert("versionForClassName: should not be used with keyed archivers like HVMessagePackCoder");
    (void)className;
    return 0;
}

void HVMessagePackCoder::encodeDataObject(NSData*)
{
    HVFailAssert("HVMessagePackCoder does not support unkeyed archiving!");
}

Ref<NSData> HVMessagePackCoder::decodeDataObject()
{
    HVFailAssert("HVMessagePackCoder does not support unkeyed archiving!");
    return nullptr;
}

void HVMessagePackCoder::encodeBytes(const void* bytes, NSUInteger length)
{
    encodeDataObject(NSData::dataWithBytes(bytes, length).get());
}

const uint8_t* HVMessagePackCoder::decodeBytesWithReturnedLength(NSUInteger* length)
{
    Ref<NSData> data = decodeDataObject();
    if (length)
        *length = 0;
    return nullptr;
}
