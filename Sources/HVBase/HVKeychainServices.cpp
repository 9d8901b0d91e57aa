// HVKeychainServices.cpp: the shared-keychain vocabulary.
#include <HVBase/HVKeychainServices.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>

#define HV_REVERSE_DOMAIN_PREFIX "com.trellion"
#define HV_APP_TEAM_IDENTIFIER "T7RL3N4Q2K"

NSString* const HVReverseDomainPrefix = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX);
NSString* const HVAppTeamIdentifier = NSString::constantString(HV_APP_TEAM_IDENTIFIER);
NSString* const HVMainAppInHouseBundleIdentifier = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".wren.inhouse");

NSString* const kSharedKeychainAccessGroup = NSString::constantString(HV_APP_TEAM_IDENTIFIER ".platformFamily");

NSString* const kSharedKeychainAttrServiceSession = NSString::constantString("graph");
NSString* const kSharedKeychainAttrServicePersistent = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".persistent");
NSString* const kSharedKeychainAttrServiceMachineID = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".datr");
NSString* const kSharedKeychainAttrServiceDeviceID = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".deviceid");
NSString* const kSharedKeychainAttrServiceAnalyticsDeviceID = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".analytics.deviceid");
NSString* const kSharedKeychainAttrServiceCodeGenerator = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".codegenerator");
NSString* const kSharedKeychainAttrServiceOndrel = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".ondrel");
NSString* const kSharedKeychainAttrServiceTrellion = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".trellion");
NSString* const kSharedKeychainAttrServiceMainAppSession = NSString::constantString(HV_REVERSE_DOMAIN_PREFIX ".graph");

static NSArray* stringArray(std::initializer_list<const char*> strings)
{
    Ref<NSMutableArray> array = NSMutableArray::array();
    for (const char* string : strings)
        array->addObject(NSString::constantString(string));
    return array.leakRef();
}

NSArray* HVMainAppBundleIdentifiers()
{
    static NSArray* const identifiers = stringArray({
        HV_REVERSE_DOMAIN_PREFIX ".social",
        HV_REVERSE_DOMAIN_PREFIX ".social.dev",
        HV_REVERSE_DOMAIN_PREFIX ".social.dev2",
        HV_REVERSE_DOMAIN_PREFIX ".social.inhouse",
        HV_REVERSE_DOMAIN_PREFIX ".wren",
    });
    return identifiers;
}

NSArray* HVOndrelAppBundleIdentifiers()
{
    static NSArray* const identifiers = stringArray({
        HV_REVERSE_DOMAIN_PREFIX ".ondrel",
        HV_REVERSE_DOMAIN_PREFIX ".sparrow",
        HV_REVERSE_DOMAIN_PREFIX ".ondrel.dev",
    });
    return identifiers;
}

NSArray* HVTrellionBundleIdentifiers()
{
    static NSArray* const identifiers = stringArray({
        HV_REVERSE_DOMAIN_PREFIX ".app",
        HV_REVERSE_DOMAIN_PREFIX ".app.inhouse",
    });
    return identifiers;
}

static bool isPerPurposeServiceID(NSString* service)
{
    static NSArray* const services = stringArray({
        HV_REVERSE_DOMAIN_PREFIX ".persistent",
        HV_REVERSE_DOMAIN_PREFIX ".datr",
        HV_REVERSE_DOMAIN_PREFIX ".deviceid",
        HV_REVERSE_DOMAIN_PREFIX ".analytics.deviceid",
        HV_REVERSE_DOMAIN_PREFIX ".codegenerator",
        HV_REVERSE_DOMAIN_PREFIX ".ondrel",
        HV_REVERSE_DOMAIN_PREFIX ".device-based-login",
        HV_REVERSE_DOMAIN_PREFIX ".trellion",
    });
    return services->containsObject(service);
}

Ref<NSString> HVKeychainServiceIDForService(NSString* service, NSString* bundleIdentifier)
{
    if (!service)
        return nullptr;
    if (service->isEqualToString(kSharedKeychainAttrServiceSession) && bundleIdentifier && bundleIdentifier->length()) {
        if (bundleIdentifier->isEqualToString(HVMainAppInHouseBundleIdentifier))
            return NSSTR(HV_REVERSE_DOMAIN_PREFIX ".graph-dev");
        if (HVMainAppBundleIdentifiers()->containsObject(bundleIdentifier))
            return kSharedKeychainAttrServiceMainAppSession;
        if (HVOndrelAppBundleIdentifiers()->containsObject(bundleIdentifier))
            return kSharedKeychainAttrServiceOndrel;
        if (HVTrellionBundleIdentifiers()->containsObject(bundleIdentifier))
            return kSharedKeychainAttrServiceTrellion;
        return NSString::stringWithFormat("%@.%@", bundleIdentifier, service);
    }
    if (isPerPurposeServiceID(service))
        return service;
    return nullptr;
}

Ref<NSString> HVKeychainStringFromValue(NSObject* value)
{
    Ref<NSString> string;
    if (auto* data = dyn_cast<NSData>(value))
        string = NSString::stringWithData(data, NSUTF8StringEncoding);
    else if (auto* text = dyn_cast<NSString>(value))
        string = text->copy();
    if (!string || !string->length())
        return nullptr;
    return string;
}
