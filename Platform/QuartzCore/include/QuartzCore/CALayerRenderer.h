// CALayerRenderer.h: compositing a layer tree into pixels, and a text
// picture of the tree.
//
// The renderer draws the model values (no animation runs here), back to
// front: for each visible layer its background, its contents (placed by
// contentsGravity and contentsScale), its sublayers in zPosition order
// (stable), then its border; opacity and a mask layer apply to the layer and
// its sublayers as one group, masksToBounds clips contents and sublayers to
// the (rounded) bounds. Hidden layers and their sublayers are skipped.
// Rendering does not lay out or display: commit the transaction first.
#pragma once

#include <CoreGraphics/CGContext.h>
#include <ObjC/Ref.h>

class CALayer;
class NSData;
class NSString;

class CALayerRenderer {
public:
    // Draws the layer into the context in the layer's own coordinate space
    // (its bounds origin at user space's origin); the context's CTM should
    // be y-down, as image and layer contexts are.
    static void renderLayer(CALayer* layer, CGContextRef context);
    // An image of the layer's bounds at `scale` pixels per point, top row
    // first; nil for empty bounds.
    static Ref<CGImage> createImage(CALayer* layer, CGFloat scale);
    // The image above as PNG data; nil for empty bounds.
    static Ref<NSData> PNGData(CALayer* layer, CGFloat scale);
    static bool writePNGToFile(CALayer* layer, CGFloat scale, NSString* path);
    // One line per layer, sublayers indented by two spaces:
    //   CALayer "name" delegate=UIView frame=(0 0; 320 568) opacity=0.5 hidden
    //     masksToBounds background=(1 0 0 1) contents=40x40@2
    // Only values that differ from the defaults are listed.
    static Ref<NSString> treeDescription(CALayer* layer);
};
