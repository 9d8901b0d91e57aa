#include <UIKit/UIScreen.h>

#include <UIKit/UIApplication.h>

OBJC_REGISTER_CLASS(UIScreen)

UIScreen* UIScreen::mainScreen()
{
    static UIScreen* const screen = make<UIScreen>().leakRef();
    return screen;
}

CGRect UIScreen::bounds() const
{
    CGSize size = PlatformSettings::current().screenSize;
    return CGRectMake(0, 0, size.width, size.height);
}

CGFloat UIScreen::scale() const
{
    return PlatformSettings::current().screenScale;
}

CGRect UIScreen::applicationFrame() const
{
    CGRect frame = bounds();
    if (UIApplication::sharedApplication()->isStatusBarHidden())
        return frame;
    CGFloat bar = PlatformSettings::current().statusBarHeight;
    return CGRectMake(0, bar, frame.size.width, frame.size.height - bar);
}
