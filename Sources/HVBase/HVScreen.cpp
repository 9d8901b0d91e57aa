#include <HVBase/HVScreen.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UIScreen.h>

#include <atomic>
#include <cmath>

OBJC_REGISTER_CLASS(HVScreen)

namespace {

// Negative: not read yet. Whoever reads first fills them; every reader
// finds the same values.
std::atomic<CGFloat> s_scale { -1 };
std::atomic<CGFloat> s_width { -1 };
std::atomic<CGFloat> s_height { -1 };

} // namespace

void HVScreen::initialize()
{
    scale();
    size();
}

CGFloat HVScreen::scale()
{
    CGFloat value = s_scale.load(std::memory_order_acquire);
    if (value < 0) {
        value = UIScreen::mainScreen()->scale();
        s_scale.store(value, std::memory_order_release);
    }
    return value;
}

CGSize HVScreen::size()
{
    CGFloat width = s_width.load(std::memory_order_acquire);
    if (width < 0) {
        CGSize bounds = UIScreen::mainScreen()->bounds().size;
        s_height.store(bounds.height, std::memory_order_relaxed);
        s_width.store(bounds.width, std::memory_order_release);
        return bounds;
    }
    return CGSizeMake(width, s_height.load(std::memory_order_relaxed));
}

CGSize HVScreen::sizeInOrientation()
{
    CGSize bounds = UIScreen::mainScreen()->bounds().size;
    UIApplication* application = UIApplication::sharedApplication();
    CGRect statusBar = application->statusBarFrame();
    bool hidden = application->isStatusBarHidden();
    if (UIInterfaceOrientationIsLandscape(application->statusBarOrientation()))
        return CGSizeMake(bounds.height, bounds.width - (hidden ? 0 : statusBar.size.width));
    return CGSizeMake(bounds.width, bounds.height - (hidden ? 0 : statusBar.size.height));
}

bool HVScreen::isRetina_DEPRECATED()
{
    return scale() > 1;
}

bool HVScreen::is16by9_DEPRECATED()
{
    CGSize screen = size();
    return std::fabs(screen.height / screen.width - 1.7777778) < 0.01;
}

bool HVScreen::isRetina4_DEPRECATED()
{
    return isRetina_DEPRECATED() && is16by9_DEPRECATED();
}

void HVScreen::resetCacheForTesting()
{
    s_scale.store(-1);
    s_width.store(-1);
    s_height.store(-1);
}
