#include <UIKit/UITouch.h>

#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSArray.h>

#include <algorithm>

OBJC_REGISTER_CLASS(UITouch)

UITouch::UITouch() = default;

UITouch::~UITouch() = default;

Ref<NSArray> UITouch::gestureRecognizers() const
{
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const auto& weak : m_recognizers) {
        if (Ref<UIGestureRecognizer> recognizer = weak.lock())
            list->addObject(recognizer.get());
    }
    if (!list->count())
        return nullptr;
    return list;
}

CGPoint UITouch::locationInView(const UIView* view) const
{
    if (!view || !m_window)
        return m_location;
    return view->convertPointFromView(m_location, m_window.get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const
{
    if (!view || !m_window)
        return m_previousLocation;
    return view->convertPointFromView(m_previousLocation, m_window.get());
}

void UITouch::beginInWindow(UIWindow* window, CGPoint point, NSTimeInterval timestamp, NSUInteger tapCount)
{
    m_window = window;
    m_location = m_previousLocation = point;
    m_timestamp = timestamp;
    m_tapCount = tapCount;
    m_phase = UITouchPhaseBegan;
}

void UITouch::moveTo(CGPoint point, NSTimeInterval timestamp)
{
    m_previousLocation = m_location;
    m_phase = CGPointEqualToPoint(point, m_location) ? UITouchPhaseStationary : UITouchPhaseMoved;
    m_location = point;
    m_timestamp = timestamp;
}

void UITouch::setPhase(UITouchPhase phase, NSTimeInterval timestamp)
{
    m_phase = phase;
    m_timestamp = timestamp;
}

void UITouch::setView(UIView* view)
{
    m_view = view;
}

void UITouch::addRecognizer(UIGestureRecognizer* recognizer)
{
    m_recognizers.emplace_back(recognizer);
}

void UITouch::removeRecognizer(UIGestureRecognizer* recognizer)
{
    std::erase_if(m_recognizers, [recognizer](const Weak<UIGestureRecognizer>& weak) {
        Ref<UIGestureRecognizer> strong = weak.lock();
        return !strong || strong.get() == recognizer;
    });
}
