#include <UIKit/UIScrollView.h>

#include "UIKitTimer.h"

#include <UIKit/UIApplication.h>
#include <UIKit/UIPanGestureRecognizer.h>
#include <UIKit/UIPinchGestureRecognizer.h>

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSString.h>
#include <QuartzCore/CABase.h>
#include <QuartzCore/CAMediaTimingFunction.h>

#include <algorithm>
#include <optional>
#include <cmath>

OBJC_REGISTER_CLASS(UIScrollView,
    .methods = { objc_method<&UIScrollView::handlePan, "handlePan:">(), objc_method<&UIScrollView::handlePinch, "handlePinch:">() })

namespace {

enum MotionKind { Decelerate, Bounce, Animate, Zoom };

// The rubber band: how far past the edge content dragged `overshoot` past it
// shows, in a view `dimension` long.
constexpr CGFloat kRubberBand = 0.55f;
// The spring that brings content back inside its edges, critically damped.
constexpr double kBounceStiffness = 10;
// Offset animations and the stop of the curves.
constexpr CFTimeInterval kAnimationDuration = 0.3;
constexpr double kRestDistance = 0.5;
constexpr CFTimeInterval kFrame = 1.0 / 60;
// Indicators: thickness, distance from the edges, shortest length, and how
// long they stay after the scrolling stops.
constexpr CGFloat kIndicatorThickness = 2.5f;
constexpr CGFloat kIndicatorEdge = 3;
constexpr CGFloat kIndicatorMinimumLength = 7;
constexpr CFTimeInterval kIndicatorLinger = 0.5;

CGFloat rubberBand(CGFloat overshoot, CGFloat dimension)
{
    if (dimension <= 0)
        return 0;
    return (1 - 1 / (overshoot * kRubberBand / dimension + 1)) * dimension;
}

}

struct UIScrollViewMotion {
    UIKitTimer timer;
    UIKitTimer hideIndicators;
    CGFloat fromScale { 1 };
    CGFloat toScale { 1 };
    MotionKind kind { Decelerate };
    CFTimeInterval start { 0 };
    CGPoint from {};
    CGPoint target {};
    CGPoint velocity {};
    double rate { UIScrollViewDecelerationRateNormal };
    bool toTop { false };
};

UIScrollView::UIScrollView()
    : UIScrollView(CGRectZero)
{
}

UIScrollView::UIScrollView(CGRect frame)
    : UIView(frame)
    , m_pan(make<UIPanGestureRecognizer>(this, SELECTOR(handlePan:)))
    , m_pinch(make<UIPinchGestureRecognizer>(this, SELECTOR(handlePinch:)))
    , m_motion(std::make_unique<UIScrollViewMotion>())
{
    m_pan->setDelaysTouchesBegan(false);
    addGestureRecognizer(m_pan.get());
    addGestureRecognizer(m_pinch.get());
}

UIScrollView::~UIScrollView()
{
    holdTracking(false);
}

void UIScrollView::holdTracking(bool hold)
{
    if (hold == m_holdsTracking)
        return;
    m_holdsTracking = hold;
    if (hold)
        UIApplication::sharedApplication()->beginTracking();
    else
        UIApplication::sharedApplication()->endTracking();
}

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
    if (m_indicatorsShown)
        layoutIndicators();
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
        holdTracking(true);
        showIndicators();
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
    if (!decelerates) {
        holdTracking(false);
        return hideIndicatorsLater();
    }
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
    motion.fromScale = motion.toScale = m_zoomScale;
    showIndicators();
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
    case Animate:
    case Zoom: {
        static Ref<CAMediaTimingFunction> const curve = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
        double share = curve->solve(t / kAnimationDuration);
        done = t >= kAnimationDuration;
        if (motion.kind == Zoom)
            applyZoom(CGFloat(done ? motion.toScale : motion.fromScale + (motion.toScale - motion.fromScale) * share), std::nullopt);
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
    holdTracking(false);
    hideIndicatorsLater();
    if (motion.kind == Zoom) {
        bool bounced = m_zoomBouncing;
        m_zoomBouncing = false;
        m_zooming = false;
        if (bounced) {
            Ref<UIView> view(zoomingView());
            tellDelegate(SELECTOR(scrollViewDidEndZooming:withView:atScale:),
                [&](auto& delegate) { delegate->scrollViewDidEndZooming(this, view.get(), m_zoomScale); });
        } else {
            tellDelegate(SELECTOR(scrollViewDidEndScrollingAnimation:), [this](auto& delegate) { delegate->scrollViewDidEndScrollingAnimation(this); });
        }
        return;
    }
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
    holdTracking(false);
    m_zoomBouncing = false;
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

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated)
{
    CGRect visible = bounds();
    auto axis = [](CGFloat offset, CGFloat size, CGFloat start, CGFloat length) {
        if (length > size || start < offset)
            return start;
        if (start + length > offset + size)
            return start + length - size;
        return offset;
    };
    CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    CGPoint target = CGPointMake(std::clamp(axis(visible.origin.x, visible.size.width, rect.origin.x, rect.size.width), low.x, high.x),
        std::clamp(axis(visible.origin.y, visible.size.height, rect.origin.y, rect.size.height), low.y, high.y));
    setContentOffset(target, animated);
}

// MARK: - Zooming

UIView* UIScrollView::zoomingView() const
{
    UIView* view = nullptr;
    if (Id<UIScrollViewDelegate> delegate = this->delegate()) {
        if (delegate.object()->respondsToSelector(SELECTOR(viewForZoomingInScrollView:)))
            view = delegate->viewForZoomingInScrollView(const_cast<UIScrollView*>(this));
    }
    return view;
}

UIPinchGestureRecognizer* UIScrollView::pinchGestureRecognizer() const
{
    return m_maximumZoomScale > m_minimumZoomScale ? m_pinch.get() : nullptr;
}

bool UIScrollView::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer)
{
    if (recognizer == m_pinch.get())
        return pinchGestureRecognizer() && zoomingView();
    return UIView::gestureRecognizerShouldBegin(recognizer);
}

// Scales the zoomed view about the content's top left corner; with a point
// of the unzoomed view and where (in the view, from its top left) it is to
// be seen, the offset follows.
void UIScrollView::applyZoom(CGFloat scale, std::optional<std::pair<CGPoint, CGPoint>> anchor)
{
    Ref<UIView> view(zoomingView());
    if (!view || scale <= 0)
        return;
    Ref<UIScrollView> protectedThis(this);
    CGSize size = view->bounds().size;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    CGPoint anchorPoint = view->layer()->anchorPoint();
    view->setCenter(CGPointMake(size.width * scale * anchorPoint.x, size.height * scale * anchorPoint.y));
    m_zoomScale = scale;
    setContentSize(CGSizeMake(size.width * scale, size.height * scale));
    if (anchor) {
        auto [point, shownAt] = *anchor;
        CGPoint low = minimumContentOffset(), high = maximumContentOffset();
        setOffsetKeepingMotion(CGPointMake(std::clamp(point.x * scale - shownAt.x, low.x, high.x), std::clamp(point.y * scale - shownAt.y, low.y, high.y)));
    }
    tellDelegate(SELECTOR(scrollViewDidZoom:), [this](auto& delegate) { delegate->scrollViewDidZoom(this); });
}

void UIScrollView::setZoomScale(CGFloat scale, bool animated)
{
    if (!zoomingView())
        return;
    scale = std::clamp(scale, m_minimumZoomScale, m_maximumZoomScale);
    CGSize size = bounds().size;
    CGPoint middle = CGPointMake(size.width / 2, size.height / 2);
    CGPoint offset = contentOffset();
    CGPoint point = CGPointMake((offset.x + middle.x) / m_zoomScale, (offset.y + middle.y) / m_zoomScale);
    zoomTo(scale, point, middle, animated);
}

void UIScrollView::zoomToRect(CGRect rect, bool animated)
{
    if (!zoomingView() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    CGSize size = bounds().size;
    CGFloat scale = std::clamp(std::min(size.width / rect.size.width, size.height / rect.size.height), m_minimumZoomScale, m_maximumZoomScale);
    zoomTo(scale, CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)), CGPointMake(size.width / 2, size.height / 2), animated);
}

void UIScrollView::zoomTo(CGFloat scale, CGPoint point, CGPoint shownAt, bool animated)
{
    stopMotion();
    if (!animated)
        return applyZoom(scale, std::pair { point, shownAt });
    // Where the offset ends: worked out at the end scale, then animated
    // with the scale.
    CGFloat was = m_zoomScale;
    CGSize size = zoomingView()->bounds().size;
    CGSize endSize = CGSizeMake(size.width * scale, size.height * scale);
    CGSize visible = bounds().size;
    CGPoint low = minimumContentOffset();
    CGPoint high = CGPointMake(std::max(endSize.width + m_contentInset.right - visible.width, low.x),
        std::max(endSize.height + m_contentInset.bottom - visible.height, low.y));
    CGPoint target = CGPointMake(std::clamp(point.x * scale - shownAt.x, low.x, high.x), std::clamp(point.y * scale - shownAt.y, low.y, high.y));
    startMotion(Zoom, target, CGPointZero);
    m_motion->fromScale = was;
    m_motion->toScale = scale;
}

void UIScrollView::handlePinch(UIPinchGestureRecognizer* pinch)
{
    Ref<UIScrollView> protectedThis(this);
    Ref<UIView> view(zoomingView());
    if (!view)
        return;
    CGPoint offset = contentOffset();
    CGPoint finger = pinch->locationInView(this);
    CGPoint shownAt = CGPointMake(finger.x - offset.x, finger.y - offset.y);
    switch (pinch->state()) {
    case UIGestureRecognizerStateBegan:
        stopMotion();
        m_zooming = true;
        m_pinchStartScale = m_zoomScale;
        m_pinchContentPoint = CGPointMake(finger.x / m_zoomScale, finger.y / m_zoomScale);
        tellDelegate(SELECTOR(scrollViewWillBeginZooming:withView:), [&](auto& delegate) { delegate->scrollViewWillBeginZooming(this, view.get()); });
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        // Past the limits, with resistance: the square root of the excess.
        CGFloat scale = m_pinchStartScale * pinch->scale();
        if (scale > m_maximumZoomScale)
            scale = m_bouncesZoom ? m_maximumZoomScale * std::sqrt(scale / m_maximumZoomScale) : m_maximumZoomScale;
        else if (scale < m_minimumZoomScale)
            scale = m_bouncesZoom ? m_minimumZoomScale * std::sqrt(scale / m_minimumZoomScale) : m_minimumZoomScale;
        applyZoom(scale, std::pair { m_pinchContentPoint, shownAt });
        return;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        break;
    default:
        return;
    }
    CGFloat clamped = std::clamp(m_zoomScale, m_minimumZoomScale, m_maximumZoomScale);
    if (clamped == m_zoomScale) {
        m_zooming = false;
        tellDelegate(SELECTOR(scrollViewDidEndZooming:withView:atScale:),
            [&](auto& delegate) { delegate->scrollViewDidEndZooming(this, view.get(), m_zoomScale); });
        return;
    }
    zoomTo(clamped, m_pinchContentPoint, shownAt, true);
    m_zoomBouncing = true;
}

// MARK: - Indicators

bool UIScrollView::delaysContentTouches() const
{
    return m_pan->delaysTouchesBegan();
}

void UIScrollView::setDelaysContentTouches(bool flag)
{
    m_pan->setDelaysTouchesBegan(flag);
}

static Ref<UIColor> indicatorColor(UIScrollViewIndicatorStyle style)
{
    switch (style) {
    case UIScrollViewIndicatorStyleWhite:
        return UIColor::colorWithWhite(1, 0.5f);
    case UIScrollViewIndicatorStyleBlack:
        return UIColor::colorWithWhite(0, 0.5f);
    case UIScrollViewIndicatorStyleDefault:
        break;
    }
    return UIColor::colorWithWhite(0, 0.35f);
}

void UIScrollView::setIndicatorStyle(UIScrollViewIndicatorStyle style)
{
    m_indicatorStyle = style;
    for (UIView* indicator : { m_verticalIndicator.get(), m_horizontalIndicator.get() }) {
        if (indicator)
            indicator->setBackgroundColor(indicatorColor(style).get());
    }
}

void UIScrollView::showIndicators()
{
    m_motion->hideIndicators.cancel();
    for (Ref<UIView>* indicator : { &m_verticalIndicator, &m_horizontalIndicator }) {
        if (!*indicator) {
            *indicator = make<UIView>(CGRectZero);
            (*indicator)->setUserInteractionEnabled(false);
            (*indicator)->setBackgroundColor(indicatorColor(m_indicatorStyle).get());
            (*indicator)->layer()->setCornerRadius(kIndicatorThickness / 2);
        }
        if ((*indicator)->superview() != this)
            addSubview(indicator->get());
    }
    m_indicatorsShown = true;
    layoutIndicators();
}

void UIScrollView::hideIndicatorsLater()
{
    m_motion->hideIndicators.schedule(kIndicatorLinger, [this] {
        m_indicatorsShown = false;
        for (UIView* indicator : { m_verticalIndicator.get(), m_horizontalIndicator.get() }) {
            if (indicator)
                indicator->setHidden(true);
        }
    });
}

void UIScrollView::flashScrollIndicators()
{
    showIndicators();
    hideIndicatorsLater();
}

// Along each axis that scrolls: the track runs between the edges (3 points
// in, plus the indicator insets); the bar's share of it is the view's share
// of the content (at least 7 points), shortened by how far the content is
// pulled past an edge, and it sits as far along as the offset is.
void UIScrollView::layoutIndicators()
{
    CGRect visible = bounds();
    CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    auto bar = [](CGFloat offset, CGFloat min, CGFloat max, CGFloat trackStart, CGFloat track, CGFloat view, CGFloat content) {
        CGFloat length = content > 0 ? track * std::min<CGFloat>(1, view / content) : track;
        if (offset < min)
            length -= min - offset;
        else if (offset > max)
            length -= offset - max;
        length = std::max(kIndicatorMinimumLength, length);
        CGFloat progress = max > min ? std::clamp((offset - min) / (max - min), CGFloat(0), CGFloat(1)) : 0;
        return std::pair { trackStart + progress * (track - length), length };
    };
    // One axis: where the view starts and how long it is along it, the
    // edges of the offset, the insets before and after, the content's
    // length, and where the bar sits across.
    struct Axis {
        UIView* indicator;
        bool shows;
        CGFloat start, length, min, max, insetBefore, insetAfter, content, across;
    };
    const Axis axes[] = {
        { m_verticalIndicator.get(), m_showsVerticalIndicator, visible.origin.y, visible.size.height, low.y, high.y,
            m_indicatorInsets.top, m_indicatorInsets.bottom, m_contentSize.height + m_contentInset.top + m_contentInset.bottom,
            CGRectGetMaxX(visible) - kIndicatorEdge - kIndicatorThickness - m_indicatorInsets.right },
        { m_horizontalIndicator.get(), m_showsHorizontalIndicator, visible.origin.x, visible.size.width, low.x, high.x,
            m_indicatorInsets.left, m_indicatorInsets.right, m_contentSize.width + m_contentInset.left + m_contentInset.right,
            CGRectGetMaxY(visible) - kIndicatorEdge - kIndicatorThickness - m_indicatorInsets.bottom },
    };
    for (const Axis& axis : axes) {
        if (!axis.indicator)
            continue;
        bool shown = m_indicatorsShown && axis.shows && axis.max > axis.min;
        axis.indicator->setHidden(!shown);
        if (!shown)
            continue;
        CGFloat trackStart = axis.start + kIndicatorEdge + axis.insetBefore;
        CGFloat track = axis.length - 2 * kIndicatorEdge - axis.insetBefore - axis.insetAfter;
        auto [along, length] = bar(axis.start, axis.min, axis.max, trackStart, track, axis.length, axis.content);
        bool vertical = axis.indicator == m_verticalIndicator.get();
        axis.indicator->setFrame(vertical ? CGRectMake(axis.across, along, kIndicatorThickness, length) : CGRectMake(along, axis.across, length, kIndicatorThickness));
    }
}
