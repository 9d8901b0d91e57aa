// UIRotationGestureRecognizer.h: a continuous gesture of two fingers
// turning about each other: it begins when the line between them has turned
// by more than 0.1 radians; `rotation` is the turn since the second finger
// landed (radians, clockwise on screen positive), `velocity` its change per
// second. More fingers are ignored.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

class UIRotationGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UIRotationGestureRecognizer, UIGestureRecognizer)
public:
    UIRotationGestureRecognizer() = default;
    UIRotationGestureRecognizer(NSObject* target, SEL action) : UIGestureRecognizer(target, action) { }

    CGFloat rotation() const { return m_rotation; }
    // Makes the current angle count as `rotation`.
    void setRotation(CGFloat rotation);
    CGFloat velocity() const { return m_velocity; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;

private:
    CGFloat angle() const;
    // The turn from the initial angle, continued across the ±pi seam.
    CGFloat turnSinceStart();

    bool m_hasStart { false };
    CGFloat m_startAngle { 0 };
    CGFloat m_lastAngle { 0 };
    CGFloat m_turn { 0 };
    CGFloat m_rotation { 0 };
    CGFloat m_velocity { 0 };
    NSTimeInterval m_lastTime { 0 };
};
