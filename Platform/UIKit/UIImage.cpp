#include <UIKit/UIImage.h>

#include <Foundation/NSData.h>
#include <ImageIO/ImageIO.h>

#include <string>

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
