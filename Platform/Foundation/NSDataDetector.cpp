// NSDataDetector.cpp
#include <Foundation/NSDataDetector.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <cassert>
#include <cctype>
#include <string>

#include <unicode/locid.h>

OBJC_REGISTER_CLASS(NSDataDetector)

namespace {

constexpr NSTextCheckingTypes kDetectedTypes = NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber;

// The capture groups of the detector's pattern, one per kind of candidate.
enum Group : NSUInteger {
    kSchemeLinkGroup = 1,
    kMailtoGroup,
    kEmailGroup,
    kHostGroup,
    kPhoneGroup,
};

std::string topLevelDomains()
{
    std::string domains = "com|org|net|edu|gov|mil|int|info|biz|name|pro|aero|coop|museum|mobi|asia|tel|travel|jobs|cat|uk";
    for (const char* const* country = icu::Locale::getISOCountries(); *country; ++country) {
        domains += '|';
        for (const char* c = *country; *c; ++c)
            domains += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return domains;
}

NSString* detectorPattern()
{
    static NSString* const pattern = [] {
        std::string label = "[a-z0-9](?:[a-z0-9\\-]{0,61}[a-z0-9])?";
        std::string text;
        text += "(\\b[a-z][a-z0-9+.\\-]{0,31}://[^\\s<>\"]+)";
        text += "|(\\bmailto:[^\\s<>\"@]+@[^\\s<>\"]+)";
        text += "|((?<![\\w.%+\\-])[a-z0-9._%+\\-]+@(?:" + label + "\\.)+[a-z]{2,}\\b)";
        text += "|((?<![\\w@.\\-/:])(?:" + label + "\\.)+(?:" + topLevelDomains() + ")(?![\\w\\-])(?::\\d{1,5})?(?:[/?#][^\\s<>\"]*)?)";
        text += "|((?<![\\w+])(?:\\+\\d{1,3}[ .\\-]?)?(?:\\(\\d{1,4}\\)[ .\\-]?)?\\d{1,4}(?:[ .\\-]?\\d{2,4}){1,5}(?![\\w]))";
        return NSString::stringWithUTF8String(text).leakRef();
    }();
    return pattern;
}

bool isTrailingPunctuation(unichar c)
{
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '"';
}

// The link text without trailing punctuation and unbalanced closing brackets.
NSUInteger trimmedLinkLength(const std::u16string& text, NSUInteger start, NSUInteger length)
{
    while (length) {
        unichar last = text[start + length - 1];
        if (isTrailingPunctuation(last)) {
            --length;
            continue;
        }
        if (last == ')' || last == ']') {
            unichar open = last == ')' ? '(' : '[';
            int balance = 0;
            for (NSUInteger i = start; i < start + length; ++i)
                balance += text[i] == open ? 1 : text[i] == last ? -1 : 0;
            if (balance < 0) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

bool isPlausiblePhoneNumber(const std::u16string& candidate)
{
    int digits = 0;
    int dots = 0;
    int otherSeparators = 0;
    for (unichar c : candidate) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            ++otherSeparators;
    }
    if (digits < 7 || digits > 15)
        return false;
    // 3.14159265 is a number, not a phone.
    if (dots == 1 && !otherSeparators)
        return false;
    // 2014-03-09 and 2014.03.09 are dates.
    auto isDigitRun = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) {
            if (i >= candidate.size() || candidate[i] < '0' || candidate[i] > '9')
                return false;
        }
        return true;
    };
    if (candidate.size() == 10 && isDigitRun(0, 4) && isDigitRun(5, 2) && isDigitRun(8, 2) && candidate[4] == candidate[7] && (candidate[4] == '-' || candidate[4] == '.'))
        return false;
    return true;
}

}

NSDataDetector::NSDataDetector(NSTextCheckingTypes types)
    : NSRegularExpression(detectorPattern(), NSRegularExpressionCaseInsensitive, [] {
        // Compiled once, shared by every detector.
        static const auto* const compiled = new std::shared_ptr<const CompiledPattern>(compile(detectorPattern(), NSRegularExpressionCaseInsensitive, nullptr));
        assert(*compiled && "the detector's pattern compiles");
        return *compiled;
    }())
    , m_checkingTypes(types)
{
}

NSDataDetector::~NSDataDetector() = default;

bool NSDataDetector::canDetectTypes(NSTextCheckingTypes types, Ref<NSError>* error)
{
    if (types & kDetectedTypes) {
        if (error)
            *error = nullptr;
        return true;
    }
    if (error) {
        Ref<NSDictionary> userInfo = NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLongLong(types), NSSTR("NSInvalidValue"));
        *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFormattingError, userInfo);
    }
    return false;
}

Ref<NSDataDetector> NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypes types, Ref<NSError>* error)
{
    if (!canDetectTypes(types, error))
        return nullptr;
    return make<NSDataDetector>(types);
}

Ref<NSTextCheckingResult> NSDataDetector::resultForMatch(NSTextCheckingResult* match, NSString* string) const
{
    const std::u16string& text = string->characters();
    for (NSUInteger group = kSchemeLinkGroup; group <= kPhoneGroup; ++group) {
        NSRange range = match->rangeAtIndex(group);
        if (range.location == static_cast<NSUInteger>(NSNotFound))
            continue;
        if (group == kPhoneGroup) {
            std::u16string candidate = text.substr(range.location, range.length);
            if (!(m_checkingTypes & NSTextCheckingTypePhoneNumber) || !isPlausiblePhoneNumber(candidate))
                return nullptr;
            return NSTextCheckingResult::phoneNumberCheckingResultWithRange(range, make<NSString>(std::move(candidate)));
        }
        if (!(m_checkingTypes & NSTextCheckingTypeLink))
            return nullptr;
        range.length = trimmedLinkLength(text, range.location, range.length);
        std::u16string link = text.substr(range.location, range.length);
        if (group == kSchemeLinkGroup && link.size() >= 3 && link.compare(link.size() - 3, 3, u"://") == 0)
            return nullptr;
        if (group == kEmailGroup)
            link = u"mailto:" + link;
        else if (group == kHostGroup)
            link = u"http://" + link;
        Ref<NSURL> url = NSURL::URLWithString(make<NSString>(std::move(link)));
        if (!url)
            return nullptr;
        return NSTextCheckingResult::linkCheckingResultWithRange(range, url);
    }
    return nullptr;
}

void NSDataDetector::enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const
{
    NSRegularExpression::enumerateMatchesInString(string, options, range, [&](NSTextCheckingResult* match, NSMatchingFlags flags, bool* stop) {
        if (!match) {
            block(nullptr, flags, stop);
            return;
        }
        if (Ref<NSTextCheckingResult> result = resultForMatch(match, string))
            block(result, flags, stop);
    });
}
