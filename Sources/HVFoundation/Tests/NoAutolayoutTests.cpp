// NoAutolayoutTests.cpp: the fixed-length layout guides and the swizzle
// that makes view controllers hand them out.
#include <HVFoundation/HVFakeAutolayoutGuide.h>
#include <HVFoundation/UIViewController+NoAutolayout.h>

#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>
#include <UIKit/UINavigationController.h>

#include <gtest/gtest.h>

namespace {

class StickerStoreController : public UIViewController, public HVNavigationBarLayoutGuideRequiring {
    OBJC_CLASS(StickerStoreController, UIViewController, HVNavigationBarLayoutGuideRequiring)
public:
    bool f_requiresNavigationBarLayoutGuide() const override { return true; }
};

// Adopts the protocol and keeps its default answer.
class DefaultHookController : public UIViewController, public HVNavigationBarLayoutGuideRequiring {
    OBJC_CLASS(DefaultHookController, UIViewController, HVNavigationBarLayoutGuideRequiring)
};

class LaterSubclassController : public UIViewController {
    OBJC_CLASS(LaterSubclassController, UIViewController)
};

}

OBJC_REGISTER_CLASS(StickerStoreController)
OBJC_REGISTER_CLASS(DefaultHookController)
OBJC_REGISTER_CLASS(LaterSubclassController)

TEST(HVFakeAutolayoutGuide, SharedGuidesAreMadeOnceWithTheirLengths)
{
    struct Case {
        const char* name;
        HVFakeAutolayoutGuide* (*guide)();
        CGFloat length;
    } cases[] = {
        { "zero", &HVFakeAutolayoutGuide::zeroLengthGuide, 0 },
        { "dusken navigation bar", &HVFakeAutolayoutGuide::duskenNavigationBarHeightGuide, 50 },
        { "standard navigation controller", &HVFakeAutolayoutGuide::standardNavControllerLengthGuide, 44 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.guide());
        EXPECT_EQ(c.guide(), c.guide());
        EXPECT_EQ(c.guide()->length(), c.length);
    }
    auto guide = make<HVFakeAutolayoutGuide>(12);
    EXPECT_TRUE(guide->conformsToProtocol(UILayoutSupport::protocolObject()));
    guide->setValueForKey(NSNumber::numberWithFloat(3), NSSTR("length"));
    EXPECT_EQ(Id<UILayoutSupport>(guide.get())->length(), 3);
}

TEST(UIViewControllerNoAutolayout, HookAnswersNoUnlessOverriddenAndListed)
{
    EXPECT_FALSE(hv::f_requiresNavigationBarLayoutGuide(nullptr));
    EXPECT_FALSE(hv::f_requiresNavigationBarLayoutGuide(make<UIViewController>().get()));
    EXPECT_FALSE(hv::f_requiresNavigationBarLayoutGuide(make<DefaultHookController>().get()));
    EXPECT_TRUE(hv::f_requiresNavigationBarLayoutGuide(make<StickerStoreController>().get()));
}

TEST(UIViewControllerNoAutolayout, SwizzledControllersHandOutFixedGuides)
{
    hv::swizzleLayoutGuideMethodsToPreventAutolayout(UIViewController::classObject());

    auto plain = make<UIViewController>();
    auto sticker = make<StickerStoreController>();
    auto navigation = make<UINavigationController>(plain.get());
    struct Case {
        const char* name;
        UIViewController* controller;
        HVFakeAutolayoutGuide* top;
    } cases[] = {
        { "navigation controller", navigation.get(), HVFakeAutolayoutGuide::duskenNavigationBarHeightGuide() },
        { "under a navigation bar", sticker.get(), HVFakeAutolayoutGuide::standardNavControllerLengthGuide() },
        { "plain, inside a navigation controller", plain.get(), HVFakeAutolayoutGuide::zeroLengthGuide() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.controller->topLayoutGuide().object(), c.top);
        EXPECT_EQ(c.controller->bottomLayoutGuide().object(), HVFakeAutolayoutGuide::zeroLengthGuide());
    }
    EXPECT_EQ(navigation->topLayoutGuide()->length(), 50);
    EXPECT_EQ(sticker->topLayoutGuide()->length(), 44);
    EXPECT_EQ(plain->topLayoutGuide()->length(), 0);

    // Later calls change nothing, whatever class they go to.
    hv::swizzleLayoutGuideMethodsToPreventAutolayout(LaterSubclassController::classObject());
    hv::swizzleLayoutGuideMethodsToPreventAutolayout(UIViewController::classObject());
    Method laterTop = class_getInstanceMethod(LaterSubclassController::classObject(), SELECTOR(topLayoutGuide));
    EXPECT_EQ(laterTop, class_getInstanceMethod(UIViewController::classObject(), SELECTOR(topLayoutGuide)));
    EXPECT_EQ(make<LaterSubclassController>()->topLayoutGuide().object(), HVFakeAutolayoutGuide::zeroLengthGuide());
}
