// HVAsyncLayer.cpp: drawing on the display queue, committed through
// container transactions.
#include <HVFoundation/HVAsyncLayer.h>

#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>
#include <HVFoundation/HVAsyncTransaction.h>
#include <HVFoundation/HVDisplaySentinel.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIGraphics.h>
#include <dispatch/queue.h>

#include <cstring>
#include <string>

// Carries a drawn image through the transaction, whose values are objects.
class _HVAsyncLayerImage : public NSObject {
    OBJC_CLASS(_HVAsyncLayerImage, NSObject)
public:
    explicit _HVAsyncLayerImage(Ref<CGImage> image)
        : m_image(std::move(image))
    {
    }
    CGImageRef image() const { return m_image.get(); }

private:
    Ref<CGImage> m_image;
};

OBJC_REGISTER_CLASS(_HVAsyncLayerImage)
OBJC_REGISTER_CLASS(HVAsyncLayer)

static NSString* displayModeKey()
{
    return NSSTR("displayMode");
}

HVAsyncLayer::HVAsyncLayer()
    : m_displaySentinel(make<HVDisplaySentinel>())
{
}

dispatch_queue_s* HVAsyncLayer::displayQueue()
{
    static dispatch_queue_s* const queue = [] {
        std::string label = (HVReverseDomainPrefix ? HVReverseDomainPrefix->utf8() : std::string()) + ".HVAsyncLayer.display";
        dispatch_queue_t made = dispatch_queue_create(label.c_str(), DISPATCH_QUEUE_CONCURRENT);
        dispatch_set_target_queue(made.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0).get());
        return made.leakRef();
    }();
    return queue;
}

Ref<NSObject> HVAsyncLayer::defaultValueForKey(NSString* key) const
{
    if (key && !std::strcmp(key->UTF8String(), "displayMode"))
        return NSNumber::numberWithUnsignedInt(0);
    return CALayer::defaultValueForKey(key);
}

HVAsyncLayerDisplayMode HVAsyncLayer::displayMode() const
{
    Ref<NSObject> value = valueForUndefinedKey(displayModeKey());
    auto* number = dyn_cast<NSNumber>(value.get());
    return number ? number->unsignedIntValue() : HVAsyncLayerDisplayModeDefault;
}

void HVAsyncLayer::setDisplayMode(HVAsyncLayerDisplayMode mode)
{
    setValueForUndefinedKey(NSNumber::numberWithUnsignedInt(mode).get(), displayModeKey());
}

void HVAsyncLayer::setNeedsDisplay()
{
    HVAssertMainThread();
    cancelAsyncDisplay();
    CALayer::setNeedsDisplay();
}

void HVAsyncLayer::cancelAsyncDisplay()
{
    HVAssertMainThread();
    m_displaySentinel->increment();
}

Ref<HVAsyncLayerDrawingDelegate> HVAsyncLayer::drawingDelegate() const
{
    static HVAsyncLayerDrawingDelegate* const delegate = make<HVAsyncLayerDrawingDelegate>().leakRef();
    return delegate;
}

void HVAsyncLayer::drawInContext(CGContextRef context)
{
    Ref<NSObject> parameters = drawParameters();
    drawingDelegate()->drawInContext(context, parameters.get());
}

void HVAsyncLayer::display()
{
    HVAssertMainThread();
    Ref<HVAsyncLayer> protectedThis(this);

    bool drawsSynchronously = false;
    CALayer* container = nullptr;
    HVAsyncLayerDisplayMode mode = displayMode();
    if (mode == HVAsyncLayerDisplayModeDefault) {
        container = hv::hv_parentTransactionContainer(this);
        drawsSynchronously = !container;
    } else if (mode == HVAsyncLayerDisplayModeAsynchronous)
        container = hv::hv_parentTransactionContainer(this);
    else if (mode == HVAsyncLayerDisplayModeSynchronous)
        drawsSynchronously = true;

    if (drawsSynchronously || UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground) {
        CALayer::display();
        return;
    }

    setContents(nullptr);
    if (CGRectIsEmpty(bounds()))
        return;

    Ref<NSObject> parameters = drawParameters();
    if (Ref<CGImage> image = willDisplayAsynchronouslyWithDrawParameters(parameters.get())) {
        setContents(image.get());
        return;
    }

    int32_t sentinelValue = m_displaySentinel->increment();
    Ref<HVAsyncTransaction> transaction = hv::hv_asyncTransaction(container ? container : this);
    HVAssert(transaction, "Expected async layer transaction to be non-nil");
    if (!transaction)
        return;

    Ref<HVAsyncLayerDrawingDelegate> delegate = drawingDelegate();
    HVAsyncLayerDisplayBlock displayBlock = asyncDisplayBlockWithBounds(bounds(), contentsScale(), isOpaque(), backgroundColor(),
        m_displaySentinel.get(), sentinelValue, delegate.get(), parameters.get());
    transaction->addOperationWithBlock(
        [displayBlock = std::move(displayBlock)]() -> Ref<NSObject> {
            Ref<CGImage> image = displayBlock();
            return image ? make<_HVAsyncLayerImage>(std::move(image)) : nullptr;
        },
        displayQueue(),
        [protectedThis, parameters, sentinelValue](NSObject* value, bool canceled) {
            HVCAssertMainThread();
            if (canceled || protectedThis->m_displaySentinel->value() != sentinelValue)
                return;
            auto* box = dyn_cast<_HVAsyncLayerImage>(value);
            CGImageRef image = box ? box->image() : nullptr;
            protectedThis->didDisplayAsynchronously(image, parameters.get());
            protectedThis->setContents(image);
        });
}

HVAsyncLayerDisplayBlock HVAsyncLayer::asyncDisplayBlockWithBounds(CGRect bounds, CGFloat contentsScale, bool opaque, CGColorRef backgroundColor,
    HVDisplaySentinel* displaySentinel, int32_t expectedDisplaySentinelValue, HVAsyncLayerDrawingDelegate* drawingDelegate, NSObject* drawParameters) const
{
    return [bounds, contentsScale, opaque, backgroundColor = Ref<CGColor>(backgroundColor), displaySentinel = Ref<HVDisplaySentinel>(displaySentinel),
               expectedDisplaySentinelValue, drawingDelegate = Ref<HVAsyncLayerDrawingDelegate>(drawingDelegate),
               drawParameters = Ref<NSObject>(drawParameters)]() -> Ref<CGImage> {
        if (displaySentinel && displaySentinel->value() != expectedDisplaySentinelValue)
            return nullptr;
        if (CGRectIsEmpty(bounds))
            return nullptr;
        UIGraphicsBeginImageContextWithOptions(bounds.size, opaque, contentsScale);
        CGContextRef context = UIGraphicsGetCurrentContext();
        // Layer space, as in the synchronous path: the bounds origin at the
        // image's top-left.
        CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
        if (backgroundColor) {
            CGContextSetFillColorWithColor(context, backgroundColor.get());
            CGContextFillRect(context, bounds);
        }
        if (drawingDelegate)
            drawingDelegate->drawAsyncLayerInContext(context, drawParameters.get());
        Ref<CGImage> image = CGBitmapContextCreateImage(context);
        UIGraphicsEndImageContext();
        return image;
    };
}
