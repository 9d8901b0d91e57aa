// UIResponder.h: objects that handle events, linked into the responder
// chain by nextResponder.
//
// The chain: a view goes to the controller whose view it is, else to its
// superview; a window (a view without a superview) goes to the
// application; a controller goes to its view's superview; the application
// ends the chain. Touches a responder does not handle go to the next
// responder. Main thread only.
#pragma once

#include <ObjC/NSObject.h>

class NSSet;
class UIEvent;

class UIResponder : public NSObject {
    OBJC_CLASS(UIResponder, NSObject)
public:
    UIResponder() = default;
    ~UIResponder() override;

    // Nil at the end of the chain.
    virtual Ref<UIResponder> nextResponder() const { return nullptr; }
    // canPerformAction:withSender:: whether this responder has a method for
    // the action (respondsToSelector).
    virtual bool canPerformAction(SEL action, NSObject* sender) const;

    // Each passes the touches on to the next responder.
    virtual void touchesBegan(NSSet* touches, UIEvent* event);
    virtual void touchesMoved(NSSet* touches, UIEvent* event);
    virtual void touchesEnded(NSSet* touches, UIEvent* event);
    virtual void touchesCancelled(NSSet* touches, UIEvent* event);
};
