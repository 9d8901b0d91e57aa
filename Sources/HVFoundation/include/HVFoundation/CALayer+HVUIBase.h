// CALayer+HVUIBase.h: named anchor points, whole-point positions, walks up
// and down layer and view trees, and the translation between view content
// modes and layer contents gravities. Main thread, as the trees they walk.
#pragma once

#include <UIKit/UIView.h>

#include <cfloat>
#include <functional>

// Points in a layer's unit square, y down.
inline constexpr CGPoint HVAnchorPointTopLeft { 0, 0 };
inline constexpr CGPoint HVAnchorPointTopCenter { 0.5, 0 };
inline constexpr CGPoint HVAnchorPointTopRight { 1, 0 };
inline constexpr CGPoint HVAnchorPointBottomLeft { 0, 1 };
inline constexpr CGPoint HVAnchorPointBottomCenter { 0.5, 1 };
inline constexpr CGPoint HVAnchorPointBottomRight { 1, 1 };
inline constexpr CGPoint HVAnchorPointCenterLeft { 0, 0.5 };
inline constexpr CGPoint HVAnchorPointCenterRight { 1, 0.5 };
inline constexpr CGPoint HVAnchorPointCenter { 0.5, 0.5 };
// No point (for example no initial velocity): the most negative finite
// float on both axes.
inline constexpr CGPoint HVPointNull { -FLT_MAX, -FLT_MAX };

namespace hv {

// MARK: - Positions

// The point of a layer at `newAnchorPoint`: position + size * (new - current).
CGPoint HVPointAtAnchorPoint(CGPoint position, CGPoint anchorPoint, CGPoint newAnchorPoint, CGSize size);
// The position moved so that the frame's origin falls on the whole point at
// or below it (floor, in points).
CGPoint HVIntegralPositionForSize(CGPoint position, CGPoint anchorPoint, CGSize size);
CGPoint HVIntegralPositionForBounds(CGPoint position, CGRect bounds, CGPoint anchorPoint);

// MARK: - Tree walks

// The layer itself or the first superlayer for which the test answers YES;
// nil when none does, or when the test set the stop flag.
CALayer* HVLayerFirstAncestorPassingTest(CALayer* layer, const std::function<bool(CALayer* layer, bool* stop)>& test);
// Breadth first by levels (the layer itself is level 0): the first layer
// for which the test answers YES; nil when none does, or when the test set
// the stop flag.
CALayer* HVLayerFirstDescendantPassingTest(CALayer* layer, const std::function<bool(CALayer* layer, NSUInteger depth, bool* stop)>& test);
// The view itself or the first superview for which the test answers YES.
UIView* HVViewFirstAncestorPassingTest(UIView* view, const std::function<bool(UIView* view)>& test);
UIView* HVViewFirstAncestorOfClass(UIView* view, Class cls);
// Walks up from the view's layer (or the layer given), testing the layers
// themselves when `cls` is a layer class and otherwise the views that own
// them: the first of the class, or nil.
NSObject* HVContainerFirstAncestorOfClass(NSObject* viewOrLayer, Class cls);

// MARK: - Content modes

// "scaleToFill", "aspectFit", ... "bottomRight"; other values as "%d".
Ref<NSString> HVUIContentModeDescription(UIViewContentMode contentMode);
// Top and bottom swap: layer contents are drawn in a flipped space. Nil for
// redraw and for unknown modes (these with a non-fatal assertion).
NSString* HVCAContentsGravityFromUIContentMode(UIViewContentMode contentMode);
// Scale to fill, with a non-fatal assertion, for nil and unknown gravities.
UIViewContentMode HVUIContentModeFromCAContentsGravity(NSString* gravity);

// MARK: - CALayer(HVUIBase)

// setAnchorPoint:preserveCenter:: with the flag set and a superlayer, the
// position moves so that the centre of the bounds stays where it was in
// the superlayer. Nothing for a nil layer.
void setAnchorPoint(CALayer* layer, CGPoint anchorPoint, bool preserveCenter);

} // namespace hv
