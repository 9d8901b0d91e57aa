#include <UIKitTestSupport/TouchSynthesizer.h>

#include <UIKitTestSupport/InterfaceHost.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>

#include <QuartzCore/CABase.h>

#include <algorithm>
#include <cmath>

namespace Testing {

static constexpr CFTimeInterval kFrame = 1.0 / 60;
// Taps this close in time and place count as one multiple tap.
static constexpr CFTimeInterval kTapCountInterval = 0.35;
static constexpr CGFloat kTapCountDistance = 45;
// Longer than the velocity window of pans.
static constexpr CFTimeInterval kRest = 0.2;

TouchSynthesizer::TouchSynthesizer(InterfaceHost& host)
    : m_host(host)
{
}

TouchSynthesizer::~TouchSynthesizer()
{
    // Fingers a test left down are cancelled, so that no recognizer or view
    // of the next test still waits for them.
    if (m_down.empty())
        return;
    for (const auto& touch : m_down)
        touch->setPhase(UITouchPhaseCancelled, CACurrentMediaTime());
    send();
}

void TouchSynthesizer::send()
{
    std::vector<Ref<UITouch>> touches = m_down;
    Ref<UIEvent> event = make<UIEvent>(UIEventTypeTouches, UIEventSubtypeNone, CACurrentMediaTime(), touches);
    UIApplication::sharedApplication()->sendEvent(event.get());
    // Lifted and cancelled fingers leave.
    std::erase_if(m_down, [](const Ref<UITouch>& touch) { return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled; });
    for (const auto& touch : m_down)
        touch->setPhase(UITouchPhaseStationary, touch->timestamp());
    m_host.settle();
}

NSUInteger TouchSynthesizer::tapCountFor(CGPoint point)
{
    CFTimeInterval now = CACurrentMediaTime();
    bool continues = m_lastTapTime >= 0 && now - m_lastTapTime <= kTapCountInterval
        && std::hypot(point.x - m_lastTapPoint.x, point.y - m_lastTapPoint.y) <= kTapCountDistance;
    return continues ? m_lastTapCount + 1 : 1;
}

Ref<UITouch> TouchSynthesizer::touchDown(CGPoint point)
{
    Ref<UITouch> touch = make<UITouch>();
    touch->beginInWindow(m_host.window(), point, CACurrentMediaTime(), tapCountFor(point));
    m_down.push_back(touch);
    send();
    return touch;
}

void TouchSynthesizer::moveTouches(const std::vector<std::pair<UITouch*, CGPoint>>& moves)
{
    for (const auto& [touch, point] : moves)
        touch->moveTo(point, CACurrentMediaTime());
    send();
}

void TouchSynthesizer::moveTouch(UITouch* touch, CGPoint point)
{
    moveTouches({ { touch, point } });
}

void TouchSynthesizer::liftTouch(UITouch* touch)
{
    touch->setPhase(UITouchPhaseEnded, CACurrentMediaTime());
    m_lastTapPoint = touch->locationInWindow();
    m_lastTapTime = CACurrentMediaTime();
    m_lastTapCount = touch->tapCount();
    send();
}

void TouchSynthesizer::cancelTouch(UITouch* touch)
{
    touch->setPhase(UITouchPhaseCancelled, CACurrentMediaTime());
    send();
}

void TouchSynthesizer::moveTouchAlong(UITouch* touch, CGPoint to, CFTimeInterval duration)
{
    CGPoint from = touch->locationInWindow();
    int frames = std::max(1, static_cast<int>(std::lround(duration / kFrame)));
    for (int i = 1; i <= frames; ++i) {
        m_host.advance(kFrame);
        double share = double(i) / frames;
        moveTouch(touch, CGPointMake(CGFloat(from.x + (to.x - from.x) * share), CGFloat(from.y + (to.y - from.y) * share)));
    }
}

void TouchSynthesizer::tap(CGPoint point, CFTimeInterval hold)
{
    Ref<UITouch> touch = touchDown(point);
    m_host.advance(hold);
    liftTouch(touch.get());
}

void TouchSynthesizer::tap(const UIView* view, CFTimeInterval hold)
{
    CGRect bounds = view->bounds();
    tap(view->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr), hold);
}

void TouchSynthesizer::multipleTap(CGPoint point, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i)
            m_host.advance(0.1);
        tap(point);
    }
}

void TouchSynthesizer::longPress(CGPoint point, CFTimeInterval duration)
{
    Ref<UITouch> touch = touchDown(point);
    m_host.advance(duration);
    liftTouch(touch.get());
}

void TouchSynthesizer::drag(CGPoint from, CGPoint to, CFTimeInterval duration)
{
    Ref<UITouch> touch = touchDown(from);
    moveTouchAlong(touch.get(), to, duration);
    m_host.advance(kRest);
    liftTouch(touch.get());
}

void TouchSynthesizer::fling(CGPoint from, CGPoint to, CFTimeInterval duration)
{
    Ref<UITouch> touch = touchDown(from);
    moveTouchAlong(touch.get(), to, duration);
    liftTouch(touch.get());
}

void TouchSynthesizer::pinch(CGPoint center, CGFloat startDistance, CGFloat endDistance, CFTimeInterval duration)
{
    auto place = [&](CGFloat distance, int side) { return CGPointMake(center.x + side * distance / 2, center.y); };
    Ref<UITouch> left = make<UITouch>();
    Ref<UITouch> right = make<UITouch>();
    left->beginInWindow(m_host.window(), place(startDistance, -1), CACurrentMediaTime(), 1);
    right->beginInWindow(m_host.window(), place(startDistance, 1), CACurrentMediaTime(), 1);
    m_down.push_back(left);
    m_down.push_back(right);
    send();
    int frames = std::max(1, static_cast<int>(std::lround(duration / kFrame)));
    for (int i = 1; i <= frames; ++i) {
        m_host.advance(kFrame);
        CGFloat distance = startDistance + (endDistance - startDistance) * CGFloat(i) / CGFloat(frames);
        moveTouches({ { left.get(), place(distance, -1) }, { right.get(), place(distance, 1) } });
    }
    left->setPhase(UITouchPhaseEnded, CACurrentMediaTime());
    right->setPhase(UITouchPhaseEnded, CACurrentMediaTime());
    send();
}

void TouchSynthesizer::shake()
{
    for (UIEvent::MotionPhase phase : { UIEvent::MotionPhase::Began, UIEvent::MotionPhase::Ended }) {
        Ref<UIEvent> event = make<UIEvent>(UIEventTypeMotion, UIEventSubtypeMotionShake, CACurrentMediaTime());
        event->setMotionPhase(phase);
        UIApplication::sharedApplication()->sendEvent(event.get());
        if (phase == UIEvent::MotionPhase::Began)
            m_host.advance(0.1);
    }
    m_host.settle();
}

}
