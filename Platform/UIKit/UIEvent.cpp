#include <UIKit/UIEvent.h>

#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>

#include <Foundation/NSSet.h>

OBJC_REGISTER_CLASS(UIEvent)

UIEvent::UIEvent(UIEventType type, UIEventSubtype subtype, NSTimeInterval timestamp, std::vector<Ref<UITouch>> touches)
    : m_type(type)
    , m_subtype(subtype)
    , m_timestamp(timestamp)
    , m_touches(std::move(touches))
{
}

UIEvent::UIEvent(UIEventType type, UIEventSubtype subtype, NSTimeInterval timestamp)
    : UIEvent(type, subtype, timestamp, { })
{
}

UIEvent::~UIEvent() = default;

template<class Predicate>
static Ref<NSSet> touchesWhere(const std::vector<Ref<UITouch>>& touches, Predicate predicate)
{
    Ref<NSMutableSet> set = NSMutableSet::set();
    for (const auto& touch : touches) {
        if (predicate(touch.get()))
            set->addObject(touch.get());
    }
    return set;
}

Ref<NSSet> UIEvent::allTouches() const
{
    if (m_type != UIEventTypeTouches)
        return nullptr;
    return touchesWhere(m_touches, [](UITouch*) { return true; });
}

Ref<NSSet> UIEvent::touchesForView(const UIView* view) const
{
    return touchesWhere(m_touches, [view](UITouch* touch) { return touch->view() == view; });
}

Ref<NSSet> UIEvent::touchesForWindow(const UIWindow* window) const
{
    return touchesWhere(m_touches, [window](UITouch* touch) { return touch->window() == window; });
}

Ref<NSSet> UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const
{
    return touchesWhere(m_touches, [recognizer](UITouch* touch) {
        for (const auto& weak : touch->recognizers()) {
            if (weak.lock().get() == recognizer)
                return true;
        }
        return false;
    });
}
