#include <HVBase/NSString+HVBase.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSData+HVBase.h>

#include <CommonCrypto/CommonDigest.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSUUID.h>
#include <ObjC/Lock.h>

#include <unicode/translit.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <vector>

namespace hv {

bool isNilOrWhiteSpace(NSString* string)
{
    if (!string)
        return true;
    return string->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet())->length() == 0;
}

bool isValidRange(NSString* string, NSRange range)
{
    if (!string)
        return false;
    NSUInteger length = string->length();
    // Written so that a huge range length cannot wrap around.
    return range.location < length && range.length <= length - range.location;
}

template<int DigestLength>
static Ref<NSString> hexDigest(NSString* string, unsigned char* (*digest)(const void*, CC_LONG, unsigned char*))
{
    if (!string)
        return nullptr;
    const char* utf8 = string->UTF8String();
    unsigned char bytes[DigestLength];
    digest(utf8, static_cast<CC_LONG>(std::strlen(utf8)), bytes);
    return hexStringValue(NSData::dataWithBytes(bytes, DigestLength));
}

Ref<NSString> md5HexDigest(NSString* string)
{
    return hexDigest<CC_MD5_DIGEST_LENGTH>(string, CC_MD5);
}

Ref<NSString> sha1HexDigest(NSString* string)
{
    return hexDigest<CC_SHA1_DIGEST_LENGTH>(string, CC_SHA1);
}

NSUInteger unsignedIntegerValue(NSString* string)
{
    if (!string)
        return 0;
    return static_cast<NSUInteger>(string->integerValue());
}

static std::unique_ptr<icu::Transliterator> newKanaTransliterator()
{
    // One prototype, cloned per use: a transliterator is not meant to be
    // shared between threads, and building one from its rules is slow.
    static Lock* const lock = new Lock;
    static icu::Transliterator* const prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator* transliterator = icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Hiragana-Katakana; [:Katakana:] Halfwidth-Fullwidth;"), UTRANS_FORWARD, status);
        if (U_FAILURE(status)) {
            delete transliterator;
            return static_cast<icu::Transliterator*>(nullptr);
        }
        return transliterator;
    }();
    Locker locker { *lock };
    return std::unique_ptr<icu::Transliterator>(prototype ? prototype->clone() : nullptr);
}

Ref<NSMutableString> kanaNormalizedString(NSString* string)
{
    if (!string)
        return nullptr;
    Ref<NSMutableString> result = NSMutableString::stringWithString(string);
    std::unique_ptr<icu::Transliterator> transliterator = newKanaTransliterator();
    if (!transliterator)
        return result;
    const std::u16string& characters = string->characters();
    icu::UnicodeString text(characters.data(), static_cast<int32_t>(characters.size()));
    transliterator->transliterate(text);
    result->setString(NSString::stringWithCharacters(text.getBuffer(), static_cast<NSUInteger>(text.length())));
    return result;
}

Ref<NSString> lowercaseStringForCurrentLocale(NSString* string)
{
    if (!string)
        return nullptr;
    return string->lowercaseStringWithLocale(NSLocale::currentLocale());
}

Ref<NSString> stringTruncatedToLength(NSString* string, NSUInteger length)
{
    return stringTruncatedToLength(string, length, length);
}

Ref<NSString> stringTruncatedToLength(NSString* string, NSUInteger length, NSUInteger maxLength)
{
    if (!string)
        return nullptr;
    NSUInteger count = string->length();
    // An empty string has nothing to cut (count - 1 would wrap around).
    if (count < maxLength || count == 0)
        return string;
    return string->substringToIndex(std::min(length, count - 1))->stringByAppendingString(NSSTR("\u2026"));
}

Ref<NSMutableString> newStringByTrimmingWhitespace(NSString* string)
{
    if (!string)
        return nullptr;
    return NSMutableString::stringWithString(string->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()));
}

Ref<NSString> keyPathWithComponents(std::initializer_list<NSString*> components)
{
    if (!components.size() || !*components.begin())
        return nullptr;
    Ref<NSMutableString> keyPath = NSMutableString::stringWithString(*components.begin());
    for (auto it = components.begin() + 1; it != components.end() && *it; ++it)
        keyPath->appendFormat(".%@", *it);
    return keyPath;
}

NSUInteger hv_composedCharacterCount(NSString* string)
{
    if (!string || !string->length())
        return 0;
    const std::u16string& characters = string->characters();
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", characters.data(), static_cast<int32_t>(characters.size()), &status);
    if (U_FAILURE(status))
        return string->length();
    NSUInteger count = 0;
    ubrk_first(iterator);
    while (ubrk_next(iterator) != UBRK_DONE)
        ++count;
    ubrk_close(iterator);
    return count;
}

static int base32Value(unichar c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'2' && c <= u'7')
        return c - u'2' + 26;
    return -1;
}

Ref<NSData> dataWithBase32String(NSString* string)
{
    if (!string)
        return nullptr;
    const std::u16string& characters = string->characters();
    size_t n = characters.size();
    for (unichar c : characters) {
        if (c > 0x7F)
            return nullptr;
    }
    switch (n % 8) {
    case 1:
    case 3:
    case 6:
        return nullptr;
    default:
        break;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(n * 5 / 8);
    uint64_t buffer = 0;
    int bits = 0;
    for (unichar c : characters) {
        int value = base32Value(c);
        if (value < 0)
            return nullptr;
        buffer = (buffer << 5) | static_cast<uint64_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> bits));
            buffer &= (uint64_t(1) << bits) - 1;
        }
    }
    // The bits of the last character that make no whole byte must be zero.
    if (buffer != 0)
        return nullptr;
    return make<NSData>(std::move(bytes));
}

static bool isHighSurrogate(unichar c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool isLowSurrogate(unichar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Moves `index` over `count` code points; false when the string ends first.
static bool advanceCodePoints(const std::u16string& units, size_t& index, NSUInteger count)
{
    for (NSUInteger i = 0; i < count; ++i) {
        if (index >= units.size())
            return false;
        if (isHighSurrogate(units[index]) && index + 1 < units.size() && isLowSurrogate(units[index + 1]))
            index += 2;
        else
            index += 1;
    }
    return true;
}

bool hv_convertCodePointRanges(NSString* string, const NSRange* codePointRanges, NSRange* stringRanges, NSUInteger countOfRanges)
{
    if (!string)
        return false;
    const std::u16string& units = string->characters();
    for (NSUInteger i = 0; i < countOfRanges; ++i) {
        size_t start = 0;
        if (!advanceCodePoints(units, start, codePointRanges[i].location))
            return false;
        size_t end = start;
        if (!advanceCodePoints(units, end, codePointRanges[i].length))
            return false;
        stringRanges[i] = NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
    }
    return true;
}

bool hv_convertCodePointRange(NSString* string, NSRange codePointRange, NSRange* stringRange)
{
    return hv_convertCodePointRanges(string, &codePointRange, stringRange, 1);
}

Ref<NSString> hv_snakeCaseToCamelCaseWithSpaces(NSString* string, bool withSpaces, bool capitalizeFirstWord)
{
    if (!string)
        return nullptr;
    Ref<NSString> words = string->stringByReplacingOccurrencesOfString(NSSTR("_"), withSpaces ? NSSTR(" ") : NSSTR(""));
    Ref<NSString> capitalized = words->capitalizedString();
    if (capitalizeFirstWord || !capitalized->length())
        return capitalized;
    return capitalized->stringByReplacingCharactersInRange(NSMakeRange(0, 1), capitalized->substringToIndex(1)->lowercaseString());
}

Ref<NSObject> hv_enumerateKeyPathComponentsWithContext(NSString* keyPath, NSObject* context, const HVKeyPathComponentBlock& block)
{
    Ref<NSObject> current = context;
    if (!keyPath || !block || !keyPath->length())
        return current;
    NSUInteger length = keyPath->length();
    NSUInteger position = 0;
    while (true) {
        NSRange dot = keyPath->rangeOfString(NSSTR("."), NSLiteralSearch, NSMakeRange(position, length - position));
        if (dot.location == position) {
            HVFailAssert("found \"..\" in the keyPath: %@", keyPath);
            return current;
        }
        NSUInteger end = dot.location == NSNotFound ? length : dot.location;
        Ref<NSString> component = keyPath->substringWithRange(NSMakeRange(position, end - position));
        bool stop = false;
        current = block(component, current, &stop);
        if (stop || dot.location == NSNotFound)
            return current;
        position = dot.location + 1;
    }
}

NSUInteger hv_countCharactersInSet(NSString* string, NSCharacterSet* set)
{
    if (!string || !set)
        return 0;
    NSUInteger count = 0;
    for (unichar c : string->characters()) {
        if (set->characterIsMember(c))
            ++count;
    }
    return count;
}

Ref<NSString> hv_newUUID()
{
    return make<NSUUID>()->UUIDString();
}

Ref<NSString> hv_UUID()
{
    return hv_newUUID();
}

bool HVStringsEqual(NSString* string1, NSString* string2, bool treatEmptyAsNil)
{
    if (string1 == string2)
        return true;
    if (treatEmptyAsNil && (!string1 || !string1->length()) && (!string2 || !string2->length()))
        return true;
    return string1 && string2 && string1->isEqualToString(string2);
}

} // namespace hv
