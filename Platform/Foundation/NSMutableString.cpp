// NSMutableString.cpp
#include <Foundation/NSMutableString.h>

#include "CodingSupport.h"

#include <Foundation/NSException.h>

#include <vector>

OBJC_REGISTER_CLASS(NSMutableString)

namespace {

[[noreturn]] void raiseNil(const char* method)
{
    NSException::raise(NSInvalidArgumentException, "-[NSMutableString %s]: nil argument", method);
}

void checkRange(const NSString* string, const char* method, NSRange range)
{
    if (range.location > string->length() || range.length > string->length() - range.location)
        NSException::raise(NSRangeException, "-[NSMutableString %s]: Range {%lu, %lu} out of bounds; string length %lu",
            method, range.location, range.length, string->length());
}

}

Ref<NSMutableString> NSMutableString::stringWithCapacity(NSUInteger capacity)
{
    Ref<NSMutableString> string = make<NSMutableString>();
    string->m_characters.reserve(capacity);
    return string;
}

Ref<NSMutableString> NSMutableString::stringWithUTF8String(const char* utf8)
{
    Ref<NSString> string = NSString::stringWithUTF8String(utf8);
    if (!string)
        return nullptr;
    return make<NSMutableString>(string->characters());
}

Ref<NSMutableString> NSMutableString::stringWithString(const NSString* string)
{
    if (!string)
        raiseNil("initWithString:");
    return make<NSMutableString>(string->characters());
}

void NSMutableString::appendString(const NSString* string)
{
    if (!string)
        raiseNil("appendString:");
    invalidateUTF8();
    m_characters += string->characters();
}

void NSMutableString::insertString(const NSString* string, NSUInteger index)
{
    if (!string)
        raiseNil("insertString:atIndex:");
    if (index > length())
        NSException::raise(NSRangeException, "-[NSMutableString insertString:atIndex:]: Range or index out of bounds");
    invalidateUTF8();
    m_characters.insert(index, string->characters());
}

void NSMutableString::deleteCharactersInRange(NSRange range)
{
    checkRange(this, "deleteCharactersInRange:", range);
    invalidateUTF8();
    m_characters.erase(range.location, range.length);
}

void NSMutableString::replaceCharactersInRange(NSRange range, const NSString* string)
{
    if (!string)
        raiseNil("replaceCharactersInRange:withString:");
    checkRange(this, "replaceCharactersInRange:withString:", range);
    invalidateUTF8();
    m_characters.replace(range.location, range.length, string->characters());
}

void NSMutableString::setString(const NSString* string)
{
    if (!string)
        raiseNil("setString:");
    if (string == this)
        return;
    invalidateUTF8();
    m_characters = string->characters();
}

NSUInteger NSMutableString::replaceOccurrencesOfString(const NSString* target, const NSString* replacement, NSStringCompareOptions options, NSRange searchRange)
{
    if (!target)
        raiseNil("replaceOccurrencesOfString:withString:options:range:");
    if (!replacement)
        raiseNil("replaceOccurrencesOfString:withString:options:range:");
    checkRange(this, "replaceOccurrencesOfString:withString:options:range:", searchRange);
    // Find every match first: the replacement may contain the target.
    std::vector<NSRange> matches;
    if (options & NSAnchoredSearch) {
        NSRange match = rangeOfString(target, options, searchRange);
        if (match.location != static_cast<NSUInteger>(NSNotFound))
            matches.push_back(match);
    } else {
        NSRange remaining = searchRange;
        while (remaining.length) {
            NSRange match = rangeOfString(target, static_cast<NSStringCompareOptions>(options & ~NSBackwardsSearch), remaining);
            if (match.location == static_cast<NSUInteger>(NSNotFound) || !match.length)
                break;
            matches.push_back(match);
            remaining = NSMakeRange(NSMaxRange(match), NSMaxRange(searchRange) - NSMaxRange(match));
        }
    }
    if (matches.empty())
        return 0;
    // Copy first: target or replacement may be this string.
    std::u16string with = replacement->characters();
    invalidateUTF8();
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        m_characters.replace(it->location, it->length, with);
    return static_cast<NSUInteger>(matches.size());
}

Ref<NSObject> NSMutableString::copyWithZone() const
{
    return make<NSString>(m_characters);
}

// MARK: - NSCoding

static Ref<NSObject> mutableStringWithCoder(NSCoder* coder)
{
    return NSMutableString::stringWithString(Coding::decodeRequired<NSString>(coder, NSSTR("NS.string")));
}
OBJC_REGISTER_CODING_WITH(NSMutableString, &mutableStringWithCoder)
