#include <HVBase/HVImagePathVariants.h>

#include <HVBase/HVDevice.h>
#include <HVBase/HVScreen.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSFileManager.h>
#include <UIKit/UIScreen.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Suffixes = std::vector<std::string>;

std::string formatNumber(const char* format, CGFloat value)
{
    return NSString::stringWithFormat(format, value)->utf8();
}

// The platform is past the first release that knew the "-iOS7" launch
// images, so the generation suffix is always offered.
Suffixes generationSuffixes(bool launchVariants)
{
    if (!launchVariants)
        return { "" };
    return { "-iOS7", "" };
}

Suffixes orientationSuffixes(bool launchVariants, NSInteger orientation, bool hasExplicit)
{
    if (!launchVariants || hasExplicit)
        return { "" };
    switch (orientation) {
    case 1:
        return { "-Portrait", "" };
    case 2:
        return { "-PortraitUpsideDown", "-Portrait", "" };
    case 3:
        return { "-LandscapeRight", "-Landscape", "" };
    case 4:
        return { "-LandscapeLeft", "-Landscape", "" };
    default:
        return {};
    }
}

Suffixes scaleSuffixes(CGFloat scale)
{
    Suffixes suffixes;
    for (CGFloat s = scale; s > 1; s = std::ceil(s - 1))
        suffixes.push_back(formatNumber("@%gx", s));
    suffixes.push_back("");
    return suffixes;
}

Ref<NSString> pathIfExists(const std::string& candidate, bool absolute, NSBundle* bundle, NSFileManager* fileManager)
{
    Ref<NSString> name = NSString::stringWithUTF8String(candidate);
    if (!name)
        return nullptr;
    Ref<NSString> path = absolute ? name : (bundle ? bundle->pathForResource(name.get(), nullptr) : nullptr);
    if (!path)
        return nullptr;
    return fileManager->fileExistsAtPath(path.get()) ? path : nullptr;
}

} // namespace

Ref<NSString> HVFindImagePathVariant(NSString* base, bool launchVariants, NSInteger orientation, CGSize screenSize, NSString* explicitSuffix, CGFloat scale)
{
    if (!base)
        return nullptr;
    bool hasExplicit = explicitSuffix != nullptr;
    Suffixes generations = generationSuffixes(launchVariants);
    Suffixes orientations = orientationSuffixes(launchVariants, orientation, hasExplicit);
    Suffixes explicits = launchVariants && hasExplicit ? Suffixes { "-" + explicitSuffix->utf8(), "" } : Suffixes { "" };
    Suffixes heights = launchVariants ? Suffixes { formatNumber("-%gh", screenSize.height), "" } : Suffixes { "" };
    Suffixes scales = scaleSuffixes(scale);
    Suffixes devices = { HVDevice::isPad() ? "~ipad" : "~iphone", "" };
    Suffixes types = { ".png", "" };

    std::string baseName = base->utf8();
    bool absolute = !baseName.empty() && baseName[0] == '/';
    Ref<NSBundle> bundle = absolute ? nullptr : NSBundle::mainBundle();
    NSFileManager* fileManager = NSFileManager::defaultManager();

    for (const std::string& type : types) {
        for (const std::string& orientationSuffix : orientations) {
            for (const std::string& scaleSuffix : scales) {
                for (const std::string& explicitPart : explicits) {
                    for (const std::string& generation : generations) {
                        for (const std::string& height : heights) {
                            for (const std::string& device : devices) {
                                std::string candidate = baseName + generation + orientationSuffix + explicitPart + height + scaleSuffix + device + type;
                                if (Ref<NSString> path = pathIfExists(candidate, absolute, bundle.get(), fileManager))
                                    return path;
                            }
                        }
                    }
                }
            }
        }
    }
    return nullptr;
}

Ref<NSString> HVFindImagePathForScreen(NSString* base)
{
    UIScreen* screen = UIScreen::mainScreen();
    CGSize size = screen ? screen->bounds().size : CGSize {};
    return HVFindImagePathVariant(base, false, 1, size, nullptr, HVScreen::scale());
}

Ref<NSString> HVFindLaunchImagePath(NSString* base, NSInteger orientation)
{
    UIScreen* screen = UIScreen::mainScreen();
    CGSize size = screen ? screen->bounds().size : CGSize {};
    return HVFindImagePathVariant(base, true, orientation, size, nullptr, HVScreen::scale());
}
