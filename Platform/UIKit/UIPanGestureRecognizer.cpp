#include <UIKit/UIPanGestureRecognizer.h>

#include "UIGestureConstants.h"

#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSSet.h>

#include <cmath>

OBJC_REGISTER_CLASS(UIPanGestureRecognizer)

CGPoint UIPanGestureRecognizer::centroid() const
{
    return locationInView(nullptr);
}

// A vector of window coordinates in a view's coordinates.
static CGPoint vectorInView(CGPoint vector, const UIView* view, const UIView* recognizerView)
{
    Ref<UIWindow> window = recognizerView ? Ref<UIWindow>(recognizerView->window()) : nullptr;
    if (!view || !window)
        return vector;
    CGPoint origin = view->convertPointFromView(CGPointZero, window.get());
    CGPoint tip = view->convertPointFromView(vector, window.get());
    return CGPointMake(tip.x - origin.x, tip.y - origin.y);
}

static CGPoint vectorInWindow(CGPoint vector, const UIView* view, const UIView* recognizerView)
{
    Ref<UIWindow> window = recognizerView ? Ref<UIWindow>(recognizerView->window()) : nullptr;
    if (!view || !window)
        return vector;
    CGPoint origin = view->convertPointToView(CGPointZero, window.get());
    CGPoint tip = view->convertPointToView(vector, window.get());
    return CGPointMake(tip.x - origin.x, tip.y - origin.y);
}

CGPoint UIPanGestureRecognizer::windowTranslation() const
{
    return CGPointMake(m_lastCentroid.x - m_origin.x, m_lastCentroid.y - m_origin.y);
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const
{
    return vectorInView(windowTranslation(), view, this->view().get());
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view)
{
    CGPoint inWindow = vectorInWindow(translation, view, this->view().get());
    m_origin = CGPointMake(m_lastCentroid.x - inWindow.x, m_lastCentroid.y - inWindow.y);
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const
{
    if (m_samples.size() < 2 || m_rested)
        return CGPointZero;
    const Sample& last = m_samples.back();
    const Sample* first = &m_samples.back();
    for (auto it = m_samples.rbegin(); it != m_samples.rend() && last.time - it->time <= kUIVelocityWindow + 1e-9; ++it)
        first = &*it;
    double elapsed = last.time - first->time;
    if (elapsed <= 0)
        return CGPointZero;
    CGPoint velocity = CGPointMake(CGFloat((last.centroid.x - first->centroid.x) / elapsed), CGFloat((last.centroid.y - first->centroid.y) / elapsed));
    return vectorInView(velocity, view, this->view().get());
}

// The centroid jumps when fingers come or go: the origin moves with it, so
// the translation does not.
void UIPanGestureRecognizer::followCentroid(NSTimeInterval timestamp)
{
    CGPoint now = centroid();
    NSUInteger count = numberOfTouches();
    if (count != m_lastCount && m_lastCount) {
        m_origin.x += now.x - m_lastCentroid.x;
        m_origin.y += now.y - m_lastCentroid.y;
        for (Sample& sample : m_samples) {
            sample.centroid.x += now.x - m_lastCentroid.x;
            sample.centroid.y += now.y - m_lastCentroid.y;
        }
    }
    m_lastCentroid = now;
    m_lastCount = count;
    m_samples.push_back({ timestamp, now });
    // Only the last velocity window matters.
    while (m_samples.size() > 2 && timestamp - m_samples[1].time > kUIVelocityWindow)
        m_samples.erase(m_samples.begin());
}

static NSTimeInterval latestTimestamp(NSSet* touches)
{
    NSTimeInterval latest = 0;
    for (NSObject* object : *touches)
        latest = std::max(latest, cast<UITouch>(object)->timestamp());
    return latest;
}

bool UIPanGestureRecognizer::shouldBeginWithTranslation(CGPoint translation) const
{
    return std::hypot(translation.x, translation.y) > kUIPanHysteresis;
}

void UIPanGestureRecognizer::touchesBegan(NSSet* touches, UIEvent*)
{
    if (m_samples.empty()) {
        m_origin = centroid();
        m_lastCentroid = m_origin;
        m_lastCount = numberOfTouches();
        m_samples.push_back({ latestTimestamp(touches), m_origin });
        return;
    }
    followCentroid(latestTimestamp(touches));
}

void UIPanGestureRecognizer::touchesMoved(NSSet* touches, UIEvent*)
{
    m_rested = false;
    followCentroid(latestTimestamp(touches));
    NSUInteger count = numberOfTouches();
    if (state() == UIGestureRecognizerStatePossible) {
        if (count >= m_minimumTouches && count <= m_maximumTouches && shouldBeginWithTranslation(windowTranslation()))
            setState(UIGestureRecognizerStateBegan);
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded(NSSet* touches, UIEvent*)
{
    NSTimeInterval now = latestTimestamp(touches);
    // Fingers that rested before lifting have no speed left.
    if (!m_samples.empty() && now - m_samples.back().time > kUIVelocityWindow)
        m_rested = true;
    NSUInteger count = numberOfTouches();
    if (count) {
        followCentroid(now);
        if (state() != UIGestureRecognizerStatePossible && count < m_minimumTouches)
            setState(UIGestureRecognizerStateEnded);
        return;
    }
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed : UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::touchesCancelled(NSSet*, UIEvent*)
{
    cancelGesture(this);
}

void UIPanGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_samples.clear();
    m_lastCount = 0;
    m_rested = false;
}
