// HVUserDefaultsCache.h: values derived from the user's system settings,
// refreshed lazily after a settings change at most once per foreground
// period. Any thread may read; the change notification is re-posted on the
// main queue.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/NSObject.h>

#include <atomic>

class NSCalendar;
class NSDictionary;
class NSLocale;
class NSString;

// Posted on the main queue with the cache as object after every change of
// the system user defaults.
extern NSString* const HVUserDefaultsDidChangeNotification;

class HVUserDefaultsCache : public NSObject {
    OBJC_CLASS(HVUserDefaultsCache, NSObject)
public:
    HVUserDefaultsCache();
    ~HVUserDefaultsCache() override;

    static HVUserDefaultsCache* sharedUserDefaultsCache();

    Ref<NSCalendar> currentCalendar();
    bool shouldShortenThousands();

    void updateShouldShortenThousands();
    void updateShouldShortenThousandsForLocale(NSLocale* locale);

private:
    void _willEnterForeground();
    void _onDefaultsDidChange();
    void _onCurrentLocaleDidChange();
    void _updateIfDirty();

    RecursiveMutex _lock;
    std::atomic<bool> _dirty { true };
    bool _didUpdateSinceLastForeground { false };
    Ref<NSCalendar> _currentCalendar;
    Ref<NSDictionary> _localeSummarizeBlackList;
    bool _shouldShortenThousands { false };
    Ref<NSObject> _observers[3];
};
