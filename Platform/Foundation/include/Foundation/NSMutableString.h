// NSMutableString.h: a string that can be edited in place. Not thread-safe:
// one thread at a time, and UTF8String() results end with the next change.
#pragma once

#include <Foundation/NSString.h>

class NSMutableString : public NSString {
    OBJC_CLASS(NSMutableString, NSString)
public:
    NSMutableString() = default;
    explicit NSMutableString(std::u16string characters) : NSString(std::move(characters)) { }

    static Ref<NSMutableString> string() { return make<NSMutableString>(); }
    static Ref<NSMutableString> stringWithCapacity(NSUInteger capacity);
    // Nil for nil or invalid UTF-8, as NSString::stringWithUTF8String.
    static Ref<NSMutableString> stringWithUTF8String(const char* utf8);
    static Ref<NSMutableString> stringWithString(const NSString* string);
    template<class... Arguments>
    static Ref<NSMutableString> stringWithFormat(const char* format, const Arguments&... arguments)
    {
        return stringWithString(NSString::stringWithFormat(format, arguments...));
    }

    // Out-of-bounds indexes and ranges raise NSRangeException; nil strings
    // raise NSInvalidArgumentException.
    void appendString(const NSString* string);
    template<class... Arguments>
    void appendFormat(const char* format, const Arguments&... arguments)
    {
        appendString(NSString::stringWithFormat(format, arguments...));
    }
    void insertString(const NSString* string, NSUInteger index);
    void deleteCharactersInRange(NSRange range);
    void replaceCharactersInRange(NSRange range, const NSString* string);
    void setString(const NSString* string);
    // The number of replacements made.
    NSUInteger replaceOccurrencesOfString(const NSString* target, const NSString* replacement, NSStringCompareOptions options, NSRange searchRange);

    Ref<NSObject> copyWithZone() const override;
};
