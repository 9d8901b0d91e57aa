// NSLocale.h: locales (language, script, region and conventions), backed by
// ICU.
//
// The current locale comes from LC_ALL, else LANG ("de_DE.UTF-8" is de_DE;
// unset, "C" and "POSIX" give en_US). The preferred languages come from
// LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES and LANG; with
// none set they are ("en"). Tests override both.
#pragma once

#include <Foundation/NSString.h>

#include <string>

class NSArray;

// Keys of objectForKey and displayNameForKey.
extern NSString* const NSLocaleIdentifier;
extern NSString* const NSLocaleLanguageCode;
extern NSString* const NSLocaleCountryCode;
extern NSString* const NSLocaleScriptCode;
extern NSString* const NSLocaleVariantCode;
extern NSString* const NSLocaleCollationIdentifier;
extern NSString* const NSLocaleUsesMetricSystem;
extern NSString* const NSLocaleMeasurementSystem;
extern NSString* const NSLocaleDecimalSeparator;
extern NSString* const NSLocaleGroupingSeparator;
extern NSString* const NSLocaleCurrencySymbol;
extern NSString* const NSLocaleCurrencyCode;
extern NSString* const NSLocaleQuotationBeginDelimiterKey;
extern NSString* const NSLocaleQuotationEndDelimiterKey;
extern NSString* const NSLocaleAlternateQuotationBeginDelimiterKey;
extern NSString* const NSLocaleAlternateQuotationEndDelimiterKey;

// Posted (object nil) when the current locale changes.
extern NSString* const NSCurrentLocaleDidChangeNotification;

// Immutable; may be shared between threads.
class NSLocale : public NSObject, public NSCopying {
    OBJC_CLASS(NSLocale, NSObject, NSCopying)
public:
    // initWithLocaleIdentifier: the identifier is canonicalized ("en-US" is
    // en_US).
    explicit NSLocale(NSString* identifier);
    ~NSLocale() override;

    static Ref<NSLocale> localeWithLocaleIdentifier(NSString* identifier);
    static Ref<NSLocale> currentLocale();
    // The root locale, identifier "".
    static Ref<NSLocale> systemLocale();
    // A locale that always answers as the current locale does at the time.
    static Ref<NSLocale> autoupdatingCurrentLocale();
    // Language identifiers ("en", "pt-BR", "zh-Hans"), most preferred first.
    static Ref<NSArray> preferredLanguages();

    // "en-us" -> "en_US", "zh-hans-cn" -> "zh_Hans_CN".
    static Ref<NSString> canonicalLocaleIdentifierFromString(NSString* string);
    // "en_US" -> "en-US", "English" -> "en".
    static Ref<NSString> canonicalLanguageIdentifierFromString(NSString* string);

    // Settings for tests (and the platform's settings): nil returns to the
    // environment. A change of the current locale posts
    // NSCurrentLocaleDidChangeNotification.
    static void setCurrentLocaleIdentifierOverride(NSString* identifier);
    static void setPreferredLanguagesOverride(NSArray* languages);

    Ref<NSString> localeIdentifier() const;
    // The value of a component or a convention (see the keys above); nil
    // where the locale has none.
    Ref<NSObject> objectForKey(NSString* key) const;
    // The value of a key (a locale identifier, a language, country, script
    // or currency code, a currency symbol) named in this locale's language.
    Ref<NSString> displayNameForKey(NSString* key, NSObject* value) const;

    // For ICU users inside the platform: the identifier in ICU's form.
    std::string icuLocaleIdentifier() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSLocale*>(this)); }

private:
    struct AutoupdatingTag { };
    explicit NSLocale(AutoupdatingTag);
    Ref<NSLocale> resolved() const;

    Ref<NSString> m_identifier;
    bool m_autoupdating { false };
};
