// HVSpdyCallbackHandler.cpp
#include <HVNetworker/HVSpdyCallbackHandler.h>

#include <HVNetworker/HVDNSCache.h>

#include <HVBase/HVURL.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>

#include <limits>

OBJC_REGISTER_CLASS(HVSpdyCallbackHandler)

namespace {

constexpr double notBackgrounded = std::numeric_limits<double>::max();
constexpr double forgetAfterBackgroundSeconds = 1800;

bool hasDomainSuffix(NSString* host, NSString* domain)
{
    return host->hasSuffix(NSString::stringWithFormat(".%@", domain).get());
}

} // namespace

HVSpdyCallbackHandler::HVSpdyCallbackHandler()
    : m_disabledSPDYHosts(NSMutableDictionary::dictionary())
    , m_timeAppWasBackgrounded(notBackgrounded)
{
}

HVSpdyCallbackHandler::~HVSpdyCallbackHandler() = default;

bool HVSpdyCallbackHandler::shouldUseSpdyForURL(NSURL* URL)
{
    if (!_canUseSPDYWithUrl(URL))
        return false;
    Ref<NSString> host = URL->host();
    if (_isWhitelistedSpdyHost(host.get()))
        return true;
    if (!host)
        return false;
    Ref<NSMutableArray> names = HVDNSCache::sharedCache()->hostsForAddress(host.get());
    for (NSUInteger index = 0; names && index < names->count(); ++index) {
        if (_isWhitelistedSpdyHost(cast<NSString>(names->objectAtIndex(index))))
            return true;
    }
    return false;
}

bool HVSpdyCallbackHandler::_canUseSPDYWithUrl(NSURL* URL)
{
    Ref<NSString> scheme = URL ? URL->scheme() : nullptr;
    if (!scheme || !scheme->lowercaseString()->isEqualToString(NSSTR("https")))
        return false;
    Ref<NSString> host = URL->host();
    Locker locker { m_spdyLock };
    auto* ports = host ? dyn_cast<NSSet>(m_disabledSPDYHosts->objectForKey(host.get())) : nullptr;
    if (!ports)
        return true;
    Ref<NSNumber> port = URL->port();
    if (!port)
        port = NSNumber::numberWithInt(443);
    return !ports->containsObject(port.get());
}

bool HVSpdyCallbackHandler::_isWhitelistedSpdyHost(NSString* host)
{
    if (!host)
        return false;
    if (hasDomainSuffix(host, HVNetworkDomain())) {
        Ref<NSString> firstLabel = cast<NSString>(host->componentsSeparatedByString(NSSTR("."))->objectAtIndex(0));
        return firstLabel->rangeOfString(NSSTR("api"), NSCaseInsensitiveSearch).location != NSNotFound
            || firstLabel->rangeOfString(NSSTR("graph"), NSCaseInsensitiveSearch).location != NSNotFound;
    }
    return hasDomainSuffix(host, HVCDNDomain());
}

void HVSpdyCallbackHandler::disableSPDYForUrl(NSURL* URL)
{
    Ref<NSString> host = URL ? URL->host() : nullptr;
    if (!host)
        return;
    Locker locker { m_spdyLock };
    Ref<NSMutableSet> ports = dyn_cast<NSMutableSet>(m_disabledSPDYHosts->objectForKey(host.get()));
    if (!ports) {
        ports = NSMutableSet::set();
        m_disabledSPDYHosts->setObject(ports.get(), host.get());
    }
    if (Ref<NSNumber> port = URL->port()) {
        ports->addObject(port.get());
    } else {
        ports->addObject(NSNumber::numberWithInt(80).get());
        ports->addObject(NSNumber::numberWithInt(443).get());
    }
}

void HVSpdyCallbackHandler::onAppDidEnterBackground()
{
    Locker locker { m_spdyLock };
    m_timeAppWasBackgrounded = CFMediaClockGetCurrent();
}

void HVSpdyCallbackHandler::onAppWillEnterForeground()
{
    Locker locker { m_spdyLock };
    double away = CFMediaClockGetCurrent() - m_timeAppWasBackgrounded;
    m_timeAppWasBackgrounded = notBackgrounded;
    if (away > forgetAfterBackgroundSeconds) {
        m_disabledSPDYHosts->removeAllObjects();
        SpdyLoadingLayer::shared()->forgetDisabledHosts();
    }
}
