// UIScreen.h: the main screen, as PlatformSettings describes it. Any thread.
#pragma once

#include <UIKit/PlatformSettings.h>

#include <Foundation/NSString.h>

class UIScreen : public NSObject {
    OBJC_CLASS(UIScreen, NSObject)
public:
    static UIScreen* mainScreen();
    // Portrait, in points, at the origin.
    CGRect bounds() const;
    CGFloat scale() const;
    // The bounds less the status bar at the top (when shown).
    CGRect applicationFrame() const;
};
