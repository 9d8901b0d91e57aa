// PlatformSettings.h: the facts of the device the system runs on.
//
// One process-wide record: the system version (7.1, so the newer-appearance
// branches run; tests change it to exercise the older ones), the interface
// idiom, the main screen's portrait size in points and its scale, the
// interface orientation, and the device's model and name. UIDevice,
// UIScreen and UIApplication read it on every call. Change it on the main
// thread only, before the code under test reads it; ScopedPlatformSettings
// puts the previous values back.
//
// It also holds the facts Linux has no source for: the keyboards, the
// address book's name preferences, the URL schemes that have a handler,
// and the SIM's carrier and the cellular
// radio (none: a machine without a modem). The telephony facts are read on
// other threads; change them through CoreTelephony's setters once telephony
// objects exist.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/Types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum UIUserInterfaceIdiom : NSInteger {
    UIUserInterfaceIdiomUnspecified = -1,
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

enum UIInterfaceOrientation : NSInteger {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation)
{
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

// What the SIM says about its carrier.
struct PlatformCarrier {
    std::string carrierName;
    // Empty strings read as nil.
    std::string mobileCountryCode;
    std::string mobileNetworkCode;
    std::string isoCountryCode;
    bool allowsVOIP { true };
};

struct PlatformSettings {
    std::string systemVersion { "7.1" };
    // The system's build (the platform's kern.osversion); empty: the
    // machine's own, read where it is needed.
    std::string systemBuild;
    UIUserInterfaceIdiom idiom { UIUserInterfaceIdiomPhone };
    // Portrait, in points.
    CGSize screenSize { 320, 568 };
    CGFloat screenScale { 2 };
    UIInterfaceOrientation orientation { UIInterfaceOrientationPortrait };
    std::string model { "iPhone" };
    std::string name { "iPhone" };
    CGFloat statusBarHeight { 20 };
    // The primary languages of the active keyboards, in order ("emoji" for
    // the emoji keyboard).
    std::vector<std::string> activeInputModes { "en-US" };
    // The address book's sort ordering (0 by first name, 1 by last name)
    // and composite name format (0 first name first, 1 last name first);
    // the platform's factory settings.
    uint32_t addressBookSortOrdering { 1 };
    uint32_t addressBookCompositeNameFormat { 0 };
    std::optional<PlatformCarrier> carrier;
    // "CTRadioAccessTechnologyLTE" and the like; empty without a cellular
    // connection.
    std::string radioAccessTechnology;
    // The network reachability the device reports for every target but the
    // loopback addresses (SCNetworkReachabilityFlags); nullopt: what the
    // kernel's interfaces and routes say. Read on other threads: change it
    // through SystemConfiguration's SCNetworkReachabilitySetSimulatedFlags.
    std::optional<uint32_t> networkReachabilityFlags;
    // The URL schemes an installed application handles, in lower case.
    std::vector<std::string> openableURLSchemes { "http", "https", "mailto", "tel", "sms" };

    // The settings in force.
    static PlatformSettings& current();
    // Back to the values above.
    static void reset() { current() = PlatformSettings {}; }
};

// Keeps a test's changes to its own scope.
class ScopedPlatformSettings {
public:
    ScopedPlatformSettings() : m_saved(PlatformSettings::current()) { }
    ~ScopedPlatformSettings() { PlatformSettings::current() = m_saved; }
    ScopedPlatformSettings(const ScopedPlatformSettings&) = delete;
    ScopedPlatformSettings& operator=(const ScopedPlatformSettings&) = delete;

    PlatformSettings* operator->() { return &PlatformSettings::current(); }

private:
    PlatformSettings m_saved;
};
