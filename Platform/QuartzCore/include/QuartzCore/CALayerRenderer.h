// CALayerRenderer.h: compositing a layer tree into pixels, and a text
// picture of the tree.
//
// The renderer draws, back to front, for each visible layer: its shadow,
// its background, what its class draws itself (gradients, shapes), its
// contents (placed by contentsGravity and contentsScale, stretched about
// contentsCenter), its sublayers in zPosition order (stable, through its
// sublayerTransform), then its border; opacity and a mask layer apply to the
// layer and its sublayers as one group, masksToBounds clips contents and
// sublayers to the (rounded) bounds. Hidden layers and their sublayers are
// skipped. Rendering does not lay out or display: commit the transaction
// first.
//
// Two trees can be drawn: the model values (what renderInContext: draws on
// the platform) or the presentation (what the screen shows: every animation
// applied at the current media time, contents cross-fades and transitions
// included).
#pragma once

#include <CoreGraphics/CGContext.h>
#include <ObjC/Ref.h>

class CALayer;
class NSData;
class NSString;

class CALayerRenderer {
public:
    enum class Tree { Model, Presentation };

    // Draws the layer into the context in the layer's own coordinate space
    // (its bounds origin at user space's origin); the context's CTM should
    // be y-down, as image and layer contexts are.
    static void renderLayer(CALayer* layer, CGContextRef context, Tree tree = Tree::Model);
    // An image of the layer's bounds at `scale` pixels per point, top row
    // first; nil for empty bounds.
    static Ref<CGImage> createImage(CALayer* layer, CGFloat scale, Tree tree = Tree::Model);
    // The image above as PNG data; nil for empty bounds.
    static Ref<NSData> PNGData(CALayer* layer, CGFloat scale, Tree tree = Tree::Model);
    static bool writePNGToFile(CALayer* layer, CGFloat scale, NSString* path, Tree tree = Tree::Model);
    // One line per layer, sublayers indented by two spaces:
    //   CALayer "name" delegate=UIView frame=(0 0; 320 568) opacity=0.5 hidden
    //     masksToBounds background=(1 0 0 1) contents=40x40@2
    // Only values that differ from the defaults are listed.
    static Ref<NSString> treeDescription(CALayer* layer);
};
