// UIPanGestureRecognizer.h: a continuous gesture of fingers moving: it
// begins when the centroid of between minimumNumberOfTouches and
// maximumNumberOfTouches fingers has moved more than 10 points from where
// they landed, changes as they move and ends when they lift (or fall below
// the minimum). Fingers coming or going do not move the translation.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

#include <vector>

class UIPanGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)
public:
    UIPanGestureRecognizer() = default;
    UIPanGestureRecognizer(NSObject* target, SEL action) : UIGestureRecognizer(target, action) { }

    NSUInteger minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(NSUInteger count) { m_minimumTouches = count ? count : 1; }
    // NSUIntegerMax by default.
    NSUInteger maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(NSUInteger count) { m_maximumTouches = count; }

    // How far the centroid has moved since the fingers landed (or since
    // setTranslation), in `view`'s coordinates (the window's for null).
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second, from the movement of the last 0.1 seconds; zero
    // once the fingers have rested that long.
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;

protected:
    // The centroid's movement so far, window coordinates.
    CGPoint windowTranslation() const;
    // Whether the movement so far is enough to begin; subclasses narrow it.
    virtual bool shouldBeginWithTranslation(CGPoint windowTranslation) const;

private:
    CGPoint centroid() const;
    void followCentroid(NSTimeInterval timestamp);

    NSUInteger m_minimumTouches { 1 };
    NSUInteger m_maximumTouches { NSUIntegerMax };
    // The centroid where the translation counts from, and the last one seen.
    CGPoint m_origin {};
    CGPoint m_lastCentroid {};
    NSUInteger m_lastCount { 0 };
    struct Sample {
        NSTimeInterval time;
        CGPoint centroid;
    };
    std::vector<Sample> m_samples;
    bool m_rested { false };
};
