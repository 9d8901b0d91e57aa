// HVMessagePackCoder.h: a keyed archiver and unarchiver in one object that
// writes an object graph as a MessagePack archive and reads it back.
//
// The archive is the map {"meta": {"systemVersion": v}, "root": value}.
// Plain values (strings, numbers, data, dates, null, and arrays, sets and
// dictionaries of plain values) are written as they are; other objects as
// an object map that names their class in "$__HV_class", followed by the
// keys their coding wrote.
//
//   Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
//   Ref<NSData> archive = coder->packedDataWithRootObject(dictionary);
//   Ref<NSObject> copy = coder->unpackObjectWithData(archive);
//
// One archive at a time; each pack or unpack leaves the coder ready for the
// next. Use from one thread at a time.
#pragma once

#include <HVFoundation/MessagePack.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <ObjC/NSObject.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The not yet written object map of one object.
struct HVMPCEncodingObjectContext {
    // In encoding order; a pair with no value stands for the next child.
    std::vector<std::pair<Ref<NSString>, Ref<NSObject>>> _encodedObjects;
    std::vector<std::unique_ptr<HVMPCEncodingObjectContext>> _contexts;

    void clear()
    {
        _encodedObjects.clear();
        _contexts.clear();
    }
};

// One object map being read.
struct HVMPCDecodingObjectContext {
    uint32_t count;
    const MessagePackObjectKV* entries;
    uint32_t hint;
};

class HVMessagePackCoder : public NSObject {
    OBJC_CLASS(HVMessagePackCoder, NSObject)
public:
    HVMessagePackCoder();
    ~HVMessagePackCoder() override;

    // The system version written when encoding.
    static constexpr uint32_t kPlatformSystemVersion = 1000;

    // MARK: Archiving
    Ref<NSData> packedDataWithRootObject(NSObject* object);
    void encodeRootObject(NSObject* object);
    void encodeObject(NSObject* object, NSString* key);
    void encodeBool(bool value, NSString* key);
    void encodeInt(int32_t value, NSString* key);
    void encodeInt32(int32_t value, NSString* key);
    void encodeInteger(NSInteger value, NSString* key);
    void encodeInt64(int64_t value, NSString* key);
    void encodeFloat(float value, NSString* key);
    void encodeDouble(double value, NSString* key);
    void encodeBytes(const void* bytes, NSUInteger length, NSString* key);
    // Makes room for n values (and the class entry) in the current object.
    void willEncodeNSubobjects(NSInteger numberOfSubobjects);
    void finishEncoding();
    bool allowsKeyedCoding() const { return true; }

    NSData* data() const { return m_data.get(); }
    void setData(NSData* data);

    // MARK: Unarchiving
    // The root object, or nil when the data holds no complete value; raises
    // NSInvalidArgumentException when the value is not an archive.
    Ref<NSObject> unpackObjectWithData(NSData* data);
    Ref<NSObject> decodeObjectForKey(NSString* key);
    bool containsValueForKey(NSString* key);
    bool decodeBoolForKey(NSString* key);
    int32_t decodeIntForKey(NSString* key);
    int32_t decodeInt32ForKey(NSString* key);
    NSInteger decodeIntegerForKey(NSString* key);
    int64_t decodeInt64ForKey(NSString* key);
    float decodeFloatForKey(NSString* key);
    double decodeDoubleForKey(NSString* key);
    // A copy of the data's bytes that lives as long as the coder; null when
    // the length is 0. Raises when the value is not data.
    const uint8_t* decodeBytesForKey(NSString* key, NSUInteger* returnedLength);

    // MARK: Other
    uint32_t systemVersion() const { return _systemVersion; }
    NSInteger versionForClassName(NSString* className);

    // Unkeyed coding is not supported: each reports and does nothing.
    void encodeDataObject(NSData* data);
    Ref<NSData> decodeDataObject();
    void encodeBytes(const void* bytes, NSUInteger length);
    const uint8_t* decodeBytesWithReturnedLength(NSUInteger* length);

private:
    void prepareForReuse();
    Ref<NSObject> decodeNewObject(const MessagePackObject& map);
    const MessagePackObject* lookUp(NSString* key);
    void append(NSString* key, Ref<NSObject> value);
    void writeContext(MessagePackPacker* packer, const HVMPCEncodingObjectContext& context);

    std::vector<HVMPCEncodingObjectContext*> _encodingContextStack;
    std::vector<HVMPCDecodingObjectContext> _decodingObjectStack;
    MessagePackParseState _decodingParseState;
    Ref<NSObject> _rootObject;
    HVMPCEncodingObjectContext _encodingRootContext;
    uint32_t _systemVersion { kPlatformSystemVersion };
    Ref<NSData> m_data;
    std::vector<std::unique_ptr<uint8_t[]>> m_decodedBytes;
};
