// HVDefaultLayerDelegate.h: a shared layer delegate that turns off the
// implicit animations of the layers it is given to. Any thread.
#pragma once

#include <QuartzCore/CALayer.h>

class HVDefaultLayerDelegate : public NSObject, public CALayerDelegate {
    OBJC_CLASS(HVDefaultLayerDelegate, NSObject, CALayerDelegate)
public:
    // Made once, kept for the process.
    static HVDefaultLayerDelegate* sharedDelegate();

    // NSNull for every key: no action.
    Ref<NSObject> actionForLayer(CALayer* layer, NSString* event) override;
};
