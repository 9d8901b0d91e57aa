// UILongPressGestureRecognizer.h: a continuous gesture that begins once
// `numberOfTouchesRequired` fingers have stayed down for
// `minimumPressDuration` without moving more than `allowableMovement`
// (after `numberOfTapsRequired` quick taps), changes as they move and ends
// when they lift.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

#include <memory>
#include <utility>
#include <vector>

class UIKitTimer;

class UILongPressGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)
public:
    UILongPressGestureRecognizer();
    UILongPressGestureRecognizer(NSObject* target, SEL action);
    ~UILongPressGestureRecognizer() override;

    // 0.5 seconds.
    NSTimeInterval minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(NSTimeInterval duration) { m_minimumPressDuration = duration; }
    NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(NSUInteger count) { m_touchesRequired = count ? count : 1; }
    NSUInteger numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(NSUInteger count) { m_tapsRequired = count; }
    // 10 points.
    CGFloat allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(CGFloat distance) { m_allowableMovement = distance; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;

private:
    bool isPressing() const { return m_tapsSoFar >= m_tapsRequired; }

    NSTimeInterval m_minimumPressDuration { 0.5 };
    NSUInteger m_touchesRequired { 1 };
    NSUInteger m_tapsRequired { 0 };
    CGFloat m_allowableMovement { 10 };
    NSUInteger m_tapsSoFar { 0 };
    std::vector<std::pair<Weak<UITouch>, CGPoint>> m_starts;
    std::unique_ptr<UIKitTimer> m_timer;
};
