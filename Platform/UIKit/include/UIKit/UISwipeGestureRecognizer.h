// UISwipeGestureRecognizer.h: a discrete gesture of fingers travelling at
// least 50 points in one of the allowed directions within half a second of
// landing, without going sideways more than half as far (docs/UI.md,
// "Gesture recognizers").
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <Foundation/NSDate.h>

#include <memory>

class UIKitTimer;

enum UISwipeGestureRecognizerDirection : NSUInteger {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UISwipeGestureRecognizer, UIGestureRecognizer)
public:
    UISwipeGestureRecognizer();
    UISwipeGestureRecognizer(NSObject* target, SEL action);
    ~UISwipeGestureRecognizer() override;

    // Right by default; several may be combined.
    NSUInteger direction() const { return m_direction; }
    void setDirection(NSUInteger direction) { m_direction = direction; }
    NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(NSUInteger count) { m_touchesRequired = count ? count : 1; }

    void touchesBegan(NSSet* touches, UIEvent* event) override;
    void touchesMoved(NSSet* touches, UIEvent* event) override;
    void touchesEnded(NSSet* touches, UIEvent* event) override;
    void touchesCancelled(NSSet* touches, UIEvent* event) override;
    void reset() override;

private:
    NSUInteger m_direction { UISwipeGestureRecognizerDirectionRight };
    NSUInteger m_touchesRequired { 1 };
    CGPoint m_start {};
    NSTimeInterval m_startTime { -1 };
    std::unique_ptr<UIKitTimer> m_timer;
};
