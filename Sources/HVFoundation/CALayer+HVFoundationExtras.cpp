#include <HVFoundation/CALayer+HVFoundationExtras.h>

#include <HVBase/HVAssert.h>

#include <UIKit/UIImage.h>

namespace hv {

CALayer* currentLayer(CALayer* layer)
{
    // Layers here run no animations, so none has a presentation layer that
    // differs from it.
    return layer;
}

// The stretchable part of one axis: from past the first inset to before the
// second, in unit coordinates; the whole axis without insets.
static void stretchableRange(CGFloat length, CGFloat firstInset, CGFloat secondInset, CGFloat* origin, CGFloat* size)
{
    if (firstInset > 0 || secondInset > 0) {
        *origin = (firstInset + 0.49f) / length;
        *size = (length - (firstInset + secondInset + 0.98f)) / length;
        return;
    }
    *origin = 0;
    *size = 1;
}

void setupLayerContentsWithResizableImage(CALayer* layer, UIImage* image)
{
    if (!layer)
        return;
    if (!image) {
        layer->setContents(nullptr);
        return;
    }
    layer->setContents(image->CGImage());
    layer->setContentsScale(image->scale());
    layer->setRasterizationScale(image->scale());

    UIEdgeInsets insets = image->capInsets();
    HVAssert(image->resizingMode() == UIImageResizingModeStretch || UIEdgeInsetsEqualToEdgeInsets(insets, UIEdgeInsetsZero),
        "the resizing mode of image should be stretch; if not, then its insets must be all-zero");

    CGSize size = image->size();
    CGRect center;
    stretchableRange(size.width, insets.left, insets.right, &center.origin.x, &center.size.width);
    stretchableRange(size.height, insets.top, insets.bottom, &center.origin.y, &center.size.height);
    layer->setContentsGravity(kCAGravityResize);
    layer->setContentsCenter(center);
}

} // namespace hv
