// NSKeyedArchiver.h: writes an object graph as a keyed archive.
//
// The archive is a property list {"$archiver": "NSKeyedArchiver",
// "$version": 100000, "$top": {"root": UID}, "$objects": [...]}: "$objects"
// starts with "$null" (UID 0) and holds every object once, so shared
// objects and cycles come back as they were. Strings, numbers and data are
// stored as they are; other objects as a dictionary of their keys with
// "$class", a reference to {"$classname", "$classes"}.
//
//   Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(object);
//
// Objects that are not strings, numbers or data must adopt NSCoding. One
// archiver writes one archive, from one thread.
#pragma once

#include <Foundation/NSCoder.h>
#include <Foundation/NSPropertyListSerialization.h>

#include <cstdint>
#include <memory>

class NSData;
class NSMutableData;

class NSKeyedArchiver : public NSCoder {
    OBJC_CLASS(NSKeyedArchiver, NSCoder)
public:
    // initRequiringSecureCoding:; the archive is encodedData once finished.
    explicit NSKeyedArchiver(bool requiresSecureCoding);
    NSKeyedArchiver() : NSKeyedArchiver(false) { }
    // initForWritingWithMutableData:: finishEncoding appends the archive to
    // the data.
    explicit NSKeyedArchiver(NSMutableData* data);
    ~NSKeyedArchiver() override;

    // The archive of the object under "root" (nil gives a valid archive of
    // nil). Raises NSInvalidArgumentException when an object cannot be coded.
    static Ref<NSData> archivedDataWithRootObject(NSObject* rootObject);
    // archiveRootObject:toFile:: writes the archive atomically; NO when the
    // file cannot be written.
    static bool archiveRootObject(NSObject* rootObject, NSString* path);

    // Binary (the default) or XML; set before finishing.
    NSPropertyListFormat outputFormat() const { return m_outputFormat; }
    void setOutputFormat(NSPropertyListFormat format);

    bool requiresSecureCoding() const override { return m_requiresSecureCoding; }

    // Writes the archive; later encode calls raise.
    void finishEncoding();
    // The archive, finishing it first when needed.
    Ref<NSData> encodedData();

    void encodeObject(NSObject* object, NSString* key) override;
    // Writes a reference that stays nil unless the object is also encoded
    // unconditionally somewhere in the archive.
    void encodeConditionalObject(NSObject* object, NSString* key) override;
    void encodeBool(bool value, NSString* key) override;
    void encodeInt(int value, NSString* key) override;
    void encodeInt32(int32_t value, NSString* key) override;
    void encodeInt64(int64_t value, NSString* key) override;
    void encodeInteger(NSInteger value, NSString* key) override;
    void encodeFloat(float value, NSString* key) override;
    void encodeDouble(double value, NSString* key) override;
    void encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key) override;
    void encodeArrayOfObjects(std::span<NSObject* const> objects, NSString* key) override;

private:
    struct State;
    // The key as the archive stores it; raises when the key is nil.
    static Ref<NSString> storedKey(NSString* key, const char* selector);
    void setObjectValue(NSObject* value, NSString* key, const char* selector);
    // The object's slot in the archive (its number once it is written),
    // writing the object first unless it is written already or the
    // reference is conditional.
    uint32_t referenceTo(NSObject* object, bool conditional);
    void checkNotFinished(const char* selector) const;

    std::unique_ptr<State> m_state;
    Ref<NSMutableData> m_data;
    Ref<NSData> m_encodedData;
    NSPropertyListFormat m_outputFormat { NSPropertyListBinaryFormat_v1_0 };
    bool m_requiresSecureCoding { false };
    bool m_finished { false };
};
