// CALayer+HVFoundationExtras.h: the platform's CALayer category
// HVFoundationExtras. Main thread, or the thread that owns the layer.
#pragma once

#include <QuartzCore/CALayer.h>

class UIImage;

namespace hv {

// The layer as shown: its presentation layer while an animation is in
// flight, else the layer itself. Layers here run no animations, so it is
// always the layer itself. Nil for nil.
CALayer* currentLayer(CALayer* layer);

// The image's bitmap as the contents at the image's scale (contents and
// rasterization scale), stretched by its cap insets: the gravity becomes
// resize and the contents centre the part between the insets. Nil clears
// the contents. An image with insets must use the stretch resizing mode (a
// non-fatal assertion otherwise; it is stretched all the same).
void setupLayerContentsWithResizableImage(CALayer* layer, UIImage* image);

} // namespace hv
