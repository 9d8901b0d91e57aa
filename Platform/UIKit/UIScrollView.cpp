#include <UIKit/UIScrollView.h>

#include "UIKitTimer.h"

#include <UIKit/UIPanGestureRecognizer.h>

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSString.h>
#include <QuartzCore/CABase.h>
#include <QuartzCore/CAMediaTimingFunction.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(UIScrollView, .methods = { objc_method<&UIScrollView::handlePan, "handlePan:">() })

namespace {

enum MotionKind { Decelerate, Bounce, Animate };

// The rubber band: how far past the edge content dragged `overshoot` past it
// shows, in a view `dimension` long.
constexpr CGFloat kRubberBand = 0.55f;
// The spring that brings content back inside its edges, critically damped.
constexpr double kBounceStiffness = 10;
// Offset animations and the stop of the curves.
constexpr CFTimeInterval kAnimationDuration = 0.3;
constexpr double kRestDistance = 0.5;
constexpr CFTimeInterval kFrame = 1.0 / 60;

CGFloat rubberBand(CGFloat overshoot, CGFloat dimension)
{
    if (dimension <= 0)
        return 0;
    return (1 - 1 / (overshoot * kRubberBand / dimension + 1)) * dimension;
}

}

struct UIScrollViewMotion {
    UIKitTimer timer;
    MotionKind kind { Decelerate };
    CFTimeInterval start { 0 };
    CGPoint from {};
    CGPoint target {};
    CGPoint velocity {};
    double rate { UIScrollViewDecelerationRateNormal };
    bool toTop { false };
};

UIScrollView::UIScrollView()
    : m_pan(make<UIPanGestureRecognizer>(this, SELECTOR(handlePan:)))
    , m_motion(std::make_unique<UIScrollViewMotion>())
{
    addGestureRecognizer(m_pan.get());
}

UIScrollView::UIScrollView(CGRect frame)
    : UIView(frame)
    , m_pan(make<UIPanGestureRecognizer>(this, SELECTOR(handlePan:)))
    , m_motion(std::make_unique<UIScrollViewMotion>())
{
    addGestureRecognizer(m_pan.get());
}

UIScrollView::~UIScrollView() = default;

template<class Method>
void UIScrollView::tellDelegate(SEL selector, Method method)
{
    if (Id<UIScrollViewDelegate> delegate = this->delegate()) {
        if (delegate.object()->respondsToSelector(selector))
            method(delegate);
    }
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    stopMotion();
    setOffsetKeepingMotion(offset);
}

void UIScrollView::setOffsetKeepingMotion(CGPoint offset)
{
    CGRect bounds = this->bounds();
    if (CGPointEqualToPoint(bounds.origin, offset))
        return;
    Ref<UIScrollView> protectedThis(this);
    bool observed = objc_detail::notifyWillChange(this, "contentOffset");
    bounds.origin = offset;
    setBounds(bounds);
    if (observed)
        objc_detail::notifyDidChange(this, "contentOffset");
    tellDelegate(SELECTOR(scrollViewDidScroll:), [this](auto& delegate) { delegate->scrollViewDidScroll(this); });
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    if (!animated)
        return setContentOffset(offset);
    stopMotion();
    startMotion(Animate, offset, CGPointZero);
}

void UIScrollView::setContentSize(CGSize size)
{
    if (CGSizeEqualToSize(size, m_contentSize))
        return;
    bool observed = objc_detail::notifyWillChange(this, "contentSize");
    m_contentSize = size;
    if (observed)
        objc_detail::notifyDidChange(this, "contentSize");
    setNeedsLayout();
}

void UIScrollView::setContentInset(UIEdgeInsets inset)
{
    if (UIEdgeInsetsEqualToEdgeInsets(inset, m_contentInset))
        return;
    bool observed = objc_detail::notifyWillChange(this, "contentInset");
    m_contentInset = inset;
    if (observed)
        objc_detail::notifyDidChange(this, "contentInset");
    setNeedsLayout();
}

CGPoint UIScrollView::minimumContentOffset() const
{
    return CGPointMake(-m_contentInset.left, -m_contentInset.top);
}

CGPoint UIScrollView::maximumContentOffset() const
{
    CGSize size = bounds().size;
    return CGPointMake(std::max(m_contentSize.width + m_contentInset.right - size.width, -m_contentInset.left),
        std::max(m_contentSize.height + m_contentInset.bottom - size.height, -m_contentInset.top));
}

bool UIScrollView::scrollsHorizontally() const
{
    return m_alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool UIScrollView::scrollsVertically() const
{
    return m_alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

// Where a drag to `raw` puts the content: pinned on an axis that does not
// scroll, stretched past the edges when bouncing, else stopped at them.
CGPoint UIScrollView::draggedOffset(CGPoint raw) const
{
    CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    CGSize size = bounds().size;
    auto axis = [this](CGFloat value, CGFloat start, CGFloat min, CGFloat max, CGFloat dimension, bool scrolls) {
        if (!scrolls)
            return start;
        if (!m_bounces)
            return std::clamp(value, min, max);
        if (value < min)
            return min - rubberBand(min - value, dimension);
        if (value > max)
            return max + rubberBand(value - max, dimension);
        return value;
    };
    return CGPointMake(axis(raw.x, m_dragStartOffset.x, low.x, high.x, size.width, scrollsHorizontally()),
        axis(raw.y, m_dragStartOffset.y, low.y, high.y, size.height, scrollsVertically()));
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan)
{
    Ref<UIScrollView> protectedThis(this);
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        stopMotion();
        m_tracking = true;
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        tellDelegate(SELECTOR(scrollViewWillBeginDragging:), [this](auto& delegate) { delegate->scrollViewWillBeginDragging(this); });
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        CGPoint moved = pan->translationInView(nullptr);
        setOffsetKeepingMotion(draggedOffset(CGPointMake(m_dragStartOffset.x - moved.x, m_dragStartOffset.y - moved.y)));
        return;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        break;
    default:
        return;
    }
    m_tracking = false;
    CGPoint fingerVelocity = pan->state() == UIGestureRecognizerStateEnded ? pan->velocityInView(nullptr) : CGPointZero;
    CGPoint velocity = CGPointMake(scrollsHorizontally() ? -fingerVelocity.x : 0, scrollsVertically() ? -fingerVelocity.y : 0);
    CGPoint offset = contentOffset();
    CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    bool outside = offset.x < low.x || offset.x > high.x || offset.y < low.y || offset.y > high.y;
    CGPoint target;
    if (outside) {
        target = CGPointMake(std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y));
    } else if (m_pagingEnabled) {
        // The nearest page to where the content would coast, one page at
        // most from where the drag began.
        CGSize page = bounds().size;
        double coast = -1 / (1000 * std::log(double(UIScrollViewDecelerationRateFast)));
        auto axis = [&](CGFloat value, CGFloat speed, CGFloat start, CGFloat size, CGFloat min, CGFloat max) {
            if (size <= 0)
                return value;
            double startPage = std::round(start / size);
            double pageIndex = std::clamp(std::round((value + speed * coast) / size), startPage - 1, startPage + 1);
            return std::clamp(CGFloat(pageIndex * size), min, max);
        };
        target = CGPointMake(axis(offset.x, velocity.x, m_dragStartOffset.x, page.width, low.x, high.x),
            axis(offset.y, velocity.y, m_dragStartOffset.y, page.height, low.y, high.y));
    } else {
        // Where the content would coast to: v / (-1000 ln rate).
        double coast = -1 / (1000 * std::log(double(m_decelerationRate)));
        target = CGPointMake(std::clamp(CGFloat(offset.x + velocity.x * coast), low.x, high.x),
            std::clamp(CGFloat(offset.y + velocity.y * coast), low.y, high.y));
    }
    // The delegate hears the velocity in points per millisecond.
    CGPoint perMillisecond = CGPointMake(velocity.x / 1000, velocity.y / 1000);
    tellDelegate(SELECTOR(scrollViewWillEndDragging:withVelocity:targetContentOffset:),
        [&](auto& delegate) { delegate->scrollViewWillEndDragging(this, perMillisecond, &target); });
    if (!outside)
        target = CGPointMake(std::clamp(target.x, low.x, high.x), std::clamp(target.y, low.y, high.y));
    m_dragging = false;
    bool decelerates = !CGPointEqualToPoint(target, offset);
    tellDelegate(SELECTOR(scrollViewDidEndDragging:willDecelerate:), [&](auto& delegate) { delegate->scrollViewDidEndDragging(this, decelerates); });
    if (!decelerates)
        return;
    m_decelerating = true;
    tellDelegate(SELECTOR(scrollViewWillBeginDecelerating:), [this](auto& delegate) { delegate->scrollViewWillBeginDecelerating(this); });
    if (m_decelerating)
        startMotion(outside ? Bounce : Decelerate, target, velocity);
    if (m_motion->kind == Decelerate && m_pagingEnabled)
        m_motion->rate = UIScrollViewDecelerationRateFast;
}

void UIScrollView::startMotion(int kind, CGPoint target, CGPoint velocity)
{
    UIScrollViewMotion& motion = *m_motion;
    motion.kind = static_cast<MotionKind>(kind);
    motion.start = CACurrentMediaTime();
    motion.from = contentOffset();
    motion.target = target;
    motion.velocity = velocity;
    motion.rate = m_decelerationRate;
    motion.toTop = false;
    motion.timer.schedule(kFrame, [this] { stepMotion(); });
}

// One frame of the motion, as a function of the time since it started.
void UIScrollView::stepMotion()
{
    Ref<UIScrollView> protectedThis(this);
    UIScrollViewMotion& motion = *m_motion;
    double t = CACurrentMediaTime() - motion.start;
    CGPoint offset = motion.target;
    bool done = true;
    switch (motion.kind) {
    case Decelerate: {
        // What is left of the way falls by the rate every millisecond.
        double left = std::pow(motion.rate, 1000 * t);
        double dx = (motion.target.x - motion.from.x) * left, dy = (motion.target.y - motion.from.y) * left;
        done = std::abs(dx) < kRestDistance && std::abs(dy) < kRestDistance;
        offset = CGPointMake(CGFloat(motion.target.x - dx), CGFloat(motion.target.y - dy));
        break;
    }
    case Bounce: {
        // d(t) = (d0 + (v0 + w d0) t) e^(-w t), for each axis.
        double w = kBounceStiffness, decay = std::exp(-w * t);
        auto axis = [&](double d0, double v0) { return (d0 + (v0 + w * d0) * t) * decay; };
        double dx = axis(motion.from.x - motion.target.x, motion.velocity.x);
        double dy = axis(motion.from.y - motion.target.y, motion.velocity.y);
        done = std::abs(dx) < kRestDistance && std::abs(dy) < kRestDistance && t > 2 / w;
        offset = CGPointMake(CGFloat(motion.target.x + dx), CGFloat(motion.target.y + dy));
        break;
    }
    case Animate: {
        static Ref<CAMediaTimingFunction> const curve = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
        double share = curve->solve(t / kAnimationDuration);
        done = t >= kAnimationDuration;
        offset = CGPointMake(CGFloat(motion.from.x + (motion.target.x - motion.from.x) * share),
            CGFloat(motion.from.y + (motion.target.y - motion.from.y) * share));
        break;
    }
    }
    if (done) {
        setOffsetKeepingMotion(motion.target);
        return endMotion();
    }
    setOffsetKeepingMotion(offset);
    motion.timer.schedule(kFrame, [this] { stepMotion(); });
}

void UIScrollView::endMotion()
{
    UIScrollViewMotion& motion = *m_motion;
    motion.timer.cancel();
    if (motion.kind == Animate) {
        bool toTop = motion.toTop;
        motion.toTop = false;
        tellDelegate(SELECTOR(scrollViewDidEndScrollingAnimation:), [this](auto& delegate) { delegate->scrollViewDidEndScrollingAnimation(this); });
        if (toTop)
            tellDelegate(SELECTOR(scrollViewDidScrollToTop:), [this](auto& delegate) { delegate->scrollViewDidScrollToTop(this); });
        return;
    }
    m_decelerating = false;
    tellDelegate(SELECTOR(scrollViewDidEndDecelerating:), [this](auto& delegate) { delegate->scrollViewDidEndDecelerating(this); });
}

// A new drag or offset stops the motion where it is, without its end.
void UIScrollView::stopMotion()
{
    m_motion->timer.cancel();
    m_motion->toTop = false;
    m_decelerating = false;
}

bool UIScrollView::scrollToTop()
{
    bool agrees = true;
    tellDelegate(SELECTOR(scrollViewShouldScrollToTop:), [&](auto& delegate) { agrees = delegate->scrollViewShouldScrollToTop(this); });
    if (!agrees)
        return false;
    setContentOffset(CGPointMake(contentOffset().x, minimumContentOffset().y), true);
    m_motion->toTop = true;
    return true;
}
