// PlatformSettings.h: the facts of the device the system runs on.
//
// One process-wide record: the system version (7.1, so the newer-appearance
// branches run; tests change it to exercise the older ones), the interface
// idiom, the main screen's portrait size in points and its scale, the
// interface orientation, and the device's model and name. UIDevice,
// UIScreen and UIApplication read it on every call. Change it on the main
// thread only, before the code under test reads it; ScopedPlatformSettings
// puts the previous values back.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/Types.h>

#include <string>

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

struct PlatformSettings {
    std::string systemVersion { "7.1" };
    UIUserInterfaceIdiom idiom { UIUserInterfaceIdiomPhone };
    // Portrait, in points.
    CGSize screenSize { 320, 568 };
    CGFloat screenScale { 2 };
    UIInterfaceOrientation orientation { UIInterfaceOrientationPortrait };
    std::string model { "iPhone" };
    std::string name { "iPhone" };
    CGFloat statusBarHeight { 20 };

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
