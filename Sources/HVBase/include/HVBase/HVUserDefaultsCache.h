// HVUserDefaultsCache.h: values derived from the user's system settings,
// refreshed lazily after a settings change at most once per foreground
// period. Any thread may read; the change notification is re-posted on the
// main queue.
#pragma once

#include <HVBase/Mutex.h>

#include <AddressBook/ABPerson.h>
#include <ObjC/NSObject.h>

#include <atomic>

class NSCalendar;
class NSDictionary;
class NSLocale;
class NSString;
class UILocalizedIndexedCollation;

// Posted on the main queue with the cache as object after every change of
// the system user defaults.
extern NSString* const HVUserDefaultsDidChangeNotification;

class HVUserDefaultsCache : public NSObject {
    OBJC_CLASS(HVUserDefaultsCache, NSObject)
public:
    HVUserDefaultsCache();
    ~HVUserDefaultsCache() override;

    static HVUserDefaultsCache* sharedUserDefaultsCache();

    // The address book's preferences, loaded on the first read of either.
    ABPersonSortOrdering sortOrder();
    ABPersonCompositeNameFormat nameFormat();
    Ref<NSCalendar> currentCalendar();
    Ref<UILocalizedIndexedCollation> currentCollation();
    bool shouldShortenThousands();

    void updateShouldShortenThousands();
    void updateShouldShortenThousandsForLocale(NSLocale* locale);

private:
    void _willEnterForeground();
    void _onDefaultsDidChange();
    void _onCurrentLocaleDidChange();
    // The field, under the lock, after the address book is loaded and the
    // values refreshed as due; inside a trace section named by the method.
    uint32_t _freshAddressBookValue(NSString* method, const uint32_t& field);
    void _ensureAbPersonPreferencesWillBeFresh();
    void _createABPersonIfNeeded();
    void _updateIfDirty();

    RecursiveMutex _lock;
    std::atomic<bool> _dirty { true };
    bool _didUpdateSinceLastForeground { false };
    ABPersonSortOrdering _sortOrder { 0 };
    ABPersonCompositeNameFormat _nameFormat { 0 };
    bool _abPersonCreationNeeded { false };
    bool _abPersonCreated { false };
    Ref<NSCalendar> _currentCalendar;
    Ref<UILocalizedIndexedCollation> _currentCollation;
    Ref<NSDictionary> _localeSummarizeBlackList;
    bool _shouldShortenThousands { false };
    Ref<NSObject> _observers[3];
};
