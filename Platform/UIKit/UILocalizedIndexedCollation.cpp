#include <UIKit/UILocalizedIndexedCollation.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>
#include <vector>

OBJC_REGISTER_CLASS(UILocalizedIndexedCollation)

struct UILocalizedIndexedCollation::Index {
    // Immutable, so lookups need no lock.
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets;
    // Cloned for each sort: a collator is one caller's at a time.
    std::unique_ptr<icu::Collator> collator;
    // The section of each of ICU's buckets; -1 for its underflow, inflow
    // and overflow buckets, which all go to "#".
    std::vector<NSInteger> sectionOfBucket;
};

namespace {

icu::UnicodeString unicodeString(const NSString* string)
{
    if (!string)
        return {};
    const std::u16string& characters = string->characters();
    return icu::UnicodeString(characters.data(), static_cast<int32_t>(characters.size()));
}

Ref<NSString> collationString(NSObject* object, SEL selector)
{
    if (!object)
        return nullptr;
    Ref<NSObject> answer = objc_msgSend(object, selector);
    auto* string = dyn_cast<NSString>(answer.get());
    return string ? Ref<NSString>(string) : nullptr;
}

// The language the application runs in.
Ref<NSLocale> applicationLocale()
{
    Ref<NSArray> localizations = NSBundle::mainBundle()->preferredLocalizations();
    NSObject* first = localizations && localizations->count() ? localizations->objectAtIndex(0) : nullptr;
    auto* localization = dyn_cast<NSString>(first);
    if (localization && localization->length() && !localization->isEqualToString(NSSTR("Base")))
        return NSLocale::localeWithLocaleIdentifier(localization);
    return NSLocale::currentLocale();
}

}

UILocalizedIndexedCollation::UILocalizedIndexedCollation(NSLocale* locale)
    : m_localeIdentifier(locale ? locale->localeIdentifier() : NSString::string())
    , m_index(std::make_unique<Index>())
{
    icu::Locale icuLocale(locale ? locale->icuLocaleIdentifier().c_str() : "");
    UErrorCode status = U_ZERO_ERROR;
    icu::AlphabeticIndex index(icuLocale, status);
    // Names in Latin letters get their letter in every language.
    index.addLabels(icu::Locale::getEnglish(), status);
    if (U_SUCCESS(status))
        m_index->buckets.reset(index.buildImmutableIndex(status));
    if (U_FAILURE(status))
        m_index->buckets.reset();

    Ref<NSMutableArray> titles = NSMutableArray::array();
    if (const auto* buckets = m_index->buckets.get()) {
        for (int32_t i = 0; i < buckets->getBucketCount(); ++i) {
            const icu::AlphabeticIndex::Bucket* bucket = buckets->getBucket(i);
            if (!bucket || bucket->getLabelType() != U_ALPHAINDEX_NORMAL) {
                m_index->sectionOfBucket.push_back(-1);
                continue;
            }
            const icu::UnicodeString& label = bucket->getLabel();
            m_index->sectionOfBucket.push_back(static_cast<NSInteger>(titles->count()));
            titles->addObject(NSString::stringWithCharacters(reinterpret_cast<const unichar*>(label.getBuffer()), static_cast<NSUInteger>(label.length())));
        }
    }
    titles->addObject(NSSTR("#"));
    m_sectionTitles = titles;

    UErrorCode collatorStatus = U_ZERO_ERROR;
    m_index->collator.reset(icu::Collator::createInstance(icuLocale, collatorStatus));
    if (U_FAILURE(collatorStatus))
        m_index->collator.reset();
}

UILocalizedIndexedCollation::~UILocalizedIndexedCollation() = default;

Ref<UILocalizedIndexedCollation> UILocalizedIndexedCollation::currentCollation()
{
    static Lock lock;
    static Ref<UILocalizedIndexedCollation>& current = *new Ref<UILocalizedIndexedCollation>();
    Ref<NSLocale> locale = applicationLocale();
    Locker locker { lock };
    if (!current || !current->m_localeIdentifier->isEqualToString(locale->localeIdentifier().get()))
        current = make<UILocalizedIndexedCollation>(locale.get());
    return current;
}

Ref<NSArray> UILocalizedIndexedCollation::sectionTitles() const
{
    return m_sectionTitles;
}

Ref<NSArray> UILocalizedIndexedCollation::sectionIndexTitles() const
{
    return m_sectionTitles;
}

NSInteger UILocalizedIndexedCollation::otherSection() const
{
    return static_cast<NSInteger>(m_sectionTitles->count()) - 1;
}

NSInteger UILocalizedIndexedCollation::sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex) const
{
    if (indexTitleIndex < 0 || indexTitleIndex > otherSection())
        NSException::raise(NSRangeException, "*** -[UILocalizedIndexedCollation sectionForSectionIndexTitleAtIndex:]: index %ld beyond bounds [0 .. %ld]", indexTitleIndex, otherSection());
    return indexTitleIndex;
}

NSInteger UILocalizedIndexedCollation::sectionForObject(NSObject* object, SEL selector) const
{
    Ref<NSString> string = collationString(object, selector);
    if (!string || !string->length() || !m_index->buckets)
        return otherSection();
    UErrorCode status = U_ZERO_ERROR;
    int32_t bucket = m_index->buckets->getBucketIndex(unicodeString(string.get()), status);
    if (U_FAILURE(status) || bucket < 0 || static_cast<size_t>(bucket) >= m_index->sectionOfBucket.size())
        return otherSection();
    NSInteger section = m_index->sectionOfBucket[static_cast<size_t>(bucket)];
    return section < 0 ? otherSection() : section;
}

Ref<NSArray> UILocalizedIndexedCollation::sortedArrayFromArray(NSArray* array, SEL selector) const
{
    if (!array)
        return NSArray::array();
    NSUInteger count = array->count();
    // One send per object, not one per comparison.
    std::vector<icu::UnicodeString> strings;
    strings.reserve(count);
    for (NSUInteger i = 0; i < count; ++i)
        strings.push_back(unicodeString(collationString(array->objectAtIndex(i), selector).get()));

    std::vector<NSUInteger> order(count);
    std::iota(order.begin(), order.end(), NSUInteger { 0 });
    std::unique_ptr<icu::Collator> collator(m_index->collator ? m_index->collator->clone() : nullptr);
    std::stable_sort(order.begin(), order.end(), [&](NSUInteger a, NSUInteger b) -> bool {
        if (!collator)
            return strings[a] < strings[b];
        UErrorCode status = U_ZERO_ERROR;
        return collator->compare(strings[a], strings[b], status) == UCOL_LESS;
    });

    Ref<NSMutableArray> sorted = NSMutableArray::arrayWithCapacity(count);
    for (NSUInteger i : order)
        sorted->addObject(array->objectAtIndex(i));
    return sorted;
}
