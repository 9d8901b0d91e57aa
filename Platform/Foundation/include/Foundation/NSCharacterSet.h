// NSCharacterSet.h: immutable sets of Unicode code points.
//
// The standard sets follow Unicode general categories as the platform
// defines them; the URL sets are the characters each URL part may hold
// unescaped. Sets are immutable and may be shared between threads.
#pragma once

#include <Foundation/NSRange.h>
#include <ObjC/NSObject.h>

#include <memory>

class NSString;

using UTF32Char = char32_t;

class NSCharacterSet : public NSObject, public NSCopying {
    OBJC_CLASS(NSCharacterSet, NSObject, NSCopying)
public:
    class Storage;

    NSCharacterSet();
    explicit NSCharacterSet(std::unique_ptr<Storage> storage);
    ~NSCharacterSet() override;

    // Shared sets that live for the process.
    static NSCharacterSet* whitespaceCharacterSet(); // Zs and tab
    static NSCharacterSet* whitespaceAndNewlineCharacterSet(); // Z*, U+0009-U+000D, U+0085
    static NSCharacterSet* newlineCharacterSet(); // U+000A-U+000D, U+0085, U+2028, U+2029
    static NSCharacterSet* decimalDigitCharacterSet(); // Nd
    static NSCharacterSet* letterCharacterSet(); // L*, M*
    static NSCharacterSet* lowercaseLetterCharacterSet(); // Ll
    static NSCharacterSet* uppercaseLetterCharacterSet(); // Lu, Lt
    static NSCharacterSet* capitalizedLetterCharacterSet(); // Lt
    static NSCharacterSet* alphanumericCharacterSet(); // L*, M*, N*
    static NSCharacterSet* nonBaseCharacterSet(); // M*
    static NSCharacterSet* punctuationCharacterSet(); // P*
    static NSCharacterSet* symbolCharacterSet(); // S*
    static NSCharacterSet* controlCharacterSet(); // Cc, Cf
    static NSCharacterSet* illegalCharacterSet(); // Cn
    static NSCharacterSet* URLUserAllowedCharacterSet();
    static NSCharacterSet* URLPasswordAllowedCharacterSet();
    static NSCharacterSet* URLHostAllowedCharacterSet();
    static NSCharacterSet* URLPathAllowedCharacterSet();
    static NSCharacterSet* URLQueryAllowedCharacterSet();
    static NSCharacterSet* URLFragmentAllowedCharacterSet();

    // The code points of the string (surrogate pairs count as one); nil
    // gives the empty set.
    static Ref<NSCharacterSet> characterSetWithCharactersInString(const NSString* string);
    // Code points location ..< location + length.
    static Ref<NSCharacterSet> characterSetWithRange(NSRange range);

    bool characterIsMember(char16_t character) const;
    bool longCharacterIsMember(UTF32Char character) const;
    bool isSupersetOfSet(const NSCharacterSet* other) const;
    Ref<NSCharacterSet> invertedSet() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSCharacterSet*>(this)); }

    const Storage& storage() const { return *m_storage; }

private:
    std::unique_ptr<Storage> m_storage;
};
