// CAAnimation.h: the base of animations, which a layer runs on the media
// clock (see CALayer::addAnimation and docs/UI.md, "Animations").
//
// An animation is a value: a layer adds a copy of it and runs that copy, so
// changing an animation after adding it changes nothing on screen. Its
// timing is CAMediaTiming's; its timing function paces each pass (linear
// without one). The delegate is told when the copy starts and stops; the
// animation keeps its delegate alive (strong, as on the platform). Like
// layers, animations are key-value containers: any key can be set and read.
//
// Animations run on the main thread: the delegate is called there, from the
// main run loop.
#pragma once

#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>

#include <ObjC/Id.h>

class CAAnimation;
class CAMediaTimingFunction;
class NSMutableDictionary;

// Both optional.
class CAAnimationDelegate {
    OBJC_PROTOCOL(CAAnimationDelegate)
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation* animation) { }
    // `finished` is NO when the animation was removed before its end.
    virtual void animationDidStop(CAAnimation* animation, bool finished) { }
};
OBJC_METHOD_SELECTORS(CAAnimationDelegate,
    (animationDidStart, "animationDidStart:"),
    (animationDidStop, "animationDidStop:finished:"))

class CAAnimation : public NSObject, public CAMediaTimingStorage, public CAAction, public NSCopying {
    OBJC_CLASS(CAAnimation, NSObject, CAMediaTiming, CAAction, NSCopying)
public:
    CAAnimation();
    ~CAAnimation() override;
    static Ref<CAAnimation> animation() { return make<CAAnimation>(); }

    // CAMediaTiming: CAMediaTimingStorage's accessors.

    // MARK: The animation

    CAMediaTimingFunction* timingFunction() const { return m_timingFunction.get(); }
    void setTimingFunction(CAMediaTimingFunction* function);
    Id<CAAnimationDelegate> delegate() const { return m_strongDelegate; }
    void setDelegate(const Id<CAAnimationDelegate>& delegate) { m_strongDelegate = delegate; }
    // YES by default: the layer drops the animation when it ends.
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool flag) { m_removedOnCompletion = flag; }

    // Whether the key is archived; YES.
    virtual bool shouldArchiveValueForKey(NSString* key) const { return true; }
    // The value of a key never set; nil.
    virtual Ref<NSObject> defaultValueForKey(NSString* key) const { return nullptr; }
    Ref<NSObject> valueForUndefinedKey(NSString* key) const override;
    void setValueForUndefinedKey(NSObject* value, NSString* key) override;

    // CAAction: adds the animation to the layer `anObject` under the key.
    void runActionForKey(NSString* event, NSObject* anObject, NSDictionary* arguments) override;

    Ref<NSObject> copyWithZone() const override;
    Ref<NSString> description() const override;

    // MARK: Running (QuartzCore)

    // Applies the animation to a presentation copy of `model` at `parentTime`
    // (the layer's local time, or the group's for an animation in a group).
    void applyAtTime(CALayer* presentation, const CALayer* model, CFTimeInterval parentTime) const;
    // Called once when a layer adds this copy (before it runs); the
    // subclasses resolve what depends on the layer then.
    virtual void prepareForLayer(CALayer* layer, NSString* key) { }

protected:
    // Copies this animation's values into a new instance of the same class.
    virtual void copyValuesTo(CAAnimation* copy) const;
    // Applies the pass at `fraction` (the timing function already applied)
    // of the pass; `passTime` is the same in seconds, `iteration` the number
    // of completed passes.
    virtual void applyFraction(CALayer* presentation, const CALayer* model, double fraction, CFTimeInterval passTime, double iteration) const { }

private:
    Ref<CAMediaTimingFunction> m_timingFunction;
    // The platform's animations retain their delegate.
    Id<CAAnimationDelegate> m_strongDelegate;
    bool m_removedOnCompletion { true };
    Ref<NSMutableDictionary> m_attributes; // keys without a property
};
