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
    OBJC_CLASS(HVFakeAutolayoutGuide, NSObject)
public:
    HVFakeAutolayoutGuide() = default;
    explicit HVFakeAutolayoutGuide(CGFloat length) { setLength(length); }

    // The getter implements UILayoutSupport::length(); the property macro
    // cannot mark it as an override.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    OBJC_PROPERTY(CGFloat, length, setLength)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

public:
    // Length 0.
    static HVFakeAutolayoutGuide* zeroLengthGuide();
    // Length 50.
    static HVFakeAutolayoutGuide* duskenNavigationBarHeightGuide();
    // Length 44.
    static HVFakeAutolayoutGuide* standardNavControllerLengthGuide();
};
