#include <UIKit/UIResponder.h>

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
