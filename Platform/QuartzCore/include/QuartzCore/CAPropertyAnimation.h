// CAPropertyAnimation.h: an animation of one key path of its layer
// ("opacity", "position.x", "transform.rotation.z", a dynamic key...).
#pragma once

#include <QuartzCore/CAAnimation.h>

class CAPropertyAnimation : public CAAnimation {
    OBJC_CLASS(CAPropertyAnimation, CAAnimation)
public:
    CAPropertyAnimation() = default;
    // animationWithKeyPath:
    static Ref<CAPropertyAnimation> animationWithKeyPath(NSString* keyPath);

    NSString* keyPath() const { return m_keyPath.get(); }
    void setKeyPath(NSString* keyPath);
    // The animated value is added to the value underneath (the model's, or
    // the earlier animations') instead of replacing it.
    bool isAdditive() const { return m_additive; }
    void setAdditive(bool flag) { m_additive = flag; }
    // Each repetition starts where the one before ended.
    bool isCumulative() const { return m_cumulative; }
    void setCumulative(bool flag) { m_cumulative = flag; }

protected:
    void copyValuesTo(CAAnimation* copy) const override;

private:
    Ref<NSString> m_keyPath;
    bool m_additive { false };
    bool m_cumulative { false };
};
