// HVModelValueTransformers.cpp
#include <HVDataModelInfra/HVModelValueTransformers.h>

#include <HVBase/HVAssert.h>
#include <HVFoundation/HVMessagePackCoder.h>
#include <HVFoundation/MessagePack.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSURL.h>

#include <cstring>
#include <vector>

OBJC_REGISTER_CLASS(HVURLValueTransformer)
OBJC_REGISTER_CLASS(HVURLOrderedSetValueTransformer)
OBJC_REGISTER_CLASS(MessagePackValueTransformer)
OBJC_REGISTER_CLASS(HVMessagePackCoderValueTransformer)

static Ref<NSData> packed(const NSObject* value)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(8192);
    MessagePackPacker packer = MessagePackVectorPacker(&bytes);
    MessagePackPackObject(&packer, value);
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

// The value of the data, or nil when it holds no complete value.
static Ref<NSObject> unpacked(NSData* data)
{
    if (!data || !data->length())
        return nullptr;
    MessagePackUnpacked result;
    if (MessagePackUnpack(data->bytes(), data->length(), &result) != MessagePackUnpackResult::Success)
        return nullptr;
    MessagePackParseState state;
    MessagePackStringCacheInit(&state);
    Ref<NSObject> object = MessagePackCreateObject(&state, result.root());
    MessagePackStringCacheDestroy(&state);
    return object;
}

// MARK: - URL

Class HVURLValueTransformer::transformedValueClass() const
{
    return NSData::classObject();
}

Ref<NSObject> HVURLValueTransformer::transformedValue(NSObject* value) const
{
    auto* url = dyn_cast<NSURL>(value);
    if (!url)
        return NSData::data();
    Ref<NSString> string = url->absoluteString();
    const char* utf8 = string->UTF8String();
    return NSData::dataWithBytes(utf8, std::strlen(utf8));
}

Ref<NSObject> HVURLValueTransformer::reverseTransformedValue(NSObject* value) const
{
    auto* data = dyn_cast<NSData>(value);
    if (!data || !data->length())
        return nullptr;
    Ref<NSString> string = NSString::stringWithBytes(data->bytes(), data->length(), NSUTF8StringEncoding);
    return string ? NSURL::URLWithString(string) : nullptr;
}

// MARK: - Ordered set of URLs

Class HVURLOrderedSetValueTransformer::transformedValueClass() const
{
    return NSData::classObject();
}

Ref<NSObject> HVURLOrderedSetValueTransformer::transformedValue(NSObject* value) const
{
    auto* set = dyn_cast<NSOrderedSet>(value);
    if (!set)
        return NSData::data();
    Ref<NSMutableArray> strings = NSMutableArray::array();
    for (NSObject* each : *set) {
        if (auto* url = dyn_cast<NSURL>(each))
            strings->addObject(url->absoluteString());
    }
    return packed(strings.get());
}

Ref<NSObject> HVURLOrderedSetValueTransformer::reverseTransformedValue(NSObject* value) const
{
    Ref<NSArray> strings = dyn_cast<NSArray>(unpacked(dyn_cast<NSData>(value)));
    if (!strings)
        return nullptr;
    Ref<NSMutableOrderedSet> urls = NSMutableOrderedSet::orderedSet();
    for (NSObject* each : *strings) {
        auto* string = dyn_cast<NSString>(each);
        if (Ref<NSURL> url = string ? NSURL::URLWithString(string) : nullptr)
            urls->addObject(url);
    }
    return urls;
}

// MARK: - MessagePack

Class MessagePackValueTransformer::transformedValueClass() const
{
    return NSData::classObject();
}

Ref<NSObject> MessagePackValueTransformer::transformedValue(NSObject* value) const
{
    return value ? packed(value) : nullptr;
}

Ref<NSObject> MessagePackValueTransformer::reverseTransformedValue(NSObject* value) const
{
    HVAssert(dyn_cast<NSData>(value), "([value isKindOfClass:[NSData class]])");
    return unpacked(dyn_cast<NSData>(value));
}

Class HVMessagePackCoderValueTransformer::transformedValueClass() const
{
    return NSData::classObject();
}

Ref<NSObject> HVMessagePackCoderValueTransformer::transformedValue(NSObject* value) const
{
    if (!value)
        return nullptr;
    // A coder serves one archive at a time; each call has its own.
    return make<HVMessagePackCoder>()->packedDataWithRootObject(value);
}

Ref<NSObject> HVMessagePackCoderValueTransformer::reverseTransformedValue(NSObject* value) const
{
    auto* data = dyn_cast<NSData>(value);
    if (!data || !data->length())
        return nullptr;
    try {
        return make<HVMessagePackCoder>()->unpackObjectWithData(data);
    } catch (const ObjCException&) {
        return nullptr;
    }
}

void HVRegisterModelValueTransformers()
{
    static const bool registered = [] {
        NSValueTransformer::setValueTransformer(make<HVURLValueTransformer>(), NSSTR("HVURLValueTransformer"));
        NSValueTransformer::setValueTransformer(make<HVURLOrderedSetValueTransformer>(), NSSTR("HVURLOrderedSetValueTransformer"));
        NSValueTransformer::setValueTransformer(make<MessagePackValueTransformer>(), NSSTR("MessagePackValueTransformer"));
        NSValueTransformer::setValueTransformer(make<HVMessagePackCoderValueTransformer>(), NSSTR("HVMessagePackCoderValueTransformer"));
        return true;
    }();
    (void)registered;
}
