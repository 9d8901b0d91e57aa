// NSString+HVBase.h: string helpers (the platform's NSString category
// HVBase, with the HVID identifiers and HVStringsEqual).
//
// Category methods are free functions taking the receiver first. As a
// message to nil would, each answers nil, 0 or NO for a nil receiver unless
// it says otherwise. Lengths, indexes and ranges count UTF-16 units unless
// code points are named. Stateless; any thread.
#pragma once

#include <Foundation/NSRange.h>
#include <Foundation/NSString.h>

#include <functional>
#include <initializer_list>

class NSCharacterSet;
class NSData;
class NSMutableString;

// A step of hv_enumerateKeyPathComponentsWithContext.
using HVKeyPathComponentBlock = std::function<Ref<NSObject>(NSString* component, NSObject* context, bool* stop)>;

namespace hv {

// +isNilOrWhiteSpace: YES for nil and for a string of nothing but white
// space and line breaks.
bool isNilOrWhiteSpace(NSString* string);
// location < length and location + range length <= length (so an empty
// range at the very end is not valid).
bool isValidRange(NSString* string, NSRange range);
// MD5 (32 digits) and SHA-1 (40 digits) of the UTF-8 bytes up to the first
// zero byte, lower-case hex.
Ref<NSString> md5HexDigest(NSString* string);
Ref<NSString> sha1HexDigest(NSString* string);
// integerValue taken as unsigned: "-1" is the largest unsigned value.
NSUInteger unsignedIntegerValue(NSString* string);
// Hiragana to katakana and half-width katakana to full-width, for
// Japanese search.
Ref<NSMutableString> kanaNormalizedString(NSString* string);
Ref<NSString> lowercaseStringForCurrentLocale(NSString* string);
// stringTruncatedToLength:maxLength: with both n.
Ref<NSString> stringTruncatedToLength(NSString* string, NSUInteger length);
// The string itself when shorter than maxLength; else its first
// min(length, count - 1) units and "…".
Ref<NSString> stringTruncatedToLength(NSString* string, NSUInteger length, NSUInteger maxLength);
// A new mutable copy without white space and line breaks at either end.
Ref<NSMutableString> newStringByTrimmingWhitespace(NSString* string);
// +keyPathWithComponents: the components joined by "."; the list ends at
// the first nil; nil when the first is nil.
Ref<NSString> keyPathWithComponents(std::initializer_list<NSString*> components);
// The number of user-perceived characters.
NSUInteger hv_composedCharacterCount(NSString* string);
// +dataWithBase32String: RFC 4648 Base32 without padding, either case;
// nil for anything else (padding, white space, a length of 1, 3 or 6
// modulo 8, or unused bits that are not zero).
Ref<NSData> dataWithBase32String(NSString* string);
// Converts ranges counted in code points (as the network counts text
// ranges) into UTF-16 ranges of the string. NO as soon as a range runs
// past the end; the ranges converted before it stay written.
bool hv_convertCodePointRanges(NSString* string, const NSRange* codePointRanges, NSRange* stringRanges, NSUInteger countOfRanges);
bool hv_convertCodePointRange(NSString* string, NSRange codePointRange, NSRange* stringRange);
// "user_first_name" -> "User First Name" (spaces, capitalized),
// "user First Name" (spaces, first word lowered), "Userfirstname" (no
// spaces).
Ref<NSString> hv_snakeCaseToCamelCaseWithSpaces(NSString* string, bool withSpaces, bool capitalizeFirstWord);
// Folds the block over the components of a dotted key path: each call gets
// the component and the current context and returns the next context; the
// block may stop the walk. An empty component inside the path (".a",
// "a..b") is an assertion and ends the walk. Returns the last context.
Ref<NSObject> hv_enumerateKeyPathComponentsWithContext(NSString* keyPath, NSObject* context, const HVKeyPathComponentBlock& block);
// The number of UTF-16 units that belong to the set; 0 for a nil set.
NSUInteger hv_countCharactersInSet(NSString* string, NSCharacterSet* set);

// MARK: - HVID

// A new random UUID string ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
Ref<NSString> hv_newUUID();
Ref<NSString> hv_UUID();

// YES for the same object; with treatEmptyAsNil, YES when both are nil or
// empty; otherwise YES only for two strings of equal contents.
bool HVStringsEqual(NSString* string1, NSString* string2, bool treatEmptyAsNil);

} // namespace hv
