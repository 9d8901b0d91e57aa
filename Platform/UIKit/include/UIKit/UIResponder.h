// UIResponder.h: objects that handle events, linked into the responder
// chain by nextResponder.
//
// The chain: a view goes to the controller whose view it is, else to its
// superview; a window (a view without a superview) goes to the
// application; a controller goes to its view's superview; the application
// ends the chain. Touches and motions a responder does not handle go to the
// next responder.
//
// One responder at a time is the first responder (the application keeps
// it, weakly): motion events go to it (to the key window when there is
// none). Main thread only.
#pragma once

#include <UIKit/UIEvent.h>

#include <ObjC/NSObject.h>

class NSSet;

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
    // Each passes the motion on to the next responder.
    virtual void motionBegan(UIEventSubtype motion, UIEvent* event);
    virtual void motionEnded(UIEventSubtype motion, UIEvent* event);
    virtual void motionCancelled(UIEventSubtype motion, UIEvent* event);

    // NO by default.
    virtual bool canBecomeFirstResponder() const { return false; }
    // YES by default.
    virtual bool canResignFirstResponder() const { return true; }
    // Takes the first responder's place when it may, after the current one
    // resigned; NO when either refuses.
    virtual bool becomeFirstResponder();
    // Gives the place up (when this is the first responder) unless it may
    // not; YES when it is not the first responder afterwards.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
};
