// NSDataDetector.h: finds links and phone numbers in text.
//
// Detection is a documented heuristic over one regular expression:
// - links: "scheme://..." for any scheme, "mailto:" addresses, bare e-mail
//   addresses (URL "mailto:<address>"), and host names ending in a generic
//   top-level domain of the time (com, org, net, edu, gov, info, ...) or a
//   country code, with an optional port and path (URL "http://<text>");
//   trailing punctuation and unbalanced closing brackets are not part of a
//   link;
// - phone numbers: an optional "+" country code, an optional area code in
//   parentheses and groups of digits joined by blanks, "-" or ".", 7 to 15
//   digits in all, not a date (2014-03-09) and not a decimal number (one
//   "." alone).
// Dates, addresses and transit information are not detected. Immutable; may
// be used from any thread.
#pragma once

#include <Foundation/NSRegularExpression.h>

class NSDataDetector : public NSRegularExpression {
    OBJC_CLASS(NSDataDetector, NSRegularExpression)
public:
    ~NSDataDetector() override;

    // initWithTypes:error: nil (and an NSCocoaErrorDomain error 2048) when
    // the types hold none of link and phone number.
    static Ref<NSDataDetector> dataDetectorWithTypes(NSTextCheckingTypes types, Ref<NSError>* error);

    NSTextCheckingTypes checkingTypes() const { return m_checkingTypes; }

    // Link and phone number results, in order, each from the first position
    // that starts one.
    void enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const override;

    explicit NSDataDetector(NSTextCheckingTypes types);

protected:
    // For subclasses' initWithTypes:error:: whether the types can be
    // detected (the error filled when not, cleared when they can).
    static bool canDetectTypes(NSTextCheckingTypes types, Ref<NSError>* error);

private:
    Ref<NSTextCheckingResult> resultForMatch(NSTextCheckingResult* match, NSString* string) const;

    NSTextCheckingTypes m_checkingTypes;
};
