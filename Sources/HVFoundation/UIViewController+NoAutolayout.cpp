#include <HVFoundation/UIViewController+NoAutolayout.h>

#include <HVFoundation/HVFakeAutolayoutGuide.h>

#include <HVBase/HVSwizzler.h>

#include <UIKit/UINavigationController.h>

// Set by the first swizzle and kept for the process; the interface code
// that swizzles runs on the main thread, so a plain pointer test is enough.
static HVSwizzler* layoutGuideSwizzler;

namespace hv {

void swizzleLayoutGuideMethodsToPreventAutolayout(Class viewControllerClass)
{
    if (layoutGuideSwizzler)
        return;
    layoutGuideSwizzler = make<HVSwizzler>().leakRef();
    if (class_respondsToSelector(viewControllerClass, SELECTOR(topLayoutGuide))) {
        layoutGuideSwizzler->addInstanceSwizzle(viewControllerClass, SELECTOR(topLayoutGuide), [](NSObject* self, NSObject*, NSObject*) -> Ref<NSObject> {
            if (dyn_cast<UINavigationController>(self))
                return HVFakeAutolayoutGuide::duskenNavigationBarHeightGuide();
            if (f_requiresNavigationBarLayoutGuide(dyn_cast<UIViewController>(self)))
                return HVFakeAutolayoutGuide::standardNavControllerLengthGuide();
            return HVFakeAutolayoutGuide::zeroLengthGuide();
        });
    }
    if (class_respondsToSelector(viewControllerClass, SELECTOR(bottomLayoutGuide))) {
        layoutGuideSwizzler->addInstanceSwizzle(viewControllerClass, SELECTOR(bottomLayoutGuide), [](NSObject*, NSObject*, NSObject*) -> Ref<NSObject> {
            return HVFakeAutolayoutGuide::zeroLengthGuide();
        });
    }
}

bool f_requiresNavigationBarLayoutGuide(UIViewController* controller)
{
    auto* hook = dyn_cast<HVNavigationBarLayoutGuideRequiring>(controller);
    return hook && hook->f_requiresNavigationBarLayoutGuide();
}

} // namespace hv
