// HVDataDetector.h: the platform's data detector with a stricter notion of
// a link: by default only web links (http, https) and plain host names
// count, so e-mail addresses and custom schemes are not reported as links.
//
// The 64-bit type mask: the low 32 bits are the platform's checking types;
// bit 32 + k (k = 0 to 12) asks for platform type k as well; bit 37 (the
// link type in the upper half) turns the link filter off. Immutable; any
// thread, like the platform's detector.
#pragma once

#include <Foundation/NSDataDetector.h>

// Bit 37: every link the platform detects is reported.
inline constexpr uint64_t HVDataDetectorTypeAllLinks = NSTextCheckingTypeLink << 32;

class HVDataDetector : public NSDataDetector {
    OBJC_CLASS(HVDataDetector, NSDataDetector)
public:
    // dataDetectorWithTypes:error: (and initWithTypes:error:): nil, with the
    // platform's error, when the types hold nothing the detector finds.
    static Ref<HVDataDetector> dataDetectorWithTypes(uint64_t types, Ref<NSError>* error);
    explicit HVDataDetector(uint64_t types);
    ~HVDataDetector() override;

    uint64_t hvTypes() const { return m_hvTypes; }

    // checkLinkCandidate:forString:: YES when the filter is off; otherwise
    // the text at the result's range must make a URL whose scheme is http
    // or https (any case), or a URL without a scheme that holds no "@" and
    // whose host, if any, has a dot.
    bool checkLinkCandidate(NSTextCheckingResult* result, NSString* string) const;

    // The platform's results, without the links checkLinkCandidate rejects.
    // The counting, collecting and first-match methods go through it.
    void enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const override;

private:
    const uint64_t m_hvTypes;
};
