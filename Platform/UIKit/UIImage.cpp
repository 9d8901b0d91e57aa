#include <UIKit/UIImage.h>

#include <UIKit/PlatformSettings.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <ImageIO/ImageIO.h>
#include <ObjC/Lock.h>

#include <map>
#include <string>
#include <vector>

OBJC_REGISTER_CLASS(UIImage)

UIImage::UIImage(Ref<::CGImage> image, CGFloat scale, UIImageOrientation orientation)
    : m_image(std::move(image))
    , m_scale(scale > 0 ? scale : 1)
    , m_orientation(orientation)
{
}

Ref<UIImage> UIImage::imageWithCGImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation)
{
    if (!image)
        return nullptr;
    return make<UIImage>(Ref<::CGImage>(image), scale, orientation);
}

Ref<UIImage> UIImage::imageWithData(NSData* data, CGFloat scale)
{
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data, nullptr);
    Ref<::CGImage> image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    return imageWithCGImage(image.get(), scale, UIImageOrientationUp);
}

Ref<UIImage> UIImage::imageWithContentsOfFile(NSString* path)
{
    if (!path)
        return nullptr;
    Ref<NSData> data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return nullptr;
    std::string name = path->utf8();
    size_t slash = name.rfind('/');
    name = name.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot);
    CGFloat scale = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2 : 1;
    return imageWithData(data.get(), scale);
}

// The file names to try for a resource name, best first.
static std::vector<std::string> namedImageCandidates(const std::string& name)
{
    const PlatformSettings& settings = PlatformSettings::current();
    std::string stem = name;
    std::string extension = "png";
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    std::string device = settings.idiom == UIUserInterfaceIdiomPad ? "~ipad" : "~iphone";
    std::vector<std::string> scaled { stem + "@2x" + device, stem + "@2x" };
    std::vector<std::string> plain { stem + device, stem };
    std::vector<std::string> order = settings.screenScale >= 2 ? scaled : plain;
    const std::vector<std::string>& rest = settings.screenScale >= 2 ? plain : scaled;
    order.insert(order.end(), rest.begin(), rest.end());
    for (std::string& candidate : order)
        candidate += "." + extension;
    return order;
}

namespace {
// Named images found so far, shared by every caller.
struct NamedImages {
    Lock lock;
    std::map<std::string, Ref<UIImage>> images GUARDED_BY(lock);
};
}

static NamedImages& namedImages()
{
    static NamedImages* const shared = new NamedImages;
    return *shared;
}

Ref<UIImage> UIImage::imageNamed(NSString* name, NSBundle* bundle)
{
    if (!name || !name->length())
        return nullptr;
    Ref<NSBundle> source = bundle ? Ref<NSBundle>(bundle) : NSBundle::mainBundle();
    Ref<NSString> root = source ? source->resourcePath() : nullptr;
    if (!root)
        return nullptr;
    const PlatformSettings& settings = PlatformSettings::current();
    // Found images are shared: keyed by where they were looked for and
    // the screen they were chosen for.
    std::string key = root->utf8() + "\n" + name->utf8() + "\n" + std::to_string(settings.screenScale) + std::to_string(settings.idiom);
    NamedImages& named = namedImages();
    {
        Locker locker { named.lock };
        auto cached = named.images.find(key);
        if (cached != named.images.end())
            return cached->second;
    }
    for (const std::string& candidate : namedImageCandidates(name->utf8())) {
        Ref<NSString> path = NSString::stringWithUTF8String(root->utf8() + "/" + candidate);
        Ref<NSData> data = NSData::dataWithContentsOfFile(path.get());
        if (!data)
            continue;
        bool isDouble = candidate.find("@2x") != std::string::npos;
        Ref<UIImage> image = imageWithData(data.get(), isDouble ? 2 : 1);
        if (!image)
            return nullptr;
        Locker locker { named.lock };
        return named.images.emplace(key, image).first->second;
    }
    return nullptr;
}

CGSize UIImage::size() const
{
    CGFloat width = CGImageGetWidth(m_image.get()) / m_scale;
    CGFloat height = CGImageGetHeight(m_image.get()) / m_scale;
    switch (m_orientation) {
    case UIImageOrientationLeft:
    case UIImageOrientationRight:
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
        return CGSizeMake(height, width);
    case UIImageOrientationUp:
    case UIImageOrientationDown:
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
        break;
    }
    return CGSizeMake(width, height);
}

Ref<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const
{
    Ref<UIImage> image = make<UIImage>(m_image, m_scale, m_orientation);
    image->m_capInsets = insets;
    image->m_resizingMode = mode;
    return image;
}

Ref<UIImage> UIImage::stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const
{
    CGSize size = this->size();
    UIEdgeInsets insets {};
    if (leftCapWidth > 0 && leftCapWidth < size.width) {
        insets.left = static_cast<CGFloat>(leftCapWidth);
        insets.right = std::max<CGFloat>(0, size.width - insets.left - 1);
    }
    if (topCapHeight > 0 && topCapHeight < size.height) {
        insets.top = static_cast<CGFloat>(topCapHeight);
        insets.bottom = std::max<CGFloat>(0, size.height - insets.top - 1);
    }
    Ref<UIImage> image = resizableImageWithCapInsets(insets, UIImageResizingModeStretch);
    image->m_leftCapWidth = std::max<NSInteger>(0, leftCapWidth);
    image->m_topCapHeight = std::max<NSInteger>(0, topCapHeight);
    return image;
}

Ref<NSString> UIImage::description() const
{
    CGSize size = this->size();
    return NSString::stringWithFormat("<UIImage: %p> {%g, %g}", this, double(size.width), double(size.height));
}

Ref<NSData> UIImagePNGRepresentation(UIImage* image)
{
    if (!image)
        return nullptr;
    Ref<NSMutableData> data = NSMutableData::data();
    Ref<CGImageDestination> destination = CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), image->CGImage(), nullptr);
    if (!CGImageDestinationFinalize(destination.get()))
        return nullptr;
    return data;
}
