// HVLocalizedIndexedCollation.cpp: the language-dependent collation and the
// Japanese one with its transliteration cache.
#include <HVFoundation/HVLocalizedIndexedCollation.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVTrace.h>
#include <HVBase/HVUserDefaultsCache.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UILocalizedIndexedCollation.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

OBJC_REGISTER_CLASS(HVJapaneseLocalizedIndexCacheEntry)
OBJC_REGISTER_CLASS(HVJapaneseLocalizedIndexedCollation)
OBJC_REGISTER_CLASS(HVLocalizedIndexedCollation)

namespace {

constexpr NSUInteger kMaximumCacheCount = 4096;
constexpr NSInteger kOtherSection = 36;

constexpr const char* kSectionTitles[] = { "あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "#" };
constexpr const char* kSectionIndexTitles[] = { "あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ", "A", "•", "E", "•", "I", "•", "M", "•",
    "P", "•", "U", "#" };
constexpr NSInteger kSectionTitleMap[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 22, 24, 25, 28, 30, 36 };

Ref<NSArray> titles(const char* const* begin, size_t count)
{
    auto result = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
    for (size_t i = 0; i < count; ++i)
        result->addObject(NSString::stringWithUTF8String(begin[i]).get());
    return result;
}

bool isHiragana(unichar c)
{
    return c >= 0x3040 && c <= 0x309F;
}

NSInteger kanaRow(unichar c)
{
    if (c >= 0x3041 && c <= 0x304A)
        return 0;
    if (c >= 0x304B && c <= 0x3054)
        return 1;
    if (c >= 0x3055 && c <= 0x305E)
        return 2;
    if (c >= 0x305F && c <= 0x3069)
        return 3;
    if (c >= 0x306A && c <= 0x306E)
        return 4;
    if (c >= 0x306F && c <= 0x307D)
        return 5;
    if (c >= 0x307E && c <= 0x3082)
        return 6;
    if (c >= 0x3083 && c <= 0x3088)
        return 7;
    if (c >= 0x3089 && c <= 0x308D)
        return 8;
    if (c >= 0x308E && c <= 0x3093)
        return 9;
    if (c == 0x3094)
        return 0;
    if (c == 0x3095 || c == 0x3096)
        return 1;
    return kOtherSection;
}

// Latin without diacritics.
Ref<NSString> transliterated(NSString* string)
{
    Ref<HVTracer> tracer = HVTraceBegin("CFStringTransform");
    // One transliterator for every thread, used under its lock.
    static Lock lock;
    static icu::Transliterator* const transliterator PT_GUARDED_BY(lock) = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator* made = icu::Transliterator::createInstance("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    const std::u16string& characters = string->characters();
    icu::UnicodeString text(characters.data(), static_cast<int32_t>(characters.size()));
    if (transliterator) {
        Locker locker { lock };
        transliterator->transliterate(text);
    }
    Ref<NSString> result = NSString::stringWithCharacters(reinterpret_cast<const unichar*>(text.getBuffer()), static_cast<NSUInteger>(text.length()));
    HVTraceEnd(std::move(tracer));
    return result;
}

void pickIndexingCodeUnit(NSString* string, HVJapaneseLocalizedIndexCacheEntry* entry)
{
    Ref<HVTracer> tracer = HVTraceBegin("IndexingCodeUnitForString");
    HVAssertWithConditionText(string->length() > 0, "([string length] > 0)");
    unichar c = string->characterAtIndex(0);
    if (c >= 0x30A0 && c <= 0x30FF) {
        c = static_cast<unichar>(c - 0x60);
    } else if (!isHiragana(c)) {
        entry->normalizedString = transliterated(string);
        if (entry->normalizedString->length() > 0)
            c = entry->normalizedString->characterAtIndex(0);
    }
    entry->indexingCodeUnit = c;
    HVTraceEnd(std::move(tracer));
}

}

HVJapaneseLocalizedIndexedCollation::HVJapaneseLocalizedIndexedCollation()
    : HVJapaneseLocalizedIndexedCollation(NSNotificationCenter::defaultCenter())
{
}

HVJapaneseLocalizedIndexedCollation::HVJapaneseLocalizedIndexedCollation(NSNotificationCenter* center)
    : m_notificationCenter(center)
{
    Weak<HVJapaneseLocalizedIndexedCollation> weakThis(this);
    m_backgroundObservation = center->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weakThis](NSNotification* notification) {
        if (Ref<HVJapaneseLocalizedIndexedCollation> collation = weakThis.lock())
            collation->_onApplicationDidEnterBackground(notification);
    });
    m_memoryWarningObservation = center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr, [weakThis](NSNotification* notification) {
        if (Ref<HVJapaneseLocalizedIndexedCollation> collation = weakThis.lock())
            collation->_onApplicationDidReceiveMemoryWarning(notification);
    });
}

HVJapaneseLocalizedIndexedCollation::~HVJapaneseLocalizedIndexedCollation()
{
    m_notificationCenter->removeObserver(m_backgroundObservation.get());
    m_notificationCenter->removeObserver(m_memoryWarningObservation.get());
}

void HVJapaneseLocalizedIndexedCollation::_onApplicationDidEnterBackground(NSNotification*)
{
    emptyCache();
}

void HVJapaneseLocalizedIndexedCollation::_onApplicationDidReceiveMemoryWarning(NSNotification*)
{
    emptyCache();
}

void HVJapaneseLocalizedIndexedCollation::emptyCache()
{
    Locker locker { m_cacheLock };
    m_cache.clear();
    m_cacheOrder.clear();
}

NSUInteger HVJapaneseLocalizedIndexedCollation::collationCacheSize() const
{
    Locker locker { m_cacheLock };
    return static_cast<NSUInteger>(m_cache.size());
}

Ref<NSArray> HVJapaneseLocalizedIndexedCollation::sectionTitles()
{
    return titles(kSectionTitles, std::size(kSectionTitles));
}

Ref<NSArray> HVJapaneseLocalizedIndexedCollation::sectionIndexTitles()
{
    return titles(kSectionIndexTitles, std::size(kSectionIndexTitles));
}

Ref<HVJapaneseLocalizedIndexCacheEntry> HVJapaneseLocalizedIndexedCollation::cacheEntryForObject(NSObject* object, SEL selector)
{
    Ref<NSObject> answer = object ? object->performSelector(selector) : nullptr;
    Ref<NSString> string = dyn_cast<NSString>(answer.get());
    std::u16string key = string ? string->characters() : std::u16string();
    {
        Locker locker { m_cacheLock };
        auto found = m_cache.find(key);
        if (found != m_cache.end()) {
            m_cacheOrder.splice(m_cacheOrder.begin(), m_cacheOrder, found->second);
            return found->second->second;
        }
    }
    Ref<HVTracer> tracer = HVTraceBegin("CacheEntryForCollationString");
    auto entry = make<HVJapaneseLocalizedIndexCacheEntry>();
    if (string && string->length() > 0) {
        entry->collationString = string;
        pickIndexingCodeUnit(string.get(), entry.get());
    }
    {
        Locker locker { m_cacheLock };
        auto found = m_cache.find(key);
        if (found != m_cache.end()) {
            m_cacheOrder.erase(found->second);
            m_cache.erase(found);
        }
        m_cacheOrder.emplace_front(key, entry);
        m_cache.emplace(std::move(key), m_cacheOrder.begin());
        while (m_cache.size() > kMaximumCacheCount) {
            m_cache.erase(m_cacheOrder.back().first);
            m_cacheOrder.pop_back();
        }
    }
    HVTraceEnd(std::move(tracer));
    return entry;
}

NSInteger HVJapaneseLocalizedIndexedCollation::sectionForObject(NSObject* object, SEL selector)
{
    Ref<HVTracer> tracer = HVTraceBegin("-[HVJapaneseLocalizedIndexedCollation sectionForObject:collationStringSelector:]");
    Ref<HVJapaneseLocalizedIndexCacheEntry> entry = cacheEntryForObject(object, selector);
    NSInteger section = kOtherSection;
    if (entry->collationString) {
        unichar c = entry->indexingCodeUnit;
        if (isHiragana(c))
            section = kanaRow(c);
        else if (c >= 'a' && c <= 'z')
            section = 10 + (c - 'a');
        else if (c >= 'A' && c <= 'Z')
            section = 10 + (c - 'A');
    }
    HVTraceEnd(std::move(tracer));
    return section;
}

NSInteger HVJapaneseLocalizedIndexedCollation::sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex)
{
    constexpr NSInteger count = static_cast<NSInteger>(std::size(kSectionTitleMap));
    HVAssertWithConditionText(indexTitleIndex >= 0 && indexTitleIndex < count, "(indexTitleIndex < sizeof(kSectionTitleMap) / sizeof(kSectionTitleMap[0]))");
    // Out of the table: the "#" section.
    if (indexTitleIndex < 0 || indexTitleIndex >= count)
        return kOtherSection;
    return kSectionTitleMap[indexTitleIndex];
}

Ref<NSArray> HVJapaneseLocalizedIndexedCollation::sortedArrayFromArray(NSArray* array, SEL selector)
{
    Ref<HVTracer> tracer = HVTraceBegin("-[HVJapaneseLocalizedIndexedCollation sortedArrayFromArray:collationStringSelector:]");
    Ref<NSMutableArray> result = array ? array->mutableCopy() : NSMutableArray::array();
    Ref<HVTracer> sortTracer = HVTraceBegin("-[NSMutableArray sortWithOptions:usingComparator:] (%lu items)", static_cast<unsigned long>(result->count()));
    result->sortWithOptions(NSSortStable, [this, selector](NSObject* a, NSObject* b) {
        Ref<HVJapaneseLocalizedIndexCacheEntry> e1 = cacheEntryForObject(a, selector);
        Ref<HVJapaneseLocalizedIndexCacheEntry> e2 = cacheEntryForObject(b, selector);
        if (!e1->collationString && !e2->collationString)
            return NSOrderedSame;
        if (!e1->collationString)
            return NSOrderedDescending;
        if (!e2->collationString)
            return NSOrderedAscending;
        bool kana1 = isHiragana(e1->indexingCodeUnit);
        bool kana2 = isHiragana(e2->indexingCodeUnit);
        if (kana1 && kana2)
            return e1->collationString->localizedCompare(e2->collationString.get());
        if (kana1)
            return NSOrderedAscending;
        if (kana2)
            return NSOrderedDescending;
        HVAssertWithConditionText(e1->normalizedString, "(obj1CacheEntry.normalizedString)");
        HVAssertWithConditionText(e2->normalizedString, "(obj2CacheEntry.normalizedString)");
        if (!e1->normalizedString || !e2->normalizedString)
            return NSOrderedSame;
        return e1->normalizedString->localizedCaseInsensitiveCompare(e2->normalizedString.get());
    });
    HVTraceEnd(std::move(sortTracer));
    HVTraceEnd(std::move(tracer));
    return result;
}

namespace {

Id<HVCustomLocalizedIndexedCollation> customCollationForApplicationLanguage()
{
    Ref<NSArray> localizations = NSBundle::mainBundle()->preferredLocalizations();
    NSObject* first = localizations && localizations->count() > 0 ? localizations->objectAtIndex(0) : nullptr;
    auto* localization = dyn_cast<NSString>(first);
    if (localization && localization->hasPrefix(NSSTR("ja")))
        return Id<HVCustomLocalizedIndexedCollation>(make<HVJapaneseLocalizedIndexedCollation>());
    return nullptr;
}

}

HVLocalizedIndexedCollation::HVLocalizedIndexedCollation()
    : HVLocalizedIndexedCollation([] { return HVUserDefaultsCache::sharedUserDefaultsCache()->currentCollation(); }, customCollationForApplicationLanguage())
{
}

HVLocalizedIndexedCollation::HVLocalizedIndexedCollation(CollationBlock block, Id<HVCustomLocalizedIndexedCollation> customCollation)
    : m_localizedIndexedCollationBlock(std::move(block))
    , m_customLocalizedIndexedCollation(std::move(customCollation))
{
}

HVLocalizedIndexedCollation::~HVLocalizedIndexedCollation() = default;

UILocalizedIndexedCollation* HVLocalizedIndexedCollation::_localizedIndexedCollation()
{
    if (!m_standardResolved) {
        m_standardResolved = true;
        if (m_localizedIndexedCollationBlock)
            m_standardLocalizedIndexedCollation = m_localizedIndexedCollationBlock();
    }
    return m_standardLocalizedIndexedCollation.get();
}

Ref<NSArray> HVLocalizedIndexedCollation::sectionTitles()
{
    if (m_customLocalizedIndexedCollation)
        return m_customLocalizedIndexedCollation->sectionTitles();
    UILocalizedIndexedCollation* collation = _localizedIndexedCollation();
    return collation ? collation->sectionTitles() : NSArray::array();
}

Ref<NSArray> HVLocalizedIndexedCollation::sectionIndexTitles()
{
    if (m_customLocalizedIndexedCollation)
        return m_customLocalizedIndexedCollation->sectionIndexTitles();
    UILocalizedIndexedCollation* collation = _localizedIndexedCollation();
    return collation ? collation->sectionIndexTitles() : NSArray::array();
}

NSInteger HVLocalizedIndexedCollation::sectionForObject(NSObject* object, SEL selector)
{
    if (m_customLocalizedIndexedCollation)
        return m_customLocalizedIndexedCollation->sectionForObject(object, selector);
    UILocalizedIndexedCollation* collation = _localizedIndexedCollation();
    return collation ? collation->sectionForObject(object, selector) : 0;
}

NSInteger HVLocalizedIndexedCollation::sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex)
{
    if (m_customLocalizedIndexedCollation)
        return m_customLocalizedIndexedCollation->sectionForSectionIndexTitleAtIndex(indexTitleIndex);
    UILocalizedIndexedCollation* collation = _localizedIndexedCollation();
    return collation ? collation->sectionForSectionIndexTitleAtIndex(indexTitleIndex) : 0;
}

Ref<NSArray> HVLocalizedIndexedCollation::sortedArrayFromArray(NSArray* array, SEL selector)
{
    if (m_customLocalizedIndexedCollation)
        return m_customLocalizedIndexedCollation->sortedArrayFromArray(array, selector);
    UILocalizedIndexedCollation* collation = _localizedIndexedCollation();
    if (collation)
        return collation->sortedArrayFromArray(array, selector);
    return array ? NSArray::arrayWithArray(array) : NSArray::array();
}
