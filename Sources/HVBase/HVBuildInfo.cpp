#include <HVBase/HVBuildInfo.h>

OBJC_REGISTER_CLASS(HVBuildInfo)

namespace {

Ref<NSString> infoString(NSBundle* bundle, NSString* key)
{
    if (!bundle)
        return nullptr;
    Ref<NSObject> value = bundle->objectForInfoDictionaryKey(key);
    return Ref(dyn_cast<NSString>(value.get()));
}

} // namespace

Ref<NSString> HVBuildInfo::appVersionForBundle(NSBundle* bundle)
{
    Ref<NSString> version = infoString(bundle, NSSTR("HVAppVersion"));
    if (version && version->length())
        return version;
    return infoString(bundle, NSSTR("CFBundleShortVersionString"));
}

Ref<NSString> HVBuildInfo::appVersion()
{
    return appVersionForBundle(NSBundle::mainBundle().get());
}

Ref<NSString> HVBuildInfo::appMajorVersionForBundle(NSBundle* bundle)
{
    Ref<NSString> version = appVersionForBundle(bundle);
    if (!version)
        return nullptr;
    NSRange release = version->rangeOfString(NSSTR("-release"));
    if (release.location == NSNotFound)
        return version;
    return version->substringToIndex(release.location);
}

Ref<NSString> HVBuildInfo::appMajorVersion()
{
    return appMajorVersionForBundle(NSBundle::mainBundle().get());
}

Ref<NSString> HVBuildInfo::buildVersionForBundle(NSBundle* bundle)
{
    return infoString(bundle, NSSTR("CFBundleVersion"));
}

Ref<NSString> HVBuildInfo::buildVersion()
{
    return buildVersionForBundle(NSBundle::mainBundle().get());
}
