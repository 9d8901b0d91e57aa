#include <HVFoundation/HVDataDetector.h>

#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVDataDetector)

// The platform types, with those asked for in the upper half.
static NSTextCheckingTypes platformTypes(uint64_t types)
{
    return types | ((types >> 32) & 0x1FFF);
}

Ref<HVDataDetector> HVDataDetector::dataDetectorWithTypes(uint64_t types, Ref<NSError>* error)
{
    if (!canDetectTypes(platformTypes(types), error))
        return nullptr;
    return make<HVDataDetector>(types);
}

HVDataDetector::HVDataDetector(uint64_t types)
    : NSDataDetector(platformTypes(types))
    , m_hvTypes(types)
{
}

HVDataDetector::~HVDataDetector() = default;

bool HVDataDetector::checkLinkCandidate(NSTextCheckingResult* result, NSString* string) const
{
    if (m_hvTypes & HVDataDetectorTypeAllLinks)
        return true;
    if (!result || !string)
        return false;
    Ref<NSURL> url = NSURL::URLWithString(string->substringWithRange(result->range()).get());
    if (!url)
        return false;
    if (Ref<NSString> scheme = url->scheme()) {
        Ref<NSString> lowercase = scheme->lowercaseString();
        return lowercase->isEqualToString(NSSTR("http")) || lowercase->isEqualToString(NSSTR("https"));
    }
    Ref<NSString> host = url->host();
    if (host && !host->containsString(NSSTR(".")))
        return false;
    return !url->absoluteString()->containsString(NSSTR("@"));
}

void HVDataDetector::enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const
{
    NSDataDetector::enumerateMatchesInString(string, options, range, [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool* stop) {
        if (result && result->resultType() == NSTextCheckingTypeLink && !checkLinkCandidate(result, string))
            return;
        block(result, flags, stop);
    });
}
