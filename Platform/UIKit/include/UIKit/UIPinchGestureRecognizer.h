// UIPinchGestureRecognizer.h: a continuous gesture of two fingers moving
// apart or together: it begins when their distance has changed by more
// than 10 points; `scale` is the distance over the distance when the second
// finger landed, `velocity` its change per second. More fingers are ignored.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

class UIPinchGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UIPinchGestureRecognizer, UIGestureRecognizer)
public:
    UIPinchGestureRecognizer() = default;
    UIPinchGestureRecognizer(NSObject* target, SEL action) : UIGestureRecognizer(target, action) { }

    CGFloat scale() const { return m_scale; }
    // Makes the current distance count as `scale`.
    void setScale(CGFloat scale);
    CGFloat velocity() const { return m_velocity; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;

private:
    CGFloat distance() const;

    CGFloat m_initialDistance { 0 };
    CGFloat m_scale { 1 };
    CGFloat m_velocity { 0 };
    NSTimeInterval m_lastTime { 0 };
};
