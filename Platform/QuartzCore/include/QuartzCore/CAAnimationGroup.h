// CAAnimationGroup.h: animations run together in the group's time: each
// one's begin time counts from the group's start, and the group's duration
// cuts them off.
#pragma once

#include <QuartzCore/CAAnimation.h>

class NSArray;

class CAAnimationGroup : public CAAnimation {
    OBJC_CLASS(CAAnimationGroup, CAAnimation)
public:
    CAAnimationGroup();
    ~CAAnimationGroup() override;
    static Ref<CAAnimationGroup> animation() { return make<CAAnimationGroup>(); }

    NSArray* animations() const { return m_animations.get(); }
    void setAnimations(NSArray* animations);

    void prepareForLayer(CALayer* layer, NSString* key) override;

protected:
    void copyValuesTo(CAAnimation* copy) const override;
    void applyFraction(CALayer* presentation, const CALayer* model, double fraction, CFTimeInterval passTime, double iteration) const override;

private:
    Ref<NSArray> m_animations;
};
