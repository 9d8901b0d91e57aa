#include <HVBase/HVURL.h>

#include "HVURLInternal.h"

#include <HVBase/HVAssert.h>
#include <HVBase/HVDevice.h>
#include <HVBase/HVQueryString.h>
#include <HVBase/HVServerSetting.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSRegularExpression.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUserDefaults.h>
#include <ObjC/Lock.h>

#include <array>

// Host configuration of the build.
#ifndef HV_NETWORK_DOMAIN
#define HV_NETWORK_DOMAIN "halvora.com"
#endif
#ifndef HV_CDN_DOMAIN
#define HV_CDN_DOMAIN "hvcdn.net"
#endif
#ifndef HV_PARTNER_CDN_DOMAIN
#define HV_PARTNER_CDN_DOMAIN "edgehd.net"
#endif
#ifndef HV_URL_SCHEME_SECURE
#define HV_URL_SCHEME_SECURE 1
#endif

NSString* const HVSandboxURLDidChangeNotification = NSString::constantString("HVSandboxURLDidChangeNotification");
NSString* const HVSandboxSubdomainDefaultsKey = NSString::constantString("HVSandboxSubdomain");

namespace {

constexpr std::array<const char*, HVHostKindCount> kHostPrefixes = {
    "api", // API
    "graph", // Graph
    "m", // MobileWeb
    "www", // Web
    "intern", // Intranet
    "graph.intern", // InternalGraph
    "static", // Static
    "s-static", // SecureStatic
    "api-read", // ReadOnlyAPI
    "apps", // Apps
    "graph-video", // GraphVideo
    "secure", // Secure
    "b-api", // BootstrapAPI
    "b-graph", // BootstrapGraph
    "web", // WebVariant
    "developers", // Developers
};

Lock gSchemeLock;
int gSchemeSetting GUARDED_BY(gSchemeLock) = HV_URL_SCHEME_SECURE;

Lock gHostLock;
Ref<NSString> gSandbox GUARDED_BY(gHostLock);
std::array<Ref<NSString>, HVHostKindCount> gHosts GUARDED_BY(gHostLock);

NSString* domain() { return NSSTR(HV_NETWORK_DOMAIN); }

Ref<NSString> buildHost(NSInteger kind) REQUIRES(gHostLock)
{
    // A configured server answers for every kind of host.
    if (const HVServerEndpoint* server = HVConfiguredServer())
        return NSString::stringWithFormat("%s:%d", server->host.c_str(), int(server->httpsPort));
    if (!gSandbox)
        return NSString::stringWithFormat("%s.%@", kHostPrefixes[kind], domain());
    NSInteger prefixKind = kind;
    if (kind == HVHostKindBootstrapAPI)
        prefixKind = HVHostKindAPI;
    else if (kind == HVHostKindBootstrapGraph)
        prefixKind = HVHostKindGraph;
    return NSString::stringWithFormat("%s.%@.%@", kHostPrefixes[prefixKind], gSandbox.get(), domain());
}

Ref<NSString> normalizedSandbox(NSString* input)
{
    if (!input || !input->length())
        return nullptr;
    static const std::u16string allowed = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.";
    std::u16string kept;
    for (char16_t c : input->characters()) {
        if (allowed.find(c) != std::u16string::npos)
            kept.push_back(c);
    }
    Ref<NSString> filtered = make<NSString>(std::move(kept));
    static NSRegularExpression* const expression = [] {
        Ref<NSString> pattern = NSString::stringWithFormat("^\\s*(?:m\\.)*\\s*(.*?)\\s*(?:\\.?%@)*$", NSRegularExpression::escapedPatternForString(domain()).get());
        return NSRegularExpression::regularExpressionWithPattern(pattern, NSRegularExpressionCaseInsensitive, nullptr).leakRef();
    }();
    Ref<NSString> result = expression->stringByReplacingMatchesInString(filtered, 0, NSMakeRange(0, filtered->length()), NSSTR("$1"));
    if (!result || !result->length())
        return nullptr;
    return result;
}

void applySandbox(NSString* input)
{
    HVCAssertMainThread();
    Ref<NSString> sandbox = normalizedSandbox(input);
    Locker locker { gHostLock };
    bool same = sandbox ? (gSandbox && gSandbox->isEqualToString(sandbox)) : !gSandbox;
    if (same)
        return;
    gSandbox = sandbox;
    for (NSInteger kind = 0; kind < HVHostKindCount; ++kind)
        gHosts[kind] = buildHost(kind);
}

Ref<NSString> pathFromComponents(std::initializer_list<NSString*> components)
{
    std::string path;
    for (NSString* component : components) {
        Ref<NSString> escaped = HVURLEscapedString(component);
        path += "/";
        if (escaped)
            path += escaped->utf8();
    }
    return NSString::stringWithUTF8String(path);
}

std::string hostAndPortText(NSURL* url)
{
    std::string text = url->scheme() ? url->scheme()->utf8() : std::string();
    text += "://";
    if (Ref<NSString> host = url->host())
        text += host->utf8();
    if (Ref<NSNumber> port = url->port())
        text += ":" + std::to_string(port->intValue());
    // The path comes back decoded: escape it again so that a blank or a
    // percent sign in it does not make the text unparseable.
    if (Ref<NSString> path = url->path()) {
        if (Ref<NSString> escaped = path->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding))
            text += escaped->utf8();
    }
    return text;
}

} // namespace

NSString* HVNetworkDomain()
{
    return domain();
}

NSString* HVCDNDomain()
{
    return NSSTR(HV_CDN_DOMAIN);
}

NSString* HVHostPrefixForHostKind(HVHostKind kind)
{
    static const auto prefixes = [] {
        std::array<NSString*, HVHostKindCount> strings {};
        for (NSInteger kind = 0; kind < HVHostKindCount; ++kind)
            strings[kind] = NSString::constantString(kHostPrefixes[kind]);
        return strings;
    }();
    return prefixes[kind];
}

NSString* HVURLScheme()
{
    Locker locker { gSchemeLock };
    return gSchemeSetting ? NSSTR("https") : NSSTR("http");
}

Ref<NSString> HVHostForHostKind(HVHostKind kind)
{
    Locker locker { gHostLock };
    Ref<NSString>& slot = gHosts[kind];
    if (!slot)
        slot = buildHost(kind);
    return slot;
}

void HVURLForgetHosts()
{
    Locker locker { gHostLock };
    for (Ref<NSString>& host : gHosts)
        host = nullptr;
}

void HVLoadSandboxSubdomain()
{
    Ref<NSObject> storedObject = NSUserDefaults::standardUserDefaults()->objectForKey(HVSandboxSubdomainDefaultsKey);
    NSString* stored = dyn_cast<NSString>(storedObject.get());
    if (stored && stored->length())
        applySandbox(stored);
}

Ref<NSString> HVSandboxSubdomain()
{
    Locker locker { gHostLock };
    return gSandbox;
}

void HVSetSandboxSubdomain(NSString* subdomain)
{
    applySandbox(subdomain);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    if (subdomain && subdomain->length())
        defaults->setObject(subdomain, HVSandboxSubdomainDefaultsKey);
    else
        defaults->removeObjectForKey(HVSandboxSubdomainDefaultsKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(HVSandboxURLDidChangeNotification, nullptr);
}

Ref<NSURL> HVURLWithHost(NSString* host, NSDictionary* query, NSString* path)
{
    Ref<NSString> queryString = HVURLQueryStringFromDictionary(query);
    std::string text = HVURLScheme()->utf8() + "://" + (host ? host->utf8() : std::string()) + (path ? path->utf8() : std::string());
    if (queryString)
        text += "?" + queryString->utf8();
    return NSURL::URLWithString(NSString::stringWithUTF8String(text));
}

Ref<NSURL> HVURLForHostKind(HVHostKind kind, NSDictionary* query, NSString* path)
{
    return HVURLWithHost(HVHostForHostKind(kind), query, path);
}

Ref<NSURL> HVURLForHostKindWithPath(HVHostKind kind, NSString* path)
{
    return HVURLForHostKind(kind, nullptr, path);
}

Ref<NSURL> HVURLForHostKindWithPathComponents(HVHostKind kind, std::initializer_list<NSString*> components)
{
    return HVURLForHostKind(kind, nullptr, pathFromComponents(components));
}

Ref<NSURL> HVURLForHostKindWithQueryAndPathComponents(HVHostKind kind, NSDictionary* query, std::initializer_list<NSString*> components)
{
    return HVURLForHostKind(kind, query, pathFromComponents(components));
}

Ref<NSURL> HVMobileWebBaseURL()
{
    return HVURLForHostKindWithPath(HVHostKindMobileWeb, NSSTR(""));
}

Ref<NSURL> HVHelpCenterURL()
{
    NSString* app = HVDevice::isPad() ? NSSTR("ipad-app") : NSSTR("iphone-app");
    Ref<NSDictionary> query = NSDictionary::dictionaryWithObject(NSSTR("iOS"), NSSTR("ref"));
    return HVURLForHostKindWithQueryAndPathComponents(HVHostKindMobileWeb, query, { NSSTR("help"), app });
}

Ref<NSURL> HVAccountRecoveryURL()
{
    return HVURLForHostKindWithPathComponents(HVHostKindMobileWeb, { NSSTR("recover"), NSSTR("initiate") });
}

bool HVIsHalvoraHost(NSString* host)
{
    if (!host)
        return false;
    if (host->isEqualToString(domain()))
        return true;
    static NSString* const dottedDomain = NSString::constantString("." HV_NETWORK_DOMAIN);
    return host->hasSuffix(dottedDomain);
}

bool HVIsHopgateURL(NSURL* url)
{
    HVAssertWithConditionText(url, "(URL)", "URL must not be nil");
    if (!url || !HVIsHalvoraHost(url->host()))
        return false;
    Ref<NSArray> components = url->pathComponents();
    if (!components || components->count() < 2)
        return false;
    NSString* second = dyn_cast<NSString>(components->objectAtIndex(1));
    return second && (second->isEqualToString(NSSTR("l.php")) || second->isEqualToString(NSSTR("safe_image.php")));
}

bool HVIsExternalURL(NSURL* url)
{
    HVAssertWithConditionText(url, "(URL)", "URL must not be nil");
    if (!url)
        return true;
    Ref<NSString> scheme = url->scheme();
    if (scheme && scheme->isEqualToString(NSSTR("hv")))
        return false;
    if (!HVIsHalvoraHost(url->host()))
        return true;
    return HVIsHopgateURL(url);
}

Ref<NSString> HVHopgateDestinationURLString(NSURL* url)
{
    HVAssertWithConditionText(HVIsExternalURL(url), "(HVIsExternalURL(URL))");
    Ref<NSMutableDictionary> parameters = HVURLQueryParameters(url);
    NSString* destination = dyn_cast<NSString>(parameters->objectForKey(NSSTR("u")));
    if (!destination)
        return nullptr;
    return destination->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
}

bool HVIsHalvoraCDNURL(NSURL* url)
{
    Ref<NSString> host = url ? url->host() : nullptr;
    if (!host || !host->length())
        return false;
    Ref<NSArray> labels = host->componentsSeparatedByString(NSSTR("."));
    NSUInteger count = labels->count();
    if (count < 2)
        return false;
    Ref<NSString> lastTwo = NSString::stringWithFormat("%@.%@", labels->objectAtIndex(count - 2), labels->objectAtIndex(count - 1));
    static NSString* const cdn = NSString::constantString(HV_CDN_DOMAIN);
    static NSString* const partner = NSString::constantString(HV_PARTNER_CDN_DOMAIN);
    if (lastTwo->isEqualToString(cdn))
        return true;
    Ref<NSString> cdnFirstLabel = cdn->substringToIndex(cdn->rangeOfString(NSSTR(".")).location);
    return host->hasPrefix(cdnFirstLabel) && lastTwo->isEqualToString(partner);
}

Ref<NSURL> HVURLByApplyingSandbox(NSURL* url)
{
    Ref<NSString> sandbox = HVSandboxSubdomain();
    Ref<NSString> host = url ? url->host() : nullptr;
    if (!sandbox || !HVIsHalvoraHost(host))
        return Ref<NSURL>(url);
    Ref<NSString> prefix = host->substringToIndex(host->length() - domain()->length());
    Ref<NSString> newHost;
    if (!prefix->length()) {
        newHost = NSString::stringWithFormat("%@.%@", sandbox.get(), domain());
    } else {
        auto dotted = [](HVHostKind kind) { return NSString::stringWithFormat("%@.", HVHostPrefixForHostKind(kind)); };
        if (prefix->isEqualToString(dotted(HVHostKindBootstrapAPI)))
            prefix = dotted(HVHostKindAPI);
        else if (prefix->isEqualToString(dotted(HVHostKindBootstrapGraph)))
            prefix = dotted(HVHostKindGraph);
        NSRange found = prefix->rangeOfString(sandbox);
        if (found.location != NSNotFound && found.end() == prefix->length() - 1)
            return Ref<NSURL>(url);
        newHost = NSString::stringWithFormat("%@%@.%@", prefix.get(), sandbox.get(), domain());
    }
    Ref<NSString> absolute = url->absoluteString();
    Ref<NSString> oldPart = NSString::stringWithFormat("://%@", host.get());
    NSRange range = absolute->rangeOfString(oldPart);
    if (range.location == NSNotFound)
        return Ref<NSURL>(url);
    Ref<NSString> moved = absolute->stringByReplacingCharactersInRange(range, NSString::stringWithFormat("://%@", newHost.get()));
    return NSURL::URLWithString(moved);
}

Ref<NSURL> HVURLByAppendingQueryParameters(NSURL* url, NSDictionary* parameters)
{
    if (!url || !parameters || !parameters->count())
        return Ref<NSURL>(url);
    Ref<NSString> encoded = HVURLQueryStringFromDictionary(parameters);
    Ref<NSString> oldQuery = url->query();
    std::string query = oldQuery ? oldQuery->utf8() + "&" : std::string();
    if (encoded)
        query += encoded->utf8();
    std::string text = hostAndPortText(url) + "?" + query;
    if (Ref<NSString> fragment = url->fragment())
        text += "#" + fragment->utf8();
    return NSURL::URLWithString(NSString::stringWithUTF8String(text));
}

Ref<NSURL> HVURLByRemovingQueryAndFragment(NSURL* url)
{
    if (!url)
        return nullptr;
    return NSURL::URLWithString(NSString::stringWithUTF8String(hostAndPortText(url)));
}

Ref<NSURL> HVURLWithStringEscapingPipe(NSString* string)
{
    if (!string)
        return nullptr;
    if (Ref<NSURL> url = NSURL::URLWithString(string))
        return url;
    return NSURL::URLWithString(string->stringByReplacingOccurrencesOfString(NSSTR("|"), NSSTR("%7C")));
}
