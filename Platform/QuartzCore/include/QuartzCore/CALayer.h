// CALayer.h: layers, the tree that the screen is drawn from.
//
// A layer has geometry (bounds, position, anchor point, transform: its frame
// in its superlayer follows from them), appearance (background, contents,
// opacity, corner radius, border, mask), an ordered list of sublayers and a
// weak delegate. It is also a key-value container: any key without a
// property of its own can be set and read, and reads the class's
// defaultValueForKey until set.
//
// Layout and display are lazy: setNeedsLayout and setNeedsDisplay mark the
// layer and the current transaction (see CATransaction.h) does the work when
// it commits; layoutIfNeeded and displayIfNeeded do it at once. The order
// rules are written down in docs/UI.md.
//
// Changing an animatable property asks for an action (actionForKey) before
// the new value is stored, unless the transaction disables actions, and runs
// it once the value is stored. A standalone layer's default action for most
// properties is an implicit animation of the transaction's duration.
//
// Animations (addAnimation) run on the media clock: the model values stay as
// set, and presentationLayer() answers a copy with the animations applied at
// the current time, which is what the renderer draws on screen. Layers have
// a time of their own (CAMediaTiming: beginTime, speed, timeOffset), which
// their animations and sublayers follow.
//
// A layer tree belongs to one thread at a time: the main thread once it is
// on screen. A layer may be built and drawn on another thread before that.
#pragma once

#include <QuartzCore/CAMediaTiming.h>
#include <QuartzCore/CATransform3D.h>

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSValue.h>
#include <ObjC/Id.h>

#include <memory>
#include <vector>

class CAAnimation;
class CALayer;
class NSArray;
class NSDictionary;
class NSMutableDictionary;
class NSString;

// An object that runs for a changed property, usually an animation.
class CAAction {
    OBJC_PROTOCOL(CAAction)
public:
    virtual ~CAAction() = default;
    virtual void runActionForKey(NSString* event, NSObject* anObject, NSDictionary* arguments) = 0;
};

// All methods optional: a layer asks its delegate (respondsToSelector:) for
// those its class overrides.
class CALayerDelegate {
    OBJC_PROTOCOL(CALayerDelegate)
public:
    virtual ~CALayerDelegate() = default;
    // Sets the layer's contents itself instead of drawing.
    virtual void displayLayer(CALayer* layer) { }
    // Draws the layer's contents (drawLayer:inContext:).
    virtual void drawLayer(CALayer* layer, CGContextRef context) { }
    virtual void layoutSublayersOfLayer(CALayer* layer) { }
    // An action (CAAction) for the event, NSNull for "no action, stop
    // looking", or nil to let the layer go on looking.
    virtual Ref<NSObject> actionForLayer(CALayer* layer, NSString* event) { return nullptr; }
};
OBJC_METHOD_SELECTORS(CALayerDelegate,
    (displayLayer, "displayLayer:"),
    (drawLayer, "drawLayer:inContext:"),
    (layoutSublayersOfLayer, "layoutSublayersOfLayer:"),
    (actionForLayer, "actionForLayer:forKey:"))

// Contents gravity (contentsGravity). Layer contents are drawn in a flipped
// space: "bottom" is the visual top edge on screen.
extern NSString* const kCAGravityCenter;
extern NSString* const kCAGravityTop;
extern NSString* const kCAGravityBottom;
extern NSString* const kCAGravityLeft;
extern NSString* const kCAGravityRight;
extern NSString* const kCAGravityTopLeft;
extern NSString* const kCAGravityTopRight;
extern NSString* const kCAGravityBottomLeft;
extern NSString* const kCAGravityBottomRight;
extern NSString* const kCAGravityResize;
extern NSString* const kCAGravityResizeAspect;
extern NSString* const kCAGravityResizeAspectFill;

// Action events of a layer joining or leaving a tree.
extern NSString* const kCAOnOrderIn;
extern NSString* const kCAOnOrderOut;

// A presentation copy's transition (CATransition) in progress: the picture of
// the layer before the transition, and how far it has gone (0 to 1).
struct CALayerTransitionState {
    Ref<NSString> type;
    Ref<NSString> subtype;
    double progress { 0 };
    Ref<CGImage> snapshot;
};

class CALayer : public NSObject, public CAMediaTimingStorage {
    OBJC_CLASS(CALayer, NSObject, CAMediaTiming)
public:
    CALayer();
    ~CALayer() override;

    static Ref<CALayer> layer() { return make<CALayer>(); }

    // MARK: Geometry

    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return m_position; }
    void setPosition(CGPoint position);
    // In the unit square of the bounds, y down; (0.5, 0.5) by default.
    CGPoint anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(CGPoint anchorPoint);
    CGFloat zPosition() const { return m_zPosition; }
    void setZPosition(CGFloat zPosition);
    CATransform3D transform() const { return m_transform; }
    void setTransform(CATransform3D transform);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(m_transform); }
    void setAffineTransform(CGAffineTransform transform) { setTransform(CATransform3DMakeAffineTransform(transform)); }
    // The bounds as placed in the superlayer (the bounding box when
    // transformed). Setting it sets the position and the bounds size.
    CGRect frame() const;
    void setFrame(CGRect frame);
    // Applied to the sublayers (their positions and transforms) about this
    // layer's anchor point.
    CATransform3D sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(CATransform3D transform);
    bool isGeometryFlipped() const { return m_geometryFlipped; }
    void setGeometryFlipped(bool flipped) { m_geometryFlipped = flipped; }

    // MARK: The tree

    Ref<CALayer> superlayer() const;
    // Nil when there are none, as on the platform.
    Ref<NSArray> sublayers() const;
    // The sublayers without copying, back to front.
    const std::vector<Ref<CALayer>>& sublayerList() const { return m_sublayers; }
    // Replaces all sublayers (nil removes them).
    void setSublayers(NSArray* sublayers);
    // Adding a layer removes it from its old superlayer first.
    void addSublayer(CALayer* layer);
    // An index past the end appends.
    void insertSublayer(CALayer* layer, uint32_t index);
    // Nil or a sibling not in this layer appends (below) or prepends
    // (above) as the platform does: below nil inserts at the back, above
    // nil at the front.
    void insertSublayerBelow(CALayer* layer, CALayer* sibling);
    void insertSublayerAbove(CALayer* layer, CALayer* sibling);
    // Does nothing when `oldLayer` is not a sublayer.
    void replaceSublayer(CALayer* oldLayer, CALayer* newLayer);
    void removeFromSuperlayer();
    bool isDescendantOf(const CALayer* layer) const;

    // MARK: Appearance

    CGColorRef backgroundColor() const { return m_backgroundColor.get(); }
    void setBackgroundColor(CGColorRef color);
    CGImageRef contents() const { return m_contents.get(); }
    void setContents(CGImageRef contents);
    NSString* contentsGravity() const { return m_contentsGravity.get(); }
    void setContentsGravity(NSString* gravity);
    // The part of the contents image shown, unit coordinates.
    CGRect contentsRect() const { return m_contentsRect; }
    void setContentsRect(CGRect rect);
    // The stretchable middle of the contents, unit coordinates: when the
    // contents are resized, the edges outside it keep their size and only
    // the middle stretches.
    CGRect contentsCenter() const { return m_contentsCenter; }
    void setContentsCenter(CGRect rect);
    // Pixels per point of the contents and of drawing; 1 by default.
    CGFloat contentsScale() const { return m_contentsScale; }
    void setContentsScale(CGFloat scale);
    CGFloat rasterizationScale() const { return m_rasterizationScale; }
    void setRasterizationScale(CGFloat scale) { m_rasterizationScale = scale; }
    bool shouldRasterize() const { return m_shouldRasterize; }
    void setShouldRasterize(bool flag) { m_shouldRasterize = flag; }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool flag);
    // Its alpha channel masks this layer; placed in this layer's space.
    CALayer* mask() const { return m_mask.get(); }
    void setMask(CALayer* mask);
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat radius);
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat width);
    CGColorRef borderColor() const { return m_borderColor.get(); }
    void setBorderColor(CGColorRef color);
    // MARK: Shadow

    // Drawn under the layer: the shape of shadowPath, or else the layer's
    // own alpha (its contents and sublayers), blurred by shadowRadius and
    // moved by shadowOffset (y down), in shadowColor at shadowOpacity.
    // Opaque black, 0, (0, -3) and 3 by default.
    CGColorRef shadowColor() const;
    void setShadowColor(CGColorRef color);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset);
    CGFloat shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(CGFloat radius);
    CGPathRef shadowPath() const { return m_shadowPath.get(); }
    void setShadowPath(CGPathRef path);

    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    NSString* name() const { return m_name.get(); }
    void setName(NSString* name);
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool flag) { m_needsDisplayOnBoundsChange = flag; }

    // MARK: Delegate

    // Held weakly. Nil when the delegate has gone.
    Id<CALayerDelegate> delegate() const { return m_delegate.lock(); }
    NSObject* delegateObject() const;
    void setDelegate(const Id<CALayerDelegate>& delegate);

    // MARK: Display

    // Virtual so that a layer drawing elsewhere can drop work in flight.
    virtual void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect) { setNeedsDisplay(); }
    bool needsDisplay() const { return m_needsDisplay; }
    void displayIfNeeded();
    // The delegate's displayLayer: when it has one; otherwise draws
    // drawInContext: into a new y-down image of the bounds at contentsScale
    // and makes it the contents (nil for empty bounds).
    virtual void display();
    // The delegate's drawLayer:inContext:, when it has one.
    virtual void drawInContext(CGContextRef context);
    // Draws the layer and its sublayers into the context, in the layer's own
    // coordinate space (its position and transform are not applied), from
    // the model values.
    void renderInContext(CGContextRef context);
    // What the layer's class draws on screen itself, over the background and
    // under the contents (gradients, shapes); nothing for a plain layer. The
    // renderer calls it on the values it draws (model or presentation).
    virtual void renderOwnContent(CGContextRef context) const { }

    // MARK: Layout

    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out from the topmost superlayer that needs layout down (see
    // docs/UI.md).
    void layoutIfNeeded();
    // The delegate's layoutSublayersOfLayer:, when it has one.
    virtual void layoutSublayers();
    virtual CGSize preferredFrameSize() const { return m_bounds.size; }

    // MARK: Timing (CAMediaTiming: CAMediaTimingStorage's accessors)

    // convertTime:fromLayer: and convertTime:toLayer:: between this layer's
    // time and another's (null: the media time).
    CFTimeInterval convertTimeFromLayer(CFTimeInterval time, const CALayer* layer) const;
    CFTimeInterval convertTimeToLayer(CFTimeInterval time, const CALayer* layer) const;
    // CACurrentMediaTime() in this layer's time.
    CFTimeInterval currentLayerTime() const;

    // MARK: Animations

    // Adds a copy of the animation, replacing (and stopping) one of the same
    // key; a nil key never replaces. An animation whose beginTime is 0
    // begins when the transaction commits. The layer's own animations run in
    // the order added; each later one applies over the earlier ones.
    void addAnimation(CAAnimation* animation, NSString* key);
    // The copy the layer runs; nil when there is none for the key.
    CAAnimation* animationForKey(NSString* key) const;
    // Stops the animation (its delegate hears finished NO).
    void removeAnimationForKey(NSString* key);
    void removeAllAnimations();
    // The keys of the keyed animations, in the order added; nil when none.
    Ref<NSArray> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty(); }

    // MARK: Actions and key-value storage

    // The action for an event: the delegate's actionForLayer:forKey:, then
    // the actions dictionary, then defaultActionForKey. NSNull anywhere ends
    // the search with nil.
    Id<CAAction> actionForKey(NSString* event);
    NSDictionary* actions() const { return m_actions.get(); }
    void setActions(NSDictionary* actions);
    // Class methods the subclasses override; virtual instance methods here
    // since C++ has no virtual static functions.
    // An implicit basic animation (the transaction's duration and timing
    // function) for the keys isImplicitlyAnimatedKey answers YES for; nil
    // for others.
    virtual Ref<NSObject> defaultActionForKey(NSString* event) const;
    // Whether changing the key animates implicitly (defaultActionForKey).
    virtual bool isImplicitlyAnimatedKey(NSString* key) const;
    // The value of a key never set. Known: "anchorPoint", "opacity",
    // "contentsScale", "rasterizationScale", "contentsRect",
    // "contentsCenter", "contentsGravity", "transform",
    // "needsLayoutOnGeometryChange" (YES); nil for others.
    virtual Ref<NSObject> defaultValueForKey(NSString* key) const;
    // Whether a change of the key marks the layer as needing display.
    virtual bool needsDisplayForKey(NSString* key) const { return false; }
    Ref<NSObject> valueForUndefinedKey(NSString* key) const override;
    void setValueForUndefinedKey(NSObject* value, NSString* key) override;

    // MARK: Presentation

    // A copy carrying the model values with the animations applied at the
    // current media time, whose superlayer is the model's superlayer. A
    // presentation copy answers itself.
    Ref<CALayer> presentationLayer() const;
    // The same at a given media time.
    Ref<CALayer> presentationLayerAtTime(CFTimeInterval mediaTime) const;
    // The model layer of a presentation copy; the layer itself otherwise.
    Ref<CALayer> modelLayer() const;
    bool isPresentationLayer() const { return m_isPresentation; }
    // Presentation copies only: a contents cross-fade in progress (the image
    // fading out, and how far: 0 to 1), and a transition in progress.
    CGImageRef fadingContents() const { return m_fadingContents.get(); }
    double contentsFadeProgress() const { return m_contentsFadeProgress; }
    void setContentsFade(CGImageRef fadingContents, double progress);
    const CALayerTransitionState* transitionState() const { return m_transition.get(); }
    void setTransitionState(std::unique_ptr<CALayerTransitionState> state);

    // MARK: Conversion

    // A null layer means the coordinate space of this layer's root.
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    CGRect convertRectFromLayer(CGRect rect, const CALayer* layer) const;
    CGRect convertRectToLayer(CGRect rect, const CALayer* layer) const;
    // This layer's space to its superlayer's (the superlayer's
    // sublayerTransform included).
    CGAffineTransform transformToSuperlayer() const;
    // The same without the superlayer's sublayerTransform.
    CGAffineTransform ownTransformToSuperlayer() const;
    bool containsPoint(CGPoint point) const { return CGRectContainsPoint(m_bounds, point); }
    // The deepest visible layer under the point (in the superlayer's space).
    CALayer* hitTest(CGPoint point);

    Ref<NSString> description() const override;

protected:
    // Subclass setters: the action for a change of `key`, looked up before
    // the value is stored (nil when actions are disabled, none is found or
    // this is a presentation copy)...
    Id<CAAction> actionForChange(NSString* key);
    // ...and, after the value is stored, the display the key asks for and
    // the action run.
    void didChange(NSString* key, const Id<CAAction>& action);
    // Both at once, for events that are not value changes (onOrderIn).
    void didChangeValueForLayerKey(NSString* key);
    // Copies the model values into a presentation copy.
    virtual void copyModelValuesTo(CALayer* copy) const;

private:
    friend class CALayerTreeWalker;
    friend class CAAnimationEngine;
    friend struct CATransactionState;
    void applyAnimations(CALayer* presentation, CFTimeInterval mediaTime) const;
    // The engine drops an animation that ended (removedOnCompletion).
    void removeAnimation(const CAAnimation* animation);
    void insertSublayerAtIndex(CALayer* layer, size_t index);
    void detachFromSuperlayer();
    void boundsSizeDidChange();
    bool needsLayoutOnGeometryChange() const;
    void layoutBranch();
    CGAffineTransform transformToRootSpace() const;
    const CALayer* rootLayer() const;

    CGRect m_bounds {};
    CGPoint m_position {};
    CGPoint m_anchorPoint { 0.5, 0.5 };
    CGFloat m_zPosition { 0 };
    CATransform3D m_transform {};
    CATransform3D m_sublayerTransform {};
    bool m_geometryFlipped { false };

    CALayer* m_superlayer { nullptr }; // it owns this layer through its list
    std::vector<Ref<CALayer>> m_sublayers;
    Ref<CALayer> m_mask;
    Weak<CALayer> m_presentationSuperlayer; // presentation copies only
    Weak<CALayer> m_modelLayer; // presentation copies only

    Ref<CGColor> m_backgroundColor;
    Ref<CGImage> m_contents;
    Ref<NSString> m_contentsGravity;
    CGRect m_contentsRect { { 0, 0 }, { 1, 1 } };
    CGRect m_contentsCenter { { 0, 0 }, { 1, 1 } };
    CGFloat m_contentsScale { 1 };
    CGFloat m_rasterizationScale { 1 };
    bool m_shouldRasterize { false };
    float m_opacity { 1 };
    bool m_hidden { false };
    bool m_masksToBounds { false };
    CGFloat m_cornerRadius { 0 };
    CGFloat m_borderWidth { 0 };
    Ref<CGColor> m_borderColor;
    Ref<CGColor> m_shadowColor;
    bool m_hasShadowColor { false }; // unset: opaque black
    float m_shadowOpacity { 0 };
    CGSize m_shadowOffset { 0, -3 };
    CGFloat m_shadowRadius { 3 };
    Ref<CGPath> m_shadowPath;
    bool m_opaque { false };
    Ref<NSString> m_name;
    bool m_needsDisplayOnBoundsChange { false };

    WeakId<CALayerDelegate> m_delegate;
    Ref<NSDictionary> m_actions;
    Ref<NSMutableDictionary> m_attributes; // keys without a property

    struct AnimationEntry {
        Ref<NSString> key; // nil for an unkeyed animation
        Ref<CAAnimation> animation;
    };
    std::vector<AnimationEntry> m_animations;
    // The presentation value of the key being changed, kept from the action
    // lookup (before the change) for an implicit animation to start from.
    Ref<NSString> m_changingKey;
    Ref<NSObject> m_valueBeforeChange;

    // Presentation copies only.
    Ref<CGImage> m_fadingContents;
    double m_contentsFadeProgress { 0 };
    std::unique_ptr<CALayerTransitionState> m_transition;

    bool m_needsDisplay { false };
    bool m_needsLayout { false };
    bool m_descendantNeedsLayout { false };
    bool m_isPresentation { false };
};
