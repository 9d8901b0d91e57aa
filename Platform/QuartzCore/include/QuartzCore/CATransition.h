// CATransition.h: an animation of the whole layer from how it looked when
// the transition was added to how it looks now: the old picture fades out
// (fade), is pushed out by the new one (push), is covered by it (moveIn) or
// slides away from over it (reveal), in the direction of the subtype.
// The old picture is taken when the layer adds the transition, so add it
// before changing the layer, in the same transaction.
#pragma once

#include <QuartzCore/CAAnimation.h>

extern NSString* const kCATransitionFade;
extern NSString* const kCATransitionMoveIn;
extern NSString* const kCATransitionPush;
extern NSString* const kCATransitionReveal;
extern NSString* const kCATransitionFromRight;
extern NSString* const kCATransitionFromLeft;
extern NSString* const kCATransitionFromTop;
extern NSString* const kCATransitionFromBottom;
// The key a layer runs its transition under.
extern NSString* const kCATransition;

class CATransition : public CAAnimation {
    OBJC_CLASS(CATransition, CAAnimation)
public:
    CATransition() = default;
    static Ref<CATransition> animation() { return make<CATransition>(); }

    // kCATransitionFade by default.
    NSString* type() const { return m_type.get(); }
    void setType(NSString* type) { m_type = type; }
    // Nil (from the left for the moving types) or a kCATransitionFrom... value.
    NSString* subtype() const { return m_subtype.get(); }
    void setSubtype(NSString* subtype) { m_subtype = subtype; }
    // The part of the transition played: 0 to 1 by default.
    float startProgress() const { return m_startProgress; }
    void setStartProgress(float progress) { m_startProgress = progress; }
    float endProgress() const { return m_endProgress; }
    void setEndProgress(float progress) { m_endProgress = progress; }

    // Takes the layer's picture as it is now.
    void prepareForLayer(CALayer* layer, NSString* key) override;

protected:
    void copyValuesTo(CAAnimation* copy) const override;
    void applyFraction(CALayer* presentation, const CALayer* model, double fraction, CFTimeInterval passTime, double iteration) const override;

private:
    Ref<NSString> m_type;
    Ref<NSString> m_subtype;
    float m_startProgress { 0 };
    float m_endProgress { 1 };
    Ref<CGImage> m_snapshot;
};
