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
    // Loads the address book (first call) and refreshes the values as due.
    void _freshenAddressBookValues() REQUIRES(_lock);
    void _ensureAbPersonPreferencesWillBeFresh() REQUIRES(_lock);
    void _createABPersonIfNeeded() REQUIRES(_lock);
    void _updateIfDirty();

    RecursiveMutex _lock;
    std::atomic<bool> _dirty { true };
    bool _didUpdateSinceLastForeground GUARDED_BY(_lock) { false };
    ABPersonSortOrdering _sortOrder GUARDED_BY(_lock) { 0 };
    ABPersonCompositeNameFormat _nameFormat GUARDED_BY(_lock) { 0 };
    bool _abPersonCreationNeeded GUARDED_BY(_lock) { false };
    bool _abPersonCreated GUARDED_BY(_lock) { false };
    Ref<NSCalendar> _currentCalendar GUARDED_BY(_lock);
    Ref<UILocalizedIndexedCollation> _currentCollation GUARDED_BY(_lock);
    Ref<NSDictionary> _localeSummarizeBlackList; // set once, in the constructor
    bool _shouldShortenThousands GUARDED_BY(_lock) { false };
    Ref<NSObject> _observers[3];
};
