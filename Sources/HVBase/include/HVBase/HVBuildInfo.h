// HVBuildInfo.h: the application's version strings. Any thread.
#pragma once

#include <Foundation/NSBundle.h>

class HVBuildInfo : public NSObject {
    OBJC_CLASS(HVBuildInfo, NSObject)
public:
    // "HVAppVersion" of the Info dictionary when present and not empty,
    // else "CFBundleShortVersionString".
    static Ref<NSString> appVersionForBundle(NSBundle* bundle);
    static Ref<NSString> appVersion();
    // The version up to its first "-release"; nil without a version.
    static Ref<NSString> appMajorVersionForBundle(NSBundle* bundle);
    static Ref<NSString> appMajorVersion();
    // "CFBundleVersion".
    static Ref<NSString> buildVersionForBundle(NSBundle* bundle);
    static Ref<NSString> buildVersion();
};
