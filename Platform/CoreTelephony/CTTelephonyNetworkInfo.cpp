#include <CoreTelephony/CTTelephonyNetworkInfo.h>

#include <CoreTelephony/CTCarrier.h>

#include <ObjC/Reflection.h>

#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <ObjC/Weak.h>
#include <dispatch/queue.h>

#include <cstdlib>
#include <vector>

OBJC_REGISTER_CLASS(CTTelephonyNetworkInfo, .methods = { objc_method<&CTTelephonyNetworkInfo::currentRadioAccessTechnology, "currentRadioAccessTechnology">() })

NSString* const CTRadioAccessTechnologyDidChangeNotification = NSString::constantString("CTRadioAccessTechnologyDidChangeNotification");

namespace {

// Guards the telephony facts of PlatformSettings, which the network infos
// read on any thread, and the list of live network infos.
Lock& telephonyLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

std::vector<Weak<CTTelephonyNetworkInfo>>& liveNetworkInfos() REQUIRES(telephonyLock())
{
    static auto* const infos = new std::vector<Weak<CTTelephonyNetworkInfo>>;
    return *infos;
}

// Under the telephony lock.
std::vector<Ref<CTTelephonyNetworkInfo>> lockLiveNetworkInfos() REQUIRES(telephonyLock())
{
    std::vector<Ref<CTTelephonyNetworkInfo>> live;
    std::erase_if(liveNetworkInfos(), [&](const Weak<CTTelephonyNetworkInfo>& weak) {
        Ref<CTTelephonyNetworkInfo> info = weak.lock();
        if (!info)
            return true;
        live.push_back(std::move(info));
        return false;
    });
    return live;
}

bool operator==(const PlatformCarrier& a, const PlatformCarrier& b)
{
    return a.carrierName == b.carrierName && a.mobileCountryCode == b.mobileCountryCode && a.mobileNetworkCode == b.mobileNetworkCode
        && a.isoCountryCode == b.isoCountryCode && a.allowsVOIP == b.allowsVOIP;
}

} // namespace

CTTelephonyNetworkInfo::CTTelephonyNetworkInfo()
{
    Locker locker { telephonyLock() };
    liveNetworkInfos().push_back(Weak<CTTelephonyNetworkInfo>(this));
}

CTTelephonyNetworkInfo::~CTTelephonyNetworkInfo() = default;

Ref<CTCarrier> CTTelephonyNetworkInfo::subscriberCellularProvider() const
{
    Locker locker { telephonyLock() };
    const std::optional<PlatformCarrier>& carrier = PlatformSettings::current().carrier;
    return carrier ? make<CTCarrier>(*carrier) : nullptr;
}

Ref<NSString> CTTelephonyNetworkInfo::currentRadioAccessTechnology() const
{
    Locker locker { telephonyLock() };
    const std::string& technology = PlatformSettings::current().radioAccessTechnology;
    return technology.empty() ? nullptr : NSString::stringWithUTF8String(technology);
}

CTTelephonyNetworkInfo::ProviderDidUpdateNotifier CTTelephonyNetworkInfo::subscriberCellularProviderDidUpdateNotifier() const
{
    Locker locker { m_notifierLock };
    return m_notifier;
}

void CTTelephonyNetworkInfo::setSubscriberCellularProviderDidUpdateNotifier(ProviderDidUpdateNotifier notifier)
{
    Locker locker { m_notifierLock };
    m_notifier = std::move(notifier);
}

bool CTTelephonyNetworkInfo::respondsToSelector(SEL selector) const
{
    if (selector == SELECTOR(currentRadioAccessTechnology)) {
        Locker locker { telephonyLock() };
        if (std::atoi(PlatformSettings::current().systemVersion.c_str()) < 7)
            return false;
    }
    return NSObject::respondsToSelector(selector);
}

void CTTelephonySetSubscriberCellularProvider(std::optional<PlatformCarrier> carrier)
{
    std::vector<Ref<CTTelephonyNetworkInfo>> live;
    {
        Locker locker { telephonyLock() };
        std::optional<PlatformCarrier>& current = PlatformSettings::current().carrier;
        if (current.has_value() == carrier.has_value() && (!carrier || *current == *carrier))
            return;
        current = std::move(carrier);
        live = lockLiveNetworkInfos();
    }
    for (Ref<CTTelephonyNetworkInfo>& info : live) {
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get(), [info] {
            CTTelephonyNetworkInfo::ProviderDidUpdateNotifier notifier = info->subscriberCellularProviderDidUpdateNotifier();
            if (notifier)
                notifier(info->subscriberCellularProvider().get());
        });
    }
}

void CTTelephonySetCurrentRadioAccessTechnology(const std::string& technology)
{
    bool anyListener;
    {
        Locker locker { telephonyLock() };
        std::string& current = PlatformSettings::current().radioAccessTechnology;
        if (current == technology)
            return;
        current = technology;
        anyListener = !lockLiveNetworkInfos().empty();
    }
    // The radio reports through the network infos; with none alive nobody
    // hears of the change.
    if (!anyListener)
        return;
    Ref<NSString> object = technology.empty() ? nullptr : NSString::stringWithUTF8String(technology);
    NSNotificationCenter::defaultCenter()->postNotificationName(CTRadioAccessTechnologyDidChangeNotification, object.get());
}
