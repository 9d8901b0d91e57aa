// UIDevice.h: the device, as PlatformSettings describes it. Any thread.
#pragma once

#include <UIKit/PlatformSettings.h>

#include <Foundation/NSString.h>

enum UIDeviceOrientation : NSInteger {
    UIDeviceOrientationUnknown,
    UIDeviceOrientationPortrait,
    UIDeviceOrientationPortraitUpsideDown,
    UIDeviceOrientationLandscapeLeft,
    UIDeviceOrientationLandscapeRight,
    UIDeviceOrientationFaceUp,
    UIDeviceOrientationFaceDown,
};

class UIDevice : public NSObject {
    OBJC_CLASS(UIDevice, NSObject)
public:
    static UIDevice* currentDevice();
    Ref<NSString> systemName() const { return NSString::stringWithUTF8String("iPhone OS"); }
    Ref<NSString> systemVersion() const;
    Ref<NSString> model() const;
    Ref<NSString> name() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // Follows the interface orientation (landscape left and right swap
    // between the two, as on the platform).
    UIDeviceOrientation orientation() const;
};

// The idiom of the current device.
inline UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM() { return PlatformSettings::current().idiom; }
