#include <UIKit/UIDevice.h>

OBJC_REGISTER_CLASS(UIDevice)

UIDevice* UIDevice::currentDevice()
{
    static UIDevice* const device = make<UIDevice>().leakRef();
    return device;
}

Ref<NSString> UIDevice::systemVersion() const
{
    return NSString::stringWithUTF8String(PlatformSettings::current().systemVersion);
}

Ref<NSString> UIDevice::model() const
{
    return NSString::stringWithUTF8String(PlatformSettings::current().model);
}

Ref<NSString> UIDevice::name() const
{
    return NSString::stringWithUTF8String(PlatformSettings::current().name);
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const
{
    return PlatformSettings::current().idiom;
}

UIDeviceOrientation UIDevice::orientation() const
{
    switch (PlatformSettings::current().orientation) {
    case UIInterfaceOrientationPortrait:
        return UIDeviceOrientationPortrait;
    case UIInterfaceOrientationPortraitUpsideDown:
        return UIDeviceOrientationPortraitUpsideDown;
    // The interface turns the other way from the device.
    case UIInterfaceOrientationLandscapeLeft:
        return UIDeviceOrientationLandscapeRight;
    case UIInterfaceOrientationLandscapeRight:
        return UIDeviceOrientationLandscapeLeft;
    case UIInterfaceOrientationUnknown:
        return UIDeviceOrientationUnknown;
    }
    return UIDeviceOrientationUnknown;
}
