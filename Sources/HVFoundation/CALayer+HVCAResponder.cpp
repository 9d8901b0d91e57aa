#include <HVFoundation/CALayer+HVCAResponder.h>

#include <UIKit/UIResponder.h>

namespace hv {

Ref<NSObject> nextResponder(CALayer* layer)
{
    if (!layer)
        return nullptr;
    if (auto* responder = dyn_cast<UIResponder>(layer->delegateObject()))
        return responder;
    return layer->superlayer();
}

bool canPerformAction(CALayer* layer, SEL action, NSObject*)
{
    return layer && layer->respondsToSelector(action);
}

// Calls the layer's hook when its class adopts the protocol.
static void sendToHook(CALayer* layer, void (HVCAResponder::*method)(NSSet*, UIEvent*), NSSet* touches, UIEvent* event)
{
    if (auto* responder = dyn_cast<HVCAResponder>(layer))
        (responder->*method)(touches, event);
}

void touchesBegan(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, &HVCAResponder::touchesBegan, touches, event);
}

void touchesMoved(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, &HVCAResponder::touchesMoved, touches, event);
}

void touchesEnded(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, &HVCAResponder::touchesEnded, touches, event);
}

void touchesCancelled(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, &HVCAResponder::touchesCancelled, touches, event);
}

} // namespace hv
