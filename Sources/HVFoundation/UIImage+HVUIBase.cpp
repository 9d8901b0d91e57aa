#include <HVFoundation/UIImage+HVUIBase.h>

Ref<UIImage> scaledImage(UIImage* image, CGFloat scale)
{
    if (!image)
        return nullptr;
    return UIImage::imageWithCGImage(image->CGImage(), scale, UIImageOrientationUp);
}
