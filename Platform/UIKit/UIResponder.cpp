#include <UIKit/UIResponder.h>

#include <UIKit/UIApplication.h>

OBJC_REGISTER_CLASS(UIResponder)

UIResponder::~UIResponder() = default;

bool UIResponder::canPerformAction(SEL action, NSObject*) const
{
    return action && respondsToSelector(action);
}

// Touches this responder does not handle go to the next one.
static void passOn(const UIResponder* responder, void (UIResponder::*method)(NSSet*, UIEvent*), NSSet* touches, UIEvent* event)
{
    if (Ref<UIResponder> next = responder->nextResponder())
        (next.get()->*method)(touches, event);
}

void UIResponder::touchesBegan(NSSet* touches, UIEvent* event)
{
    passOn(this, &UIResponder::touchesBegan, touches, event);
}

void UIResponder::touchesMoved(NSSet* touches, UIEvent* event)
{
    passOn(this, &UIResponder::touchesMoved, touches, event);
}

void UIResponder::touchesEnded(NSSet* touches, UIEvent* event)
{
    passOn(this, &UIResponder::touchesEnded, touches, event);
}

void UIResponder::touchesCancelled(NSSet* touches, UIEvent* event)
{
    passOn(this, &UIResponder::touchesCancelled, touches, event);
}

static void passMotionOn(const UIResponder* responder, void (UIResponder::*method)(UIEventSubtype, UIEvent*), UIEventSubtype motion, UIEvent* event)
{
    if (Ref<UIResponder> next = responder->nextResponder())
        (next.get()->*method)(motion, event);
}

void UIResponder::motionBegan(UIEventSubtype motion, UIEvent* event)
{
    passMotionOn(this, &UIResponder::motionBegan, motion, event);
}

void UIResponder::motionEnded(UIEventSubtype motion, UIEvent* event)
{
    passMotionOn(this, &UIResponder::motionEnded, motion, event);
}

void UIResponder::motionCancelled(UIEventSubtype motion, UIEvent* event)
{
    passMotionOn(this, &UIResponder::motionCancelled, motion, event);
}

bool UIResponder::isFirstResponder() const
{
    return UIApplication::sharedApplication()->firstResponder().get() == this;
}

bool UIResponder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    Ref<UIResponder> protectedThis(this);
    if (Ref<UIResponder> current = UIApplication::sharedApplication()->firstResponder()) {
        if (!current->resignFirstResponder())
            return false;
    }
    UIApplication::sharedApplication()->setFirstResponder(this);
    return true;
}

bool UIResponder::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    UIApplication::sharedApplication()->setFirstResponder(nullptr);
    return true;
}
