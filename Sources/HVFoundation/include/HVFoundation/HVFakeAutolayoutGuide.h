// HVFakeAutolayoutGuide.h: layout guides of a fixed length, handed out by
// view controllers in place of the platform's automatic top and bottom
// guides (see UIViewController+NoAutolayout.h).
//
// The three shared guides are made on first request and kept for the
// process. Main thread only, as the interface code that uses them.
#pragma once

#include <Foundation/NSKeyValueCoding.h>
#include <UIKit/UIViewController.h>

class HVFakeAutolayoutGuide : public NSObject, public UILayoutSupport {
    OBJC_CLASS(HVFakeAutolayoutGuide, NSObject, UILayoutSupport)
public:
    HVFakeAutolayoutGuide() = default;
    explicit HVFakeAutolayoutGuide(CGFloat length) { setLength(length); }

    OBJC_PROPERTY_OVERRIDE(CGFloat, length, setLength)

public:
    // Length 0.
    static HVFakeAutolayoutGuide* zeroLengthGuide();
    // Length 50.
    static HVFakeAutolayoutGuide* duskenNavigationBarHeightGuide();
    // Length 44.
    static HVFakeAutolayoutGuide* standardNavControllerLengthGuide();
};
