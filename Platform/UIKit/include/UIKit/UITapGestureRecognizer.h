// UITapGestureRecognizer.h: a discrete gesture of `numberOfTapsRequired`
// taps of `numberOfTouchesRequired` fingers. It fails when a finger moves
// too far, stays down too long, the next tap is late or lands far from the
// first, or more fingers come down (docs/UI.md, "Gesture recognizers").
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

#include <memory>
#include <utility>
#include <vector>

class UIKitTimer;

class UITapGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
public:
    UITapGestureRecognizer();
    UITapGestureRecognizer(NSObject* target, SEL action);
    ~UITapGestureRecognizer() override;

    NSUInteger numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(NSUInteger count) { m_tapsRequired = count ? count : 1; }
    NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(NSUInteger count) { m_touchesRequired = count ? count : 1; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;
    // A tap does not prevent (nor is prevented by) a tap of more taps, so
    // that a single and a double tap both see a double tap.
    bool canPreventGestureRecognizer(UIGestureRecognizer* prevented) const override;
    bool canBePreventedByGestureRecognizer(UIGestureRecognizer* preventing) const override;

private:
    void failLater(NSTimeInterval delay);

    NSUInteger m_tapsRequired { 1 };
    NSUInteger m_touchesRequired { 1 };
    NSUInteger m_tapsSoFar { 0 };
    NSUInteger m_touchesInThisTap { 0 };
    CGPoint m_firstTapLocation {};
    // Where each touch of this tap landed (window coordinates).
    std::vector<std::pair<Weak<UITouch>, CGPoint>> m_starts;
    std::unique_ptr<UIKitTimer> m_timer;
};
