// NSKeyedUnarchiver.h: reads a keyed archive (binary or XML property list)
// back into objects. See NSKeyedArchiver.h for the format.
//
//   Ref<NSObject> object = NSKeyedUnarchiver::unarchiveObjectWithData(archive);
//
// Archives are outside input: damaged, truncated or foreign data raises
// NSInvalidArgumentException when the unarchiver is made, and what is found
// wrong while decoding (a reference out of range, an unknown class, a value
// of the wrong kind) raises NSInvalidUnarchiveOperationException. Nothing is
// read beyond the data. One unarchiver reads one archive, from one thread.
#pragma once

#include <Foundation/NSCoder.h>

#include <memory>

class NSData;
class NSNumber;

class NSKeyedUnarchiver : public NSCoder {
    OBJC_CLASS(NSKeyedUnarchiver, NSCoder)
public:
    // initForReadingWithData:; raises NSInvalidArgumentException for nil
    // data or data that is not a keyed archive.
    explicit NSKeyedUnarchiver(NSData* data);
    ~NSKeyedUnarchiver() override;

    // The root object ("root"); raises as the constructor and decoding do.
    static Ref<NSObject> unarchiveObjectWithData(NSData* data);
    // Nil when the file cannot be read; raises for a damaged archive.
    static Ref<NSObject> unarchiveObjectWithFile(NSString* path);

    // With secure coding on, only classes adopting NSSecureCoding are made.
    bool requiresSecureCoding() const override { return m_requiresSecureCoding; }
    void setRequiresSecureCoding(bool requiresSecureCoding) { m_requiresSecureCoding = requiresSecureCoding; }

    // Ends decoding; later decode calls raise.
    void finishDecoding();

    bool containsValueForKey(NSString* key) const override;
    Ref<NSObject> decodeObjectForKey(NSString* key) override;
    bool decodeBoolForKey(NSString* key) override;
    int decodeIntForKey(NSString* key) override;
    int32_t decodeInt32ForKey(NSString* key) override;
    int64_t decodeInt64ForKey(NSString* key) override;
    NSInteger decodeIntegerForKey(NSString* key) override;
    float decodeFloatForKey(NSString* key) override;
    double decodeDoubleForKey(NSString* key) override;
    // The bytes belong to the archive and live as long as the unarchiver.
    const uint8_t* decodeBytesForKey(NSString* key, NSUInteger* returnedLength) override;
    std::vector<Ref<NSObject>> decodeArrayOfObjectsForKey(NSString* key) override;
    void setObjectBeingDecoded(NSObject* object) override;

private:
    struct State;
    NSObject* archivedValueForKey(NSString* key, const char* selector) const;
    NSNumber* numberForKey(NSString* key, const char* selector) const;
    int32_t int32ForKey(NSString* key, const char* selector) const;
    Ref<NSObject> decodeObjectWithUID(uint64_t uid, NSString* key);

    std::unique_ptr<State> m_state;
    bool m_requiresSecureCoding { false };
};
