#include <HVFoundation/CALayer+HVCAResponder.h>

#include <UIKit/UIResponder.h>

NSObject* nextResponder(CALayer* layer)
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

// Calls the layer's hook when its class implements it.
static void sendToHook(CALayer* layer, SEL hook, void (HVCAResponder::*method)(NSSet*, UIEvent*), NSSet* touches, UIEvent* event)
{
    if (!layer || !layer->respondsToSelector(hook))
        return;
    if (auto* responder = dynamic_cast<HVCAResponder*>(layer))
        (responder->*method)(touches, event);
}

void touchesBegan(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, SELECTOR(touchesBegan:withEvent:), &HVCAResponder::touchesBegan, touches, event);
}

void touchesMoved(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, SELECTOR(touchesMoved:withEvent:), &HVCAResponder::touchesMoved, touches, event);
}

void touchesEnded(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, SELECTOR(touchesEnded:withEvent:), &HVCAResponder::touchesEnded, touches, event);
}

void touchesCancelled(CALayer* layer, NSSet* touches, UIEvent* event)
{
    sendToHook(layer, SELECTOR(touchesCancelled:withEvent:), &HVCAResponder::touchesCancelled, touches, event);
}
