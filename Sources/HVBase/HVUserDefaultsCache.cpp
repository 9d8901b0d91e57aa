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
#include <dispatch/queue.h>

#include <mutex>

OBJC_REGISTER_CLASS(HVUserDefaultsCache, NSObject)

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

Ref<NSCalendar> HVUserDefaultsCache::currentCalendar()
{
    std::lock_guard locker(_lock);
    _updateIfDirty();
    return _currentCalendar;
}

bool HVUserDefaultsCache::shouldShortenThousands()
{
    std::lock_guard locker(_lock);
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
    std::lock_guard locker(_lock);
    if (preferred && _localeSummarizeBlackList->objectForKey(preferred))
        _shouldShortenThousands = false;
    else
        _shouldShortenThousands = !(language && _localeSummarizeBlackList->objectForKey(language.get()));
}

void HVUserDefaultsCache::_willEnterForeground()
{
    std::lock_guard locker(_lock);
    _didUpdateSinceLastForeground = false;
}

void HVUserDefaultsCache::_onDefaultsDidChange()
{
    {
        std::lock_guard locker(_lock);
        _dirty = true;
    }
    Ref<HVUserDefaultsCache> cache(this);
    dispatch_async(dispatch_get_main_queue(), [cache] {
        NSNotificationCenter::defaultCenter()->postNotificationName(HVUserDefaultsDidChangeNotification, cache.get());
    });
}

void HVUserDefaultsCache::_onCurrentLocaleDidChange()
{
    std::lock_guard locker(_lock);
    updateShouldShortenThousands();
}

void HVUserDefaultsCache::_updateIfDirty()
{
    TraceSection trace(NSSTR("-[HVUserDefaultsCache _updateIfDirty]"));
    if (!_dirty)
        return;
    std::lock_guard locker(_lock);
    if (!_dirty)
        return;
    if (!_didUpdateSinceLastForeground) {
        _didUpdateSinceLastForeground = true;
        TraceSection calendarTrace(NSSTR("+[NSCalendar currentCalendar]"));
        _currentCalendar = NSCalendar::currentCalendar();
    }
    _dirty = false;
}
