// HVAsyncLayerDrawingDelegate.cpp: the default class side draws nothing.
#include <HVFoundation/HVAsyncLayerDrawingDelegate.h>

#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVAsyncLayerDrawingDelegate)

void HVAsyncLayerDrawingDelegate::drawAsyncLayerInContext(CGContextRef context, NSObject* parameters) const
{
    drawInContext(context, parameters);
}

void HVAsyncLayerDrawingDelegate::drawInContext(CGContextRef, NSObject*) const
{
}
