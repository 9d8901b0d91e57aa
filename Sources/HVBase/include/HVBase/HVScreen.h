// HVScreen.h: the main screen's scale and size, cached on first read.
// Any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>

class HVScreen : public NSObject {
    OBJC_CLASS(HVScreen, NSObject)
public:
    // Fills both caches (the class's one-time set-up).
    static void initialize();
    // The main screen's scale, read once.
    static CGFloat scale();
    // The main screen's bounds size in points, read once.
    static CGSize size();
    // Not cached: the bounds size less the status bar, turned to the
    // interface orientation (landscape swaps width and height).
    static CGSize sizeInOrientation();
    static bool isRetina_DEPRECATED();
    static bool is16by9_DEPRECATED();
    static bool isRetina4_DEPRECATED();
    // Forgets the cached values so the next read takes the screen again
    // (for tests that change the screen).
    static void resetCacheForTesting();
};
