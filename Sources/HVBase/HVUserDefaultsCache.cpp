#include <HVBase/HVUserDefaultsCache.h>

#include <HVBase/HVLanguageProperties.h>
#include <HVBase/HVTrace.h>
#include <HVBase/HVTracer.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UILocalizedIndexedCollation.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVUserDefaultsCache)

NSString* const HVUserDefaultsDidChangeNotification = NSString::constantString("HVUserDefaultsDidChangeNotification");

namespace {

// A trace section around the enclosing scope.
struct TraceSection {
    explicit TraceSection(NSString* comment) : tracer(HVTraceBeginWithComment(comment)) { }
    ~TraceSection() { HVTraceEnd(std::move(tracer)); }
    Ref<HVTracer> tracer;
};

} // namespace

HVUserDefaultsCache::HVUserDefaultsCache()
{
    TraceSection trace(NSSTR("-[HVUserDefaultsCache init]"));
    _localeSummarizeBlackList = HVLanguageProperties::numberSummarizeBlacklistLanguages();
    _updateIfDirty();
    updateShouldShortenThousands();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    _observers[0] = center->addObserverForName(UIApplicationWillEnterForegroundNotification, nullptr, nullptr, [this](NSNotification*) { _willEnterForeground(); });
    _observers[1] = center->addObserverForName(NSUserDefaultsDidChangeNotification, nullptr, nullptr, [this](NSNotification*) { _onDefaultsDidChange(); });
    _observers[2] = center->addObserverForName(NSCurrentLocaleDidChangeNotification, nullptr, nullptr, [this](NSNotification*) { _onCurrentLocaleDidChange(); });
}

HVUserDefaultsCache::~HVUserDefaultsCache()
{
    for (Ref<NSObject>& observer : _observers)
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
}

HVUserDefaultsCache* HVUserDefaultsCache::sharedUserDefaultsCache()
{
    static HVUserDefaultsCache* const shared = make<HVUserDefaultsCache>().leakRef();
    return shared;
}

ABPersonSortOrdering HVUserDefaultsCache::sortOrder()
{
    TraceSection trace(NSSTR("-[HVUserDefaultsCache sortOrder]"));
    Locker locker { _lock };
    _freshenAddressBookValues();
    return _sortOrder;
}

ABPersonCompositeNameFormat HVUserDefaultsCache::nameFormat()
{
    TraceSection trace(NSSTR("-[HVUserDefaultsCache nameFormat]"));
    Locker locker { _lock };
    _freshenAddressBookValues();
    return _nameFormat;
}

void HVUserDefaultsCache::_freshenAddressBookValues()
{
    _ensureAbPersonPreferencesWillBeFresh();
    _updateIfDirty();
}

Ref<NSCalendar> HVUserDefaultsCache::currentCalendar()
{
    Locker locker { _lock };
    _updateIfDirty();
    return _currentCalendar;
}

Ref<UILocalizedIndexedCollation> HVUserDefaultsCache::currentCollation()
{
    Locker locker { _lock };
    _updateIfDirty();
    return _currentCollation;
}

bool HVUserDefaultsCache::shouldShortenThousands()
{
    Locker locker { _lock };
    return _shouldShortenThousands;
}

void HVUserDefaultsCache::updateShouldShortenThousands()
{
    updateShouldShortenThousandsForLocale(NSLocale::autoupdatingCurrentLocale());
}

void HVUserDefaultsCache::updateShouldShortenThousandsForLocale(NSLocale* locale)
{
    Ref<NSArray> localizations = NSBundle::mainBundle()->preferredLocalizations();
    NSObject* preferred = localizations ? localizations->firstObject() : nullptr;
    Ref<NSObject> language = locale ? locale->objectForKey(NSLocaleLanguageCode) : nullptr;
    Locker locker { _lock };
    if (preferred && _localeSummarizeBlackList->objectForKey(preferred))
        _shouldShortenThousands = false;
    else
        _shouldShortenThousands = !(language && _localeSummarizeBlackList->objectForKey(language.get()));
}

void HVUserDefaultsCache::_willEnterForeground()
{
    Locker locker { _lock };
    _didUpdateSinceLastForeground = false;
}

void HVUserDefaultsCache::_onDefaultsDidChange()
{
    {
        Locker locker { _lock };
        _dirty = true;
    }
    Ref<HVUserDefaultsCache> cache(this);
    dispatch_async(dispatch_get_main_queue(), [cache] {
        NSNotificationCenter::defaultCenter()->postNotificationName(HVUserDefaultsDidChangeNotification, cache.get());
    });
}

void HVUserDefaultsCache::_onCurrentLocaleDidChange()
{
    Locker locker { _lock };
    updateShouldShortenThousands();
}

// The first address-book read forces a refresh, whatever the foreground
// period, so that it sees the preferences the person creation loads.
void HVUserDefaultsCache::_ensureAbPersonPreferencesWillBeFresh()
{
    if (_abPersonCreationNeeded)
        return;
    _dirty = true;
    _didUpdateSinceLastForeground = false;
    _abPersonCreationNeeded = true;
    _createABPersonIfNeeded();
}

// Creating a person makes the address book load its preferences; the
// person itself is not needed.
void HVUserDefaultsCache::_createABPersonIfNeeded()
{
    if (!_abPersonCreationNeeded || _abPersonCreated)
        return;
    {
        TraceSection trace(NSSTR("ABPersonCreate()"));
        Ref<ABRecord> person = ABPersonCreate();
    }
    _abPersonCreated = true;
}

void HVUserDefaultsCache::_updateIfDirty()
{
    TraceSection trace(NSSTR("-[HVUserDefaultsCache _updateIfDirty]"));
    if (!_dirty)
        return;
    Locker locker { _lock };
    if (!_dirty)
        return;
    if (!_didUpdateSinceLastForeground) {
        _didUpdateSinceLastForeground = true;
        if (_abPersonCreated) {
            {
                TraceSection sortTrace(NSSTR("ABPersonGetSortOrdering()"));
                _sortOrder = ABPersonGetSortOrdering();
            }
            TraceSection formatTrace(NSSTR("ABPersonGetCompositeNameFormat()"));
            _nameFormat = ABPersonGetCompositeNameFormat();
        }
        {
            TraceSection calendarTrace(NSSTR("+[NSCalendar currentCalendar]"));
            _currentCalendar = NSCalendar::currentCalendar();
        }
        TraceSection collationTrace(NSSTR("+[UILocalizedIndexedCollation currentCollation]"));
        _currentCollation = UILocalizedIndexedCollation::currentCollation();
    }
    _dirty = false;
}
