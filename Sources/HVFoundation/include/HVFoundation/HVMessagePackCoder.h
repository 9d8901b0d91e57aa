// HVMessagePackCoder.h: a keyed archiver and unarchiver in one object that
// writes an object graph as a MessagePack archive and reads it back.
//
// The archive is the map {"meta": {"systemVersion": v}, "root": value}.
// Plain values (strings, numbers, data, dates, null, and arrays, sets and
// dictionaries of plain values) are written as they are; other objects as
// an object map that names their class in "$__HV_class", followed by the
// keys their NSCoding encodeWithCoder wrote; reading makes such objects with
// the initializer their class registered (OBJC_REGISTER_CODING), and an
// unknown class gives nil. Archives are trees: an object met again while it
// is being encoded (a cycle) raises NSInvalidArgumentException.
//
//   Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
//   Ref<NSData> archive = coder->packedDataWithRootObject(dictionary);
//   Ref<NSObject> copy = coder->unpackObjectWithData(archive);
//
// One archive at a time; each pack or unpack leaves the coder ready for the
// next. Use from one thread at a time.
#pragma once

#include <HVFoundation/MessagePack.h>

#include <Foundation/NSCoder.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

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

class HVMessagePackCoder : public NSCoder {
    OBJC_CLASS(HVMessagePackCoder, NSCoder)
public:
    HVMessagePackCoder();
    ~HVMessagePackCoder() override;

    // The system version written when encoding.
    static constexpr uint32_t kPlatformSystemVersion = 1000;

    // MARK: Archiving
    Ref<NSData> packedDataWithRootObject(NSObject* object);
    void encodeRootObject(NSObject* object);
    void encodeObject(NSObject* object, NSString* key) override;
    void encodeBool(bool value, NSString* key) override;
    void encodeInt(int value, NSString* key) override;
    void encodeInt32(int32_t value, NSString* key) override;
    void encodeInteger(NSInteger value, NSString* key) override;
    void encodeInt64(int64_t value, NSString* key) override;
    void encodeFloat(float value, NSString* key) override;
    void encodeDouble(double value, NSString* key) override;
    void encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key) override;
    // Makes room for n values (and the class entry) in the current object.
    void willEncodeNSubobjects(NSInteger numberOfSubobjects);
    void finishEncoding();
    bool allowsKeyedCoding() const override { return true; }

    NSData* data() const { return m_data.get(); }
    void setData(NSData* data);

    // MARK: Unarchiving
    // The root object, or nil when the data holds no complete value; raises
    // NSInvalidArgumentException when the value is not an archive.
    Ref<NSObject> unpackObjectWithData(NSData* data);
    Ref<NSObject> decodeObjectForKey(NSString* key) override;
    bool containsValueForKey(NSString* key) const override;
    bool decodeBoolForKey(NSString* key) override;
    int decodeIntForKey(NSString* key) override;
    int32_t decodeInt32ForKey(NSString* key) override;
    NSInteger decodeIntegerForKey(NSString* key) override;
    int64_t decodeInt64ForKey(NSString* key) override;
    float decodeFloatForKey(NSString* key) override;
    double decodeDoubleForKey(NSString* key) override;
    // A copy of the data's bytes that lives as long as the coder; null when
    // the length is 0. Raises when the value is not data.
    const uint8_t* decodeBytesForKey(NSString* key, NSUInteger* returnedLength) override;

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
    // Moves the lookup hint, also for containsValueForKey.
    const MessagePackObject* lookUp(NSString* key) const;
    void append(NSString* key, Ref<NSObject> value);
    void writeContext(MessagePackPacker* packer, const HVMPCEncodingObjectContext& context);

    std::vector<HVMPCEncodingObjectContext*> _encodingContextStack;
    // The objects whose encodeWithCoder is running, innermost last.
    std::vector<const NSObject*> m_objectsBeingEncoded;
    mutable std::vector<HVMPCDecodingObjectContext> _decodingObjectStack;
    MessagePackParseState _decodingParseState;
    Ref<NSObject> _rootObject;
    HVMPCEncodingObjectContext _encodingRootContext;
    uint32_t _systemVersion { kPlatformSystemVersion };
    Ref<NSData> m_data;
    std::vector<std::unique_ptr<uint8_t[]>> m_decodedBytes;
};
