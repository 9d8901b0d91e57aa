// HVAsyncLayer.h: a layer that renders its contents on a background queue.
//
// display() snapshots what to draw (drawParameters), draws it into a bitmap
// of the bounds at contentsScale on the shared concurrent display queue,
// through the transaction of the nearest container (see
// CALayer+HVAsyncTransactionContainer.h) or its own, and sets the image as
// contents when that transaction delivers. A display sentinel drops stale
// results: every setNeedsDisplay and every asynchronous display moves it on,
// so only the newest draw may set the contents.
//
// displayMode (a key-value attribute, "displayMode"):
//   Default (0)       asynchronous inside a container, else synchronous;
//   Asynchronous (1)  always, through the nearest container or its own
//                     transaction;
//   Synchronous (2)   always synchronous;
//   3 and above       asynchronous through its own transaction.
// With the application in the background every mode draws synchronously.
//
// The layer lives on the main thread; the drawing delegate draws on the
// display queue.
#pragma once

#include <HVFoundation/HVAsyncLayerDrawingDelegate.h>

#include <QuartzCore/CALayer.h>

#include <functional>

class HVDisplaySentinel;
class dispatch_queue_s;

using HVAsyncLayerDisplayMode = NSUInteger;
inline constexpr HVAsyncLayerDisplayMode HVAsyncLayerDisplayModeDefault = 0;
inline constexpr HVAsyncLayerDisplayMode HVAsyncLayerDisplayModeAsynchronous = 1;
inline constexpr HVAsyncLayerDisplayMode HVAsyncLayerDisplayModeSynchronous = 2;

// Draws on any thread; answers the image, or nil when stale or empty.
using HVAsyncLayerDisplayBlock = std::function<Ref<CGImage>()>;

class HVAsyncLayer : public CALayer {
    OBJC_CLASS(HVAsyncLayer, CALayer)
public:
    HVAsyncLayer();

    // The shared concurrent display queue, targeting the high-priority global
    // queue; labelled "<reverse-domain prefix>.HVAsyncLayer.display".
    static dispatch_queue_s* displayQueue();

    // The number 0 for "displayMode"; the superclass's answer otherwise.
    Ref<NSObject> defaultValueForKey(NSString* key) const override;
    HVAsyncLayerDisplayMode displayMode() const;
    void setDisplayMode(HVAsyncLayerDisplayMode mode);

    HVDisplaySentinel* displaySentinel() const { return m_displaySentinel.get(); }

    // Main thread: cancels draws in flight, then marks the layer.
    void setNeedsDisplay() override;
    // Main thread: makes every draw in flight stale.
    void cancelAsyncDisplay();
    // Main thread: see the header comment.
    void display() override;
    // The synchronous path: the drawing delegate's drawInContext with the
    // drawParameters.
    void drawInContext(CGContextRef context) override;

    // MARK: For subclasses

    // An immutable snapshot of what to draw; nil here.
    virtual Ref<NSObject> drawParameters() const { return nullptr; }
    // A ready image (from a cache, say) shown at once instead of drawing;
    // nil here.
    virtual Ref<CGImage> willDisplayAsynchronouslyWithDrawParameters(NSObject* parameters) { return nullptr; }
    // Main thread, just before a finished image becomes the contents.
    virtual void didDisplayAsynchronously(CGImageRef image, NSObject* parameters) { }
    // The class side that draws; a drawing delegate that draws nothing here.
    virtual Ref<HVAsyncLayerDrawingDelegate> drawingDelegate() const;
    // The block that draws on the display queue. It holds what it is given
    // and nothing of the layer: it answers nil when the sentinel (when given)
    // has moved past the expected value or the bounds are empty; otherwise an
    // image of the bounds at the scale, filled with the colour (when given)
    // and drawn by the drawing delegate.
    virtual HVAsyncLayerDisplayBlock asyncDisplayBlockWithBounds(CGRect bounds, CGFloat contentsScale, bool opaque, CGColorRef backgroundColor,
        HVDisplaySentinel* displaySentinel, int32_t expectedDisplaySentinelValue, HVAsyncLayerDrawingDelegate* drawingDelegate, NSObject* drawParameters) const;

private:
    Ref<HVDisplaySentinel> m_displaySentinel;
};
