// NSString.h: immutable Unicode strings with the platform's semantics.
//
// Lengths, indexes and ranges count UTF-16 units. A nil string (a null Ref)
// differs from the empty string. Strings are immutable and may be shared
// between threads; NSMutableString is not thread-safe.
#pragma once

#include <Foundation/NSCoder.h>
#include <Foundation/NSFormatArgument.h>
#include <Foundation/NSRange.h>
#include <ObjC/NSObject.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

class NSArray;
class NSCharacterSet;
class NSData;
class NSLocale;
class NSStringStorage;

using unichar = char16_t;

enum NSStringCompareOptions : NSUInteger {
    NSCaseInsensitiveSearch = 1,
    NSLiteralSearch = 2,
    NSBackwardsSearch = 4,
    NSAnchoredSearch = 8,
    NSNumericSearch = 64,
    NSDiacriticInsensitiveSearch = 128,
    NSWidthInsensitiveSearch = 256,
    NSForcedOrderingSearch = 512,
    NSRegularExpressionSearch = 1024,
};
inline NSStringCompareOptions operator|(NSStringCompareOptions a, NSStringCompareOptions b)
{
    return static_cast<NSStringCompareOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

enum NSComparisonResult : NSInteger {
    NSOrderedAscending = -1,
    NSOrderedSame = 0,
    NSOrderedDescending = 1,
};

enum NSStringEncoding : NSUInteger {
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
    NSUTF16StringEncoding = 10,
    NSUTF16BigEndianStringEncoding = 0x90000100,
    NSUTF16LittleEndianStringEncoding = 0x94000100,
};

class NSString : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSString, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: "NS.string" (keyed archives store NSString itself as a string).
    void encodeWithCoder(NSCoder* coder) const override;
    NSString() = default;
    explicit NSString(std::u16string characters) : m_characters(std::move(characters)) { }
    ~NSString() override;

    // Every string's block has room after the object for a short string
    // kept as Latin-1 (below), so that those and the others share a size
    // class of the object memory cache.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size) noexcept;

    // MARK: Creation. Invalid UTF-8 gives nil, as on the platform.
    static Ref<NSString> string();
    static Ref<NSString> stringWithUTF8String(const char* utf8);
    static Ref<NSString> stringWithUTF8String(std::string_view utf8);
    static Ref<NSString> stringWithCharacters(const unichar* characters, NSUInteger length);
    static Ref<NSString> stringWithString(NSString* string);
    static Ref<NSString> stringWithData(NSData* data, NSStringEncoding encoding);
    static Ref<NSString> stringWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding);

    // The platform's format set: %@ (description, "(null)" for nil), %p
    // ("0x" and lowercase hex), %d %i %u %x %X %o %c with 32-bit width (also
    // with l and z), %lld %llu %qd, %hd %hhd, %f %e %g %a, %s (UTF-8), %S
    // (UTF-16), %C, %%, flags, width, precision, * and positions (%1$@).
    template<class... Arguments>
    static Ref<NSString> stringWithFormat(NSString* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        return stringWithFormatArguments(format, std::span(list, sizeof...(Arguments)));
    }
    template<class... Arguments>
    static Ref<NSString> stringWithFormat(const char* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        return stringWithFormatArguments(format, std::span(list, sizeof...(Arguments)));
    }
    static Ref<NSString> stringWithFormatArguments(NSString* format, std::span<const NSFormatArgument> arguments);
    static Ref<NSString> stringWithFormatArguments(const char* format, std::span<const NSFormatArgument> arguments);

    // A string that lives for the process (see NSSTR).
    static NSString* constantString(const char* utf8);

    // MARK: Contents
    NSUInteger length() const { return m_isLatin1 ? m_latin1Length : static_cast<NSUInteger>(m_characters.size()); }
    unichar characterAtIndex(NSUInteger index) const;
    void getCharacters(unichar* buffer, NSRange range) const;
    // UTF-8 bytes, NUL-terminated; valid while the string lives and, for a
    // mutable string, until it is changed.
    const char* UTF8String() const;
    NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding encoding) const;
    Ref<NSData> dataUsingEncoding(NSStringEncoding encoding) const;
    Ref<NSData> dataUsingEncoding(NSStringEncoding encoding, bool allowLossyConversion) const;
    // The UTF-16 units. A string kept as Latin-1 makes them on the first
    // call and keeps them while it lives.
    const std::u16string& characters() const { return m_isLatin1 ? widenedCharacters() : m_characters; }
    // The whole string as UTF-8, NUL characters included.
    std::string utf8() const;

    // MARK: Comparison
    bool isEqualToString(const NSString* other) const;
    NSComparisonResult compare(const NSString* other) const;
    NSComparisonResult compare(const NSString* other, NSStringCompareOptions options) const;
    NSComparisonResult compare(const NSString* other, NSStringCompareOptions options, NSRange range) const;
    NSComparisonResult compare(const NSString* other, NSStringCompareOptions options, NSRange range, NSLocale* locale) const;
    NSComparisonResult caseInsensitiveCompare(const NSString* other) const;
    NSComparisonResult localizedCompare(const NSString* other) const;
    NSComparisonResult localizedCaseInsensitiveCompare(const NSString* other) const;
    NSComparisonResult localizedStandardCompare(const NSString* other) const;
    bool hasPrefix(const NSString* prefix) const;
    bool hasSuffix(const NSString* suffix) const;

    // MARK: Searching
    NSRange rangeOfString(const NSString* search) const;
    NSRange rangeOfString(const NSString* search, NSStringCompareOptions options) const;
    NSRange rangeOfString(const NSString* search, NSStringCompareOptions options, NSRange range) const;
    NSRange rangeOfCharacterFromSet(const NSCharacterSet* set) const;
    NSRange rangeOfCharacterFromSet(const NSCharacterSet* set, NSStringCompareOptions options) const;
    NSRange rangeOfCharacterFromSet(const NSCharacterSet* set, NSStringCompareOptions options, NSRange range) const;
    bool containsString(const NSString* other) const;
    NSRange rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const;

    // MARK: Derived strings
    Ref<NSString> substringFromIndex(NSUInteger index) const;
    Ref<NSString> substringToIndex(NSUInteger index) const;
    Ref<NSString> substringWithRange(NSRange range) const;
    Ref<NSString> stringByAppendingString(const NSString* other) const;
    template<class... Arguments>
    Ref<NSString> stringByAppendingFormat(const char* format, const Arguments&... arguments) const
    {
        return stringByAppendingString(stringWithFormat(format, arguments...));
    }
    Ref<NSString> stringByReplacingOccurrencesOfString(const NSString* target, const NSString* replacement) const;
    Ref<NSString> stringByReplacingOccurrencesOfString(const NSString* target, const NSString* replacement, NSStringCompareOptions options, NSRange range) const;
    Ref<NSString> stringByReplacingCharactersInRange(NSRange range, const NSString* replacement) const;
    Ref<NSString> stringByTrimmingCharactersInSet(const NSCharacterSet* set) const;
    Ref<NSString> stringByPaddingToLength(NSUInteger length, const NSString* pad, NSUInteger startingAtIndex) const;
    Ref<NSArray> componentsSeparatedByString(const NSString* separator) const;
    Ref<NSArray> componentsSeparatedByCharactersInSet(const NSCharacterSet* set) const;

    // MARK: Case
    Ref<NSString> lowercaseString() const;
    Ref<NSString> uppercaseString() const;
    Ref<NSString> capitalizedString() const;
    Ref<NSString> lowercaseStringWithLocale(NSLocale* locale) const;
    Ref<NSString> uppercaseStringWithLocale(NSLocale* locale) const;

    // MARK: Numeric values (leading whitespace skipped, parsing stops at the
    // first character that does not fit; 0 when nothing fits).
    int32_t intValue() const;
    NSInteger integerValue() const;
    long long longLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;

    // MARK: Paths
    Ref<NSString> lastPathComponent() const;
    Ref<NSString> pathExtension() const;
    Ref<NSString> stringByDeletingLastPathComponent() const;
    Ref<NSString> stringByDeletingPathExtension() const;
    Ref<NSString> stringByAppendingPathComponent(const NSString* component) const;
    Ref<NSString> stringByAppendingPathExtension(const NSString* extension) const;
    Ref<NSArray> pathComponents() const;
    Ref<NSString> stringByStandardizingPath() const;
    Ref<NSString> stringByExpandingTildeInPath() const;
    bool isAbsolutePath() const;

    // MARK: Percent escapes
    Ref<NSString> stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const;
    Ref<NSString> stringByReplacingPercentEscapesUsingEncoding(NSStringEncoding encoding) const;
    // UTF-8 bytes of characters outside the set become %XX (uppercase hex).
    Ref<NSString> stringByAddingPercentEncodingWithAllowedCharacters(const NSCharacterSet* allowed) const;
    // Nil when an escape is malformed or the bytes are not UTF-8.
    Ref<NSString> stringByRemovingPercentEncoding() const;

    // MARK: NSObject
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSString> copy() const;
    Ref<class NSMutableString> mutableCopy() const;

protected:
    // Mutable strings drop the cached UTF-8 text when they change.
    void invalidateUTF8() const;

    // The characters of strings kept as UTF-16, mutable strings included;
    // empty for strings kept as Latin-1.
    std::u16string m_characters;

private:
    // Immutable strings whose characters are all below U+0100 may keep one
    // byte per character, in the same block after the object, with their
    // hash cached (made by NSStringStorage: UTF-8 text, JSON, constants).
    friend class NSStringStorage;
    static constexpr size_t kLatin1InlineCapacity = 24; // characters and the NUL
    struct Latin1Tag {
    };
    NSString(Latin1Tag, uint32_t length, bool isASCII)
        : m_latin1Length(length)
        , m_isLatin1(true)
        , m_isASCII(isASCII)
    {
    }
    const uint8_t* latin1() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    const std::u16string& widenedCharacters() const;

    mutable std::atomic<std::string*> m_utf8 { nullptr };
    mutable std::atomic<std::u16string*> m_widened { nullptr };
    mutable std::atomic<uint32_t> m_hash { 0 }; // Latin-1 strings; 0 until asked
    uint32_t m_latin1Length { 0 };
    bool m_isLatin1 { false };
    bool m_isASCII { false };
};

// @"text": a string constant that lives for the process, made once per use site.
#define NSSTR(text) ([]() -> NSString* { static NSString* const s = NSString::constantString(text); return s; }())

// NSLog: the format written to standard error with the process name and time.
template<class... Arguments>
void NSLog(const char* format, const Arguments&... arguments);
void NSLogv(NSString* message);
template<class... Arguments>
void NSLog(const char* format, const Arguments&... arguments)
{
    NSLogv(NSString::stringWithFormat(format, arguments...));
}
