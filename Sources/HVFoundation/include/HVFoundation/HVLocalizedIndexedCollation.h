// HVLocalizedIndexedCollation.h: section titles, side index and sort order
// for indexed lists in the user's language. In Japanese, kana names come
// first, grouped by the ten rows of the kana table, then other names by
// their Latin transliteration, then names without a collation string.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>
#include <ObjC/Selector.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

class NSArray;
class NSMutableArray;
class NSNotification;
class NSNotificationCenter;
class UILocalizedIndexedCollation;

// The operations of an indexed collation.
class HVCustomLocalizedIndexedCollation {
    OBJC_PROTOCOL(HVCustomLocalizedIndexedCollation, NSObjectProtocol)
public:
    virtual ~HVCustomLocalizedIndexedCollation() = default;
    virtual Ref<NSArray> sectionTitles() = 0;
    virtual Ref<NSArray> sectionIndexTitles() = 0;
    // `selector` answers the object's collation string.
    virtual NSInteger sectionForObject(NSObject* object, SEL selector) = 0;
    virtual NSInteger sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex) = 0;
    virtual Ref<NSArray> sortedArrayFromArray(NSArray* array, SEL selector) = 0;
};

// How one collation string is sectioned and sorted.
class HVJapaneseLocalizedIndexCacheEntry : public NSObject {
    OBJC_CLASS(HVJapaneseLocalizedIndexCacheEntry, NSObject)
public:
    uint16_t indexingCodeUnit = 0;
    // Latin without diacritics; nil for strings that begin with kana.
    Ref<NSString> normalizedString;
    // nil for an empty string.
    Ref<NSString> collationString;
};

class HVJapaneseLocalizedIndexedCollation : public NSObject, public HVCustomLocalizedIndexedCollation {
    OBJC_CLASS(HVJapaneseLocalizedIndexedCollation, NSObject, HVCustomLocalizedIndexedCollation)
public:
    // init: the default center.
    HVJapaneseLocalizedIndexedCollation();
    // Empties the cache when the application enters the background or
    // receives a memory warning.
    explicit HVJapaneseLocalizedIndexedCollation(NSNotificationCenter* center);
    ~HVJapaneseLocalizedIndexedCollation() override;

    Ref<NSArray> sectionTitles() override;
    Ref<NSArray> sectionIndexTitles() override;
    NSInteger sectionForObject(NSObject* object, SEL selector) override;
    NSInteger sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex) override;
    Ref<NSArray> sortedArrayFromArray(NSArray* array, SEL selector) override;

    NSUInteger collationCacheSize() const EXCLUDES(m_cacheLock);

    void _onApplicationDidEnterBackground(NSNotification* notification);
    void _onApplicationDidReceiveMemoryWarning(NSNotification* notification);

private:
    Ref<HVJapaneseLocalizedIndexCacheEntry> cacheEntryForObject(NSObject* object, SEL selector) EXCLUDES(m_cacheLock);
    void emptyCache() EXCLUDES(m_cacheLock);

    const Ref<NSNotificationCenter> m_notificationCenter;
    Ref<NSObject> m_backgroundObservation;
    Ref<NSObject> m_memoryWarningObservation;
    // Least recently used first out; at most 4096 entries.
    mutable Lock m_cacheLock;
    std::list<std::pair<std::u16string, Ref<HVJapaneseLocalizedIndexCacheEntry>>> m_cacheOrder GUARDED_BY(m_cacheLock);
    std::unordered_map<std::u16string, decltype(m_cacheOrder)::iterator> m_cache GUARDED_BY(m_cacheLock);
};

class HVLocalizedIndexedCollation : public NSObject, public HVCustomLocalizedIndexedCollation {
    OBJC_CLASS(HVLocalizedIndexedCollation, NSObject, HVCustomLocalizedIndexedCollation)
public:
    // Answers the platform's collation.
    using CollationBlock = std::function<Ref<UILocalizedIndexedCollation>()>;

    // The Japanese collation when the first preferred localization of the
    // main bundle starts with "ja"; otherwise the platform's current one.
    HVLocalizedIndexedCollation();
    // `customCollation` may be nil; the block is called once, on the first
    // operation without a custom collation.
    HVLocalizedIndexedCollation(CollationBlock block, Id<HVCustomLocalizedIndexedCollation> customCollation);
    ~HVLocalizedIndexedCollation() override;

    Ref<NSArray> sectionTitles() override;
    Ref<NSArray> sectionIndexTitles() override;
    NSInteger sectionForObject(NSObject* object, SEL selector) override;
    NSInteger sectionForSectionIndexTitleAtIndex(NSInteger indexTitleIndex) override;
    Ref<NSArray> sortedArrayFromArray(NSArray* array, SEL selector) override;

private:
    UILocalizedIndexedCollation* _localizedIndexedCollation();

    const CollationBlock m_localizedIndexedCollationBlock;
    const Id<HVCustomLocalizedIndexedCollation> m_customLocalizedIndexedCollation;
    Ref<UILocalizedIndexedCollation> m_standardLocalizedIndexedCollation;
    bool m_standardResolved { false };
};
