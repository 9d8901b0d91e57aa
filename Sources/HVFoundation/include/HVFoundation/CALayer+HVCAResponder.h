// CALayer+HVCAResponder.h: the platform's CALayer category HVCAResponder:
// layers in the responder chain. Main thread only.
//
// Every layer gets the category's defaults through the free functions
// below. A layer class that handles touches, or has a user-interaction
// switch, adopts HVCAResponder as well and overrides those methods; the
// touch functions then call them.
#pragma once

#include <QuartzCore/CALayer.h>

class NSSet;
class UIEvent;

class HVCAResponder {
    OBJC_PROTOCOL(HVCAResponder)
public:
    virtual ~HVCAResponder() = default;
    virtual void touchesBegan(NSSet* touches, UIEvent* event) { }
    virtual void touchesMoved(NSSet* touches, UIEvent* event) { }
    virtual void touchesEnded(NSSet* touches, UIEvent* event) { }
    virtual void touchesCancelled(NSSet* touches, UIEvent* event) { }
    virtual bool isUserInteractionEnabled() const { return false; }
    virtual void setUserInteractionEnabled(bool enabled) { }
};

namespace hv {

// The layer's delegate when that is a responder (a view), else the
// superlayer. Nil for nil.
Ref<NSObject> nextResponder(CALayer* layer);
// canPerformAction:withSender:: whether the layer responds to the action.
bool canPerformAction(CALayer* layer, SEL action, NSObject* sender);
// Nothing, unless the layer's class implements the hook (see above).
void touchesBegan(CALayer* layer, NSSet* touches, UIEvent* event);
void touchesMoved(CALayer* layer, NSSet* touches, UIEvent* event);
void touchesEnded(CALayer* layer, NSSet* touches, UIEvent* event);
void touchesCancelled(CALayer* layer, NSSet* touches, UIEvent* event);

} // namespace hv
