#include <HVFoundation/UIImage+HVUIBase.h>

namespace hv {

Ref<UIImage> scaledImage(UIImage* image, CGFloat scale)
{
    if (!image)
        return nullptr;
    return UIImage::imageWithCGImage(image->CGImage(), scale, UIImageOrientationUp);
}

} // namespace hv
