// NSData.h: immutable and mutable byte buffers.
//
// NSData is immutable and may be shared between threads; NSMutableData is
// not thread-safe. Ranges out of bounds raise NSRangeException.
#pragma once

#include <Foundation/NSCoder.h>
#include <Foundation/NSRange.h>
#include <ObjC/NSObject.h>

#include <cstdint>
#include <string_view>
#include <vector>

class NSError;
class NSString;

enum NSDataBase64EncodingOptions : NSUInteger {
    NSDataBase64Encoding64CharacterLineLength = 1u << 0,
    NSDataBase64Encoding76CharacterLineLength = 1u << 1,
    NSDataBase64EncodingEndLineWithCarriageReturn = 1u << 4,
    NSDataBase64EncodingEndLineWithLineFeed = 1u << 5,
};

enum NSDataBase64DecodingOptions : NSUInteger {
    NSDataBase64DecodingIgnoreUnknownCharacters = 1u << 0,
};

enum NSDataReadingOptions : NSUInteger {
    NSDataReadingMappedIfSafe = 1u << 0,
    NSDataReadingUncached = 1u << 1,
    NSDataReadingMappedAlways = 1u << 3,
};

enum NSDataSearchOptions : NSUInteger {
    NSDataSearchBackwards = 1u << 0,
    NSDataSearchAnchored = 1u << 1,
};

enum NSDataWritingOptions : NSUInteger {
    NSDataWritingAtomic = 1u << 0,
    NSDataWritingWithoutOverwriting = 1u << 1,
};

class NSData : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSData, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: the bytes under "NS.data" (keyed archives store NSData itself as data).
    void encodeWithCoder(NSCoder* coder) const override;
    NSData() = default;
    NSData(const void* bytes, NSUInteger length);
    explicit NSData(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }

    static Ref<NSData> data() { return make<NSData>(); }
    static Ref<NSData> dataWithBytes(const void* bytes, NSUInteger length) { return make<NSData>(bytes, length); }
    static Ref<NSData> dataWithData(const NSData* data);
    // Nil when the text is not Base64 (unknown characters are skipped only
    // with NSDataBase64DecodingIgnoreUnknownCharacters).
    static Ref<NSData> dataWithBase64EncodedString(const NSString* base64, NSDataBase64DecodingOptions options = {});
    static Ref<NSData> dataWithBase64EncodedData(const NSData* base64, NSDataBase64DecodingOptions options = {});
    // Nil when the file cannot be read; the error slot gets an
    // NSCocoaErrorDomain error then.
    static Ref<NSData> dataWithContentsOfFile(const NSString* path);
    static Ref<NSData> dataWithContentsOfFile(const NSString* path, NSDataReadingOptions options, Ref<NSError>* error);

    const void* bytes() const { return m_bytes.data(); }
    NSUInteger length() const { return static_cast<NSUInteger>(m_bytes.size()); }
    // The bytes as a view (a C++ convenience).
    std::string_view view() const { return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() }; }
    void getBytes(void* buffer, NSUInteger length) const;
    void getBytes(void* buffer, NSRange range) const;
    Ref<NSData> subdataWithRange(NSRange range) const;
    // {NSNotFound, 0} when absent or when search is empty.
    NSRange rangeOfData(const NSData* search, NSDataSearchOptions options, NSRange range) const;
    bool isEqualToData(const NSData* other) const;

    Ref<NSString> base64EncodedStringWithOptions(NSDataBase64EncodingOptions options = {}) const;
    Ref<NSData> base64EncodedDataWithOptions(NSDataBase64EncodingOptions options = {}) const;

    bool writeToFile(const NSString* path, bool atomically) const;
    bool writeToFile(const NSString* path, NSDataWritingOptions options, Ref<NSError>* error) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<0102abcd 0e>": lowercase hex, a space after every four bytes.
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSData> copy() const;
    Ref<class NSMutableData> mutableCopy() const;

protected:
    std::vector<uint8_t> m_bytes;
};

class NSMutableData : public NSData {
    OBJC_CLASS(NSMutableData, NSData)
public:
    NSMutableData() = default;
    NSMutableData(const void* bytes, NSUInteger length) : NSData(bytes, length) { }
    explicit NSMutableData(std::vector<uint8_t> bytes) : NSData(std::move(bytes)) { }

    static Ref<NSMutableData> data() { return make<NSMutableData>(); }
    static Ref<NSMutableData> dataWithCapacity(NSUInteger capacity);
    // Zero-filled.
    static Ref<NSMutableData> dataWithLength(NSUInteger length);
    static Ref<NSMutableData> dataWithBytes(const void* bytes, NSUInteger length) { return make<NSMutableData>(bytes, length); }
    static Ref<NSMutableData> dataWithData(const NSData* data);

    void* mutableBytes() { return m_bytes.data(); }
    void appendBytes(const void* bytes, NSUInteger length);
    void appendData(const NSData* data);
    // New bytes are zero.
    void setLength(NSUInteger length);
    void increaseLengthBy(NSUInteger extraLength);
    // Writes range.length bytes over the range.
    void replaceBytesInRange(NSRange range, const void* bytes);
    // Replaces the range with length bytes (the data grows or shrinks).
    void replaceBytesInRange(NSRange range, const void* bytes, NSUInteger length);
    void resetBytesInRange(NSRange range);
    void setData(const NSData* data);

    Ref<NSObject> copyWithZone() const override;
};
