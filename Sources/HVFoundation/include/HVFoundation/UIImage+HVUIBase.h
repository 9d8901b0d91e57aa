// UIImage+HVUIBase.h: the platform's UIImage category HVUIBase. Any thread.
#pragma once

#include <UIKit/UIImage.h>

namespace hv {

// scaledImage:: a new image over the same bitmap with the scale and the up
// orientation (the receiver's orientation is not carried over). Nil for
// nil.
Ref<UIImage> scaledImage(UIImage* image, CGFloat scale);

} // namespace hv
