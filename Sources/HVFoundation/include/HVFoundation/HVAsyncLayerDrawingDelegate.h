// HVAsyncLayerDrawingDelegate.h: the class side of an asynchronous layer
// class, its drawing from the parameters alone.
//
// On the platform these are class methods of the layer class, so that the
// display block can draw without touching the layer. C++ has no virtual
// static functions: a drawing layer class pairs with a subclass of this one
// and answers it from HVAsyncLayer::drawingDelegate(). Any thread; keep no
// mutable state.
#pragma once

#include <CoreGraphics/CGContext.h>
#include <ObjC/NSObject.h>

class HVAsyncLayerDrawingDelegate : public NSObject {
    OBJC_CLASS(HVAsyncLayerDrawingDelegate, NSObject)
public:
    HVAsyncLayerDrawingDelegate() = default;

    // The display block's drawing entry; calls drawInContext.
    virtual void drawAsyncLayerInContext(CGContextRef context, NSObject* parameters) const;
    // Draws the parameters into the layer context (y-down, in points, the
    // layer's bounds); nothing here.
    virtual void drawInContext(CGContextRef context, NSObject* parameters) const;
};
