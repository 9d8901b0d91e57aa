// NSLocale.cpp
#include <Foundation/NSLocale.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Lock.h>

#include <cctype>
#include <vector>

#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>

NSString* const NSLocaleIdentifier = NSString::constantString("kCFLocaleIdentifierKey");
NSString* const NSLocaleLanguageCode = NSString::constantString("kCFLocaleLanguageCodeKey");
NSString* const NSLocaleCountryCode = NSString::constantString("kCFLocaleCountryCodeKey");
NSString* const NSLocaleScriptCode = NSString::constantString("kCFLocaleScriptCodeKey");
NSString* const NSLocaleVariantCode = NSString::constantString("kCFLocaleVariantCodeKey");
NSString* const NSLocaleCollationIdentifier = NSString::constantString("collation");
NSString* const NSLocaleUsesMetricSystem = NSString::constantString("kCFLocaleUsesMetricSystemKey");
NSString* const NSLocaleMeasurementSystem = NSString::constantString("kCFLocaleMeasurementSystemKey");
NSString* const NSLocaleDecimalSeparator = NSString::constantString("kCFLocaleDecimalSeparatorKey");
NSString* const NSLocaleGroupingSeparator = NSString::constantString("kCFLocaleGroupingSeparatorKey");
NSString* const NSLocaleCurrencySymbol = NSString::constantString("kCFLocaleCurrencySymbolKey");
NSString* const NSLocaleCurrencyCode = NSString::constantString("currency");
NSString* const NSLocaleQuotationBeginDelimiterKey = NSString::constantString("kCFLocaleQuotationBeginDelimiterKey");
NSString* const NSLocaleQuotationEndDelimiterKey = NSString::constantString("kCFLocaleQuotationEndDelimiterKey");
NSString* const NSLocaleAlternateQuotationBeginDelimiterKey = NSString::constantString("kCFLocaleAlternateQuotationBeginDelimiterKey");
NSString* const NSLocaleAlternateQuotationEndDelimiterKey = NSString::constantString("kCFLocaleAlternateQuotationEndDelimiterKey");
NSString* const NSCurrentLocaleDidChangeNotification = NSString::constantString("kCFLocaleCurrentLocaleDidChangeNotification");

OBJC_REGISTER_CLASS(NSLocale)

namespace {

struct LocaleParts {
    std::string language;
    std::string script;
    std::string region;
    std::vector<std::string> variants;
    std::string keywords; // after '@', as given
};

std::string lowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string uppercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool allOf(const std::string& text, int (*predicate)(int))
{
    for (char c : text) {
        if (!predicate(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.empty();
}

// Names that old bundles and settings use for a few languages.
const char* languageForLegacyName(const std::string& name)
{
    static const std::pair<const char*, const char*> names[] = {
        { "english", "en" },
        { "french", "fr" },
        { "german", "de" },
        { "japanese", "ja" },
        { "spanish", "es" },
        { "italian", "it" },
        { "dutch", "nl" },
    };
    std::string lower = lowercase(name);
    for (const auto& [legacy, code] : names) {
        if (lower == legacy)
            return code;
    }
    return nullptr;
}

LocaleParts parseIdentifier(std::string text)
{
    LocaleParts parts;
    size_t at = text.find('@');
    if (at != std::string::npos) {
        parts.keywords = text.substr(at + 1);
        text.resize(at);
    }
    size_t dot = text.find('.'); // a POSIX encoding ("en_US.UTF-8")
    if (dot != std::string::npos)
        text.resize(dot);
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("-_", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (fields.empty())
        return parts;
    if (const char* code = languageForLegacyName(fields[0]))
        parts.language = code;
    else
        parts.language = lowercase(fields[0]);
    size_t i = 1;
    if (i < fields.size() && fields[i].size() == 4 && allOf(fields[i], isalpha)) {
        parts.script = lowercase(fields[i]);
        parts.script[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(parts.script[0])));
        ++i;
    }
    if (i < fields.size() && ((fields[i].size() == 2 && allOf(fields[i], isalpha)) || (fields[i].size() == 3 && allOf(fields[i], isdigit)))) {
        parts.region = uppercase(fields[i]);
        ++i;
    }
    for (; i < fields.size(); ++i)
        parts.variants.push_back(uppercase(fields[i]));
    return parts;
}

std::string joinParts(const LocaleParts& parts, char separator, bool withKeywords)
{
    std::string result = parts.language;
    for (const std::string* field : { &parts.script, &parts.region }) {
        if (!field->empty()) {
            result += separator;
            result += *field;
        }
    }
    for (const std::string& variant : parts.variants) {
        result += separator;
        result += variant;
    }
    if (withKeywords && !parts.keywords.empty())
        result += "@" + parts.keywords;
    return result;
}

std::string canonicalLocale(const std::string& text)
{
    return joinParts(parseIdentifier(text), '_', true);
}

std::string canonicalLanguage(const std::string& text)
{
    return joinParts(parseIdentifier(text), '-', false);
}

// A POSIX locale name from the environment, or "" for none and "C".
std::string posixLocaleName(std::initializer_list<const char*> variables)
{
    for (const char* variable : variables) {
        auto value = services::environmentValue(variable);
        if (!value || value->empty())
            continue;
        if (*value == "C" || *value == "POSIX" || value->rfind("C.", 0) == 0)
            return std::string();
        return *value;
    }
    return std::string();
}

Ref<NSString> fromUTF16(const UChar* characters, int32_t length)
{
    if (length < 0)
        return nullptr;
    return NSString::stringWithCharacters(reinterpret_cast<const unichar*>(characters), static_cast<NSUInteger>(length));
}

Ref<NSString> fromUTF8(const std::string& text)
{
    return NSString::stringWithUTF8String(text);
}

Ref<NSString> nonEmpty(Ref<NSString> string)
{
    return string && string->length() ? string : nullptr;
}

Lock settingsLock;
Ref<NSString> currentLocaleOverride GUARDED_BY(settingsLock);
Ref<NSArray> preferredLanguagesOverride GUARDED_BY(settingsLock);
Ref<NSLocale> cachedCurrentLocale GUARDED_BY(settingsLock);

std::string currentLocaleIdentifier()
{
    {
        Locker locker { settingsLock };
        if (currentLocaleOverride)
            return currentLocaleOverride->utf8();
    }
    std::string name = posixLocaleName({ "LC_ALL", "LANG" });
    return name.empty() ? std::string("en_US") : canonicalLocale(name);
}

}

NSLocale::NSLocale(NSString* identifier)
    : m_identifier(fromUTF8(canonicalLocale(identifier ? identifier->utf8() : std::string())))
{
    if (!m_identifier)
        m_identifier = NSString::string();
}

NSLocale::NSLocale(AutoupdatingTag)
    : m_autoupdating(true)
{
}

NSLocale::~NSLocale() = default;

Ref<NSLocale> NSLocale::localeWithLocaleIdentifier(NSString* identifier)
{
    return make<NSLocale>(identifier);
}

Ref<NSLocale> NSLocale::currentLocale()
{
    Ref<NSString> identifier = fromUTF8(currentLocaleIdentifier());
    Locker locker { settingsLock };
    if (!cachedCurrentLocale || !cachedCurrentLocale->m_identifier->isEqualToString(identifier))
        cachedCurrentLocale = make<NSLocale>(identifier);
    return cachedCurrentLocale;
}

Ref<NSLocale> NSLocale::systemLocale()
{
    static NSLocale* const locale = make<NSLocale>(NSString::string().get()).leakRef();
    return locale;
}

Ref<NSLocale> NSLocale::autoupdatingCurrentLocale()
{
    static NSLocale* const locale = new NSLocale(AutoupdatingTag {});
    return locale;
}

Ref<NSArray> NSLocale::preferredLanguages()
{
    {
        Locker locker { settingsLock };
        if (preferredLanguagesOverride)
            return preferredLanguagesOverride;
    }
    std::vector<std::string> names;
    if (auto list = services::environmentValue("LANGUAGE")) {
        size_t start = 0;
        while (start <= list->size()) {
            size_t end = list->find(':', start);
            if (end == std::string::npos)
                end = list->size();
            std::string name = list->substr(start, end - start);
            if (!name.empty() && name != "C" && name != "POSIX")
                names.push_back(name);
            start = end + 1;
        }
    }
    std::string fallback = posixLocaleName({ "LC_ALL", "LC_MESSAGES", "LANG" });
    if (!fallback.empty())
        names.push_back(fallback);
    Ref<NSMutableArray> languages = make<NSMutableArray>();
    for (const std::string& name : names) {
        Ref<NSString> language = fromUTF8(canonicalLanguage(name));
        if (language && language->length() && !languages->containsObject(language))
            languages->addObject(language);
    }
    if (!languages->count())
        languages->addObject(NSSTR("en"));
    return languages;
}

Ref<NSString> NSLocale::canonicalLocaleIdentifierFromString(NSString* string)
{
    if (!string)
        return nullptr;
    return fromUTF8(canonicalLocale(string->utf8()));
}

Ref<NSString> NSLocale::canonicalLanguageIdentifierFromString(NSString* string)
{
    if (!string)
        return nullptr;
    return fromUTF8(canonicalLanguage(string->utf8()));
}

void NSLocale::setCurrentLocaleIdentifierOverride(NSString* identifier)
{
    std::string before = currentLocaleIdentifier();
    {
        Locker locker { settingsLock };
        currentLocaleOverride = identifier ? fromUTF8(canonicalLocale(identifier->utf8())) : nullptr;
    }
    if (currentLocaleIdentifier() != before)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSCurrentLocaleDidChangeNotification, nullptr);
}

void NSLocale::setPreferredLanguagesOverride(NSArray* languages)
{
    Locker locker { settingsLock };
    preferredLanguagesOverride = languages ? Ref<NSArray>(languages->copy()) : nullptr;
}

Ref<NSLocale> NSLocale::resolved() const
{
    if (m_autoupdating)
        return currentLocale();
    return Ref<NSLocale>(const_cast<NSLocale*>(this));
}

Ref<NSString> NSLocale::localeIdentifier() const
{
    return resolved()->m_identifier;
}

std::string NSLocale::icuLocaleIdentifier() const
{
    std::string identifier = localeIdentifier()->utf8();
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(identifier.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status))
        return identifier;
    return canonical;
}

Ref<NSObject> NSLocale::objectForKey(NSString* key) const
{
    if (!key)
        return nullptr;
    if (m_autoupdating)
        return resolved()->objectForKey(key);
    std::string icu = icuLocaleIdentifier();
    LocaleParts parts = parseIdentifier(m_identifier->utf8());
    if (key->isEqualToString(NSLocaleIdentifier))
        return m_identifier;
    if (key->isEqualToString(NSLocaleLanguageCode))
        return nonEmpty(fromUTF8(parts.language));
    if (key->isEqualToString(NSLocaleCountryCode))
        return nonEmpty(fromUTF8(parts.region));
    if (key->isEqualToString(NSLocaleScriptCode))
        return nonEmpty(fromUTF8(parts.script));
    if (key->isEqualToString(NSLocaleVariantCode)) {
        std::string variants;
        for (const std::string& variant : parts.variants)
            variants += (variants.empty() ? "" : "_") + variant;
        return nonEmpty(fromUTF8(variants));
    }
    if (key->isEqualToString(NSLocaleCollationIdentifier)) {
        char value[ULOC_KEYWORDS_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = uloc_getKeywordValue(icu.c_str(), "collation", value, sizeof value, &status);
        if (U_FAILURE(status) || length <= 0)
            return nullptr;
        return fromUTF8(value);
    }
    if (key->isEqualToString(NSLocaleUsesMetricSystem) || key->isEqualToString(NSLocaleMeasurementSystem)) {
        UErrorCode status = U_ZERO_ERROR;
        UMeasurementSystem system = ulocdata_getMeasurementSystem(icu.c_str(), &status);
        if (U_FAILURE(status))
            system = UMS_SI;
        if (key->isEqualToString(NSLocaleUsesMetricSystem))
            return NSNumber::numberWithBool(system != UMS_US);
        return system == UMS_US ? NSSTR("U.S.") : system == UMS_UK ? NSSTR("U.K.")
                                                                   : NSSTR("Metric");
    }
    if (key->isEqualToString(NSLocaleDecimalSeparator) || key->isEqualToString(NSLocaleGroupingSeparator)) {
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, icu.c_str(), nullptr, &status);
        if (U_FAILURE(status))
            return nullptr;
        UChar symbol[16];
        UNumberFormatSymbol which = key->isEqualToString(NSLocaleDecimalSeparator) ? UNUM_DECIMAL_SEPARATOR_SYMBOL : UNUM_GROUPING_SEPARATOR_SYMBOL;
        int32_t length = unum_getSymbol(format, which, symbol, 16, &status);
        unum_close(format);
        return U_SUCCESS(status) ? fromUTF16(symbol, length) : nullptr;
    }
    if (key->isEqualToString(NSLocaleCurrencyCode) || key->isEqualToString(NSLocaleCurrencySymbol)) {
        if (parts.region.empty())
            return nullptr;
        UChar code[4] = {};
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucurr_forLocale(icu.c_str(), code, 4, &status);
        if (U_FAILURE(status) || length != 3)
            return nullptr;
        if (key->isEqualToString(NSLocaleCurrencyCode))
            return fromUTF16(code, 3);
        UBool isChoiceFormat = false;
        int32_t symbolLength = 0;
        const UChar* symbol = ucurr_getName(code, icu.c_str(), UCURR_SYMBOL_NAME, &isChoiceFormat, &symbolLength, &status);
        return U_SUCCESS(status) ? fromUTF16(symbol, symbolLength) : nullptr;
    }
    struct Delimiter {
        NSString* key;
        ULocaleDataDelimiterType type;
    };
    const Delimiter delimiters[] = {
        { NSLocaleQuotationBeginDelimiterKey, ULOCDATA_QUOTATION_START },
        { NSLocaleQuotationEndDelimiterKey, ULOCDATA_QUOTATION_END },
        { NSLocaleAlternateQuotationBeginDelimiterKey, ULOCDATA_ALT_QUOTATION_START },
        { NSLocaleAlternateQuotationEndDelimiterKey, ULOCDATA_ALT_QUOTATION_END },
    };
    for (const Delimiter& delimiter : delimiters) {
        if (!key->isEqualToString(delimiter.key))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        ULocaleData* data = ulocdata_open(icu.c_str(), &status);
        if (U_FAILURE(status))
            return nullptr;
        UChar text[16];
        int32_t length = ulocdata_getDelimiter(data, delimiter.type, text, 16, &status);
        ulocdata_close(data);
        return U_SUCCESS(status) ? fromUTF16(text, length) : nullptr;
    }
    return nullptr;
}

Ref<NSString> NSLocale::displayNameForKey(NSString* key, NSObject* value) const
{
    auto* string = dyn_cast<NSString>(value);
    if (!key || !string)
        return nullptr;
    if (m_autoupdating)
        return resolved()->displayNameForKey(key, value);
    std::string display = icuLocaleIdentifier();
    std::string text = string->utf8();
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = -1;
    if (key->isEqualToString(NSLocaleIdentifier))
        length = uloc_getDisplayName(canonicalLocale(text).c_str(), display.c_str(), buffer, 256, &status);
    else if (key->isEqualToString(NSLocaleLanguageCode))
        length = uloc_getDisplayLanguage(lowercase(text).c_str(), display.c_str(), buffer, 256, &status);
    else if (key->isEqualToString(NSLocaleCountryCode))
        length = uloc_getDisplayCountry(("und_" + uppercase(text)).c_str(), display.c_str(), buffer, 256, &status);
    else if (key->isEqualToString(NSLocaleScriptCode))
        length = uloc_getDisplayScript(("und_" + text).c_str(), display.c_str(), buffer, 256, &status);
    else if (key->isEqualToString(NSLocaleCurrencyCode) || key->isEqualToString(NSLocaleCurrencySymbol)) {
        if (text.size() != 3)
            return nullptr;
        UChar code[4] = { static_cast<UChar>(std::toupper(text[0])), static_cast<UChar>(std::toupper(text[1])), static_cast<UChar>(std::toupper(text[2])), 0 };
        UBool isChoiceFormat = false;
        int32_t nameLength = 0;
        UCurrNameStyle style = key->isEqualToString(NSLocaleCurrencyCode) ? UCURR_LONG_NAME : UCURR_SYMBOL_NAME;
        const UChar* name = ucurr_getName(code, display.c_str(), style, &isChoiceFormat, &nameLength, &status);
        // ICU answers the code itself for currencies it does not know.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
            return nullptr;
        return fromUTF16(name, nameLength);
    } else
        return nullptr;
    // ICU echoes unknown codes back (with a warning); the platform answers nil.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return nullptr;
    return fromUTF16(buffer, length);
}

bool NSLocale::isEqual(const NSObject* other) const
{
    auto* locale = dyn_cast<NSLocale>(other);
    return locale && locale->localeIdentifier()->isEqualToString(localeIdentifier());
}

NSUInteger NSLocale::hash() const
{
    return localeIdentifier()->hash();
}

Ref<NSString> NSLocale::description() const
{
    return NSString::stringWithFormat("<NSLocale %p> %@", this, localeIdentifier());
}
