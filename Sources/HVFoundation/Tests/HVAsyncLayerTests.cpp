// HVAsyncLayerTests.cpp: asynchronous layers draw on the display queue and
// show their images when the main run loop's pass commits their container;
// stale draws are dropped; the background state and the display modes pick
// the synchronous path; a tree of them renders to a PNG file.
#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>
#include <HVFoundation/HVAsyncLayer.h>
#include <HVFoundation/HVAsyncTransaction.h>
#include <HVFoundation/HVDisplaySentinel.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVKeychainServices.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSData.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSString.h>
#include <ImageIO/CGImageSource.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>
#include <Testing/RunLoopPump.h>
#include <UIKit/UIApplication.h>
#include <dispatch/queue.h>
#include <dispatch/semaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Testing::pumpMainRunLoopUntil;

// What the drawing of the test layers saw, and a gate that holds it.
struct DrawingProbe {
    std::atomic<int> draws { 0 };
    std::atomic<int> drawsOnMain { 0 };
    std::atomic<bool> gated { false };
    Ref<dispatch_semaphore_s> entered = dispatch_semaphore_create(0);
    Ref<dispatch_semaphore_s> gate = dispatch_semaphore_create(0);

    void reset()
    {
        draws = 0;
        drawsOnMain = 0;
        gated = false;
        entered = dispatch_semaphore_create(0);
        gate = dispatch_semaphore_create(0);
    }
};

DrawingProbe& probe()
{
    static DrawingProbe* const shared = new DrawingProbe;
    return *shared;
}

CGColorRef colorNamed(NSString* name)
{
    static CGColorRef red = [] {
        const CGFloat components[] = { 1, 0, 0, 1 };
        return CGColorCreate(CGColorSpaceCreateDeviceRGB().get(), components).leakRef();
    }();
    static CGColorRef blue = [] {
        const CGFloat components[] = { 0, 0, 1, 1 };
        return CGColorCreate(CGColorSpaceCreateDeviceRGB().get(), components).leakRef();
    }();
    return name && !std::strcmp(name->UTF8String(), "blue") ? blue : red;
}

// Fills a 4 x 4 point square at the bounds origin with the colour named by
// the parameters.
class SquareDrawing : public HVAsyncLayerDrawingDelegate {
    OBJC_CLASS(SquareDrawing, HVAsyncLayerDrawingDelegate)
public:
    SquareDrawing() = default;
    void drawInContext(CGContextRef context, NSObject* parameters) const override
    {
        DrawingProbe& p = probe();
        if (p.gated) {
            dispatch_semaphore_signal(p.entered.get());
            dispatch_semaphore_wait(p.gate.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC));
        }
        ++p.draws;
        p.drawsOnMain += NSThread::isMainThread();
        CGContextSetFillColorWithColor(context, colorNamed(dyn_cast<NSString>(parameters)));
        CGRect bounds = CGContextGetClipBoundingBox(context);
        CGContextFillRect(context, CGRectMake(bounds.origin.x, bounds.origin.y, 4, 4));
    }
};

class SquareLayer : public HVAsyncLayer {
    OBJC_CLASS(SquareLayer, HVAsyncLayer)
public:
    SquareLayer() = default;

    Ref<NSString> colorName = NSSTR("red");
    Ref<CGImage> readyImage;
    std::vector<std::string> displayed;

    Ref<NSObject> drawParameters() const override { return colorName; }
    Ref<CGImage> willDisplayAsynchronouslyWithDrawParameters(NSObject*) override { return readyImage; }
    void didDisplayAsynchronously(CGImageRef image, NSObject* parameters) override
    {
        displayed.push_back(describe(parameters) + (contents() ? " over old contents" : ""));
    }
    Ref<HVAsyncLayerDrawingDelegate> drawingDelegate() const override
    {
        static SquareDrawing* const drawing = make<SquareDrawing>().leakRef();
        return drawing;
    }

    static std::string describe(NSObject* value) { return value ? value->description()->utf8() : "nil"; }
};

}

OBJC_REGISTER_CLASS(SquareDrawing)
OBJC_REGISTER_CLASS(SquareLayer)

namespace {

// The 0xAARRGGBB word of a pixel (premultiplied, top row first).
uint32_t pixelAt(CGImageRef image, size_t x, size_t y)
{
    const auto* bytes = static_cast<const uint8_t*>(CGDataProviderGetBytePointer(CGImageGetDataProvider(image)));
    uint32_t word;
    std::memcpy(&word, bytes + y * CGImageGetBytesPerRow(image) + x * 4, sizeof word);
    return CGImageGetAlphaInfo(image) == kCGImageAlphaNoneSkipFirst ? (word | 0xFF000000u) : word;
}

// Waits on the main thread without turning the run loop, so that no pass
// ends meanwhile.
bool waitWithoutRunLoop(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kClear = 0;

class HVAsyncLayerTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        probe().reset();
        m_container = CALayer::layer();
        m_container->setBounds(CGRectMake(0, 0, 40, 40));
        m_layer = make<SquareLayer>();
        m_layer->setFrame(CGRectMake(0, 0, 10, 10));
        m_container->addSublayer(m_layer.get());
        CATransaction::flush();
    }
    void TearDown() override
    {
        probe().gated = false;
        dispatch_semaphore_signal(probe().gate.get());
        // Let deliveries in flight finish inside this test.
        pumpMainRunLoopUntil([&] { return !hv::hv_asyncTransactionContainerState(m_container.get()) && !hv::hv_asyncTransactionContainerState(m_layer.get()); });
        UIApplication::sharedApplication()->resetForTesting();
        EXPECT_TRUE(takeAssertionReasons().empty());
        SoftAssertCapture::TearDown();
    }

    Ref<CALayer> m_container;
    Ref<SquareLayer> m_layer;
};

TEST_F(HVAsyncLayerTest, DrawnImageArrivesWhenTheRunLoopPassCommitsTheContainer)
{
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    m_layer->setContentsScale(2);
    m_layer->setNeedsDisplay();
    // The layer transaction's commit starts the draw; the image waits for the
    // container's transaction, which only the end of the pass commits.
    CATransaction::flush();
    EXPECT_EQ(m_layer->contents(), nullptr);
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_container.get()), HVAsyncTransactionContainerStatePending);
    Ref<HVAsyncTransaction> transaction = hv::hv_currentAsyncLayerTransaction(m_container.get());
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(waitWithoutRunLoop([] { return probe().draws == 1; }));
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateOpen);
    EXPECT_EQ(m_layer->contents(), nullptr);

    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() != nullptr; }));
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateCommitted);
    EXPECT_EQ(probe().drawsOnMain, 0);
    EXPECT_EQ(m_layer->displayed, std::vector<std::string> { "red" });
    CGImageRef image = m_layer->contents();
    ASSERT_EQ(CGImageGetWidth(image), 20u);
    ASSERT_EQ(CGImageGetHeight(image), 20u);
    EXPECT_EQ(pixelAt(image, 0, 0), kRed);
    EXPECT_EQ(pixelAt(image, 7, 7), kRed);
    EXPECT_EQ(pixelAt(image, 8, 8), kClear);
}

TEST_F(HVAsyncLayerTest, StaleDrawIsDropped)
{
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    probe().gated = true;
    m_layer->setNeedsDisplay();
    CATransaction::flush();
    // The red draw is running; a new request makes it stale.
    ASSERT_EQ(dispatch_semaphore_wait(probe().entered.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    probe().gated = false;
    m_layer->colorName = NSSTR("blue");
    m_layer->setNeedsDisplay();
    CATransaction::flush();
    dispatch_semaphore_signal(probe().gate.get());

    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() != nullptr && probe().draws == 2; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(m_layer->displayed, std::vector<std::string> { "blue" });
    EXPECT_EQ(pixelAt(m_layer->contents(), 0, 0), kBlue);

    // Canceling alone drops the draw in flight and leaves the contents empty.
    probe().reset();
    probe().gated = true;
    m_layer->setNeedsDisplay();
    CATransaction::flush();
    ASSERT_EQ(dispatch_semaphore_wait(probe().entered.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    m_layer->cancelAsyncDisplay();
    dispatch_semaphore_signal(probe().gate.get());
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return !hv::hv_asyncTransactionContainerState(m_container.get()); }));
    EXPECT_EQ(m_layer->contents(), nullptr);
    EXPECT_EQ(m_layer->displayed.size(), 1u);
}

TEST_F(HVAsyncLayerTest, BackgroundStateDrawsSynchronously)
{
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    for (HVAsyncLayerDisplayMode mode : { HVAsyncLayerDisplayModeDefault, HVAsyncLayerDisplayModeAsynchronous, HVAsyncLayerDisplayModeSynchronous, HVAsyncLayerDisplayMode(3) }) {
        SCOPED_TRACE(mode);
        UIApplication::sharedApplication()->simulateEnterBackground();
        probe().reset();
        m_layer->setContents(nullptr);
        m_layer->setDisplayMode(mode);
        m_layer->setNeedsDisplay();
        CATransaction::flush();
        ASSERT_NE(m_layer->contents(), nullptr);
        EXPECT_EQ(probe().drawsOnMain, 1);
        EXPECT_EQ(pixelAt(m_layer->contents(), 0, 0), kRed);
        EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_container.get()), HVAsyncTransactionContainerStateNone);
        EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_layer.get()), HVAsyncTransactionContainerStateNone);
        UIApplication::sharedApplication()->resetForTesting();
    }
}

TEST_F(HVAsyncLayerTest, DisplayModeChoosesThePathAndTheTransaction)
{
    enum class Path { Synchronous,
        Container,
        Own };
    struct Case {
        HVAsyncLayerDisplayMode mode;
        bool hasContainer;
        Path path;
    };
    const Case cases[] = {
        { HVAsyncLayerDisplayModeDefault, false, Path::Synchronous },
        { HVAsyncLayerDisplayModeDefault, true, Path::Container },
        { HVAsyncLayerDisplayModeAsynchronous, false, Path::Own },
        { HVAsyncLayerDisplayModeAsynchronous, true, Path::Container },
        { HVAsyncLayerDisplayModeSynchronous, true, Path::Synchronous },
        { 3, true, Path::Own },
        { 7, false, Path::Own },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << (test.hasContainer ? " in a container" : ""));
        probe().reset();
        hv::hv_setAsyncTransactionContainer(m_container.get(), test.hasContainer);
        m_layer->setContents(nullptr);
        m_layer->setDisplayMode(test.mode);
        m_layer->setNeedsDisplay();
        CATransaction::flush();
        EXPECT_EQ(m_layer->contents() != nullptr, test.path == Path::Synchronous);
        EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_container.get()) == HVAsyncTransactionContainerStatePending, test.path == Path::Container);
        EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_layer.get()) == HVAsyncTransactionContainerStatePending, test.path == Path::Own);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() != nullptr; }));
        EXPECT_EQ(pixelAt(m_layer->contents(), 0, 0), kRed);
        EXPECT_EQ(probe().drawsOnMain, test.path == Path::Synchronous ? 1 : 0);
    }
    EXPECT_EQ(make<HVAsyncLayer>()->displayMode(), HVAsyncLayerDisplayModeDefault);
}

TEST_F(HVAsyncLayerTest, EmptyBoundsClearTheContentsWithoutDrawing)
{
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    m_layer->setNeedsDisplay();
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() != nullptr; }));
    probe().reset();
    m_layer->setBounds(CGRectMake(0, 0, 0, 10));
    m_layer->setNeedsDisplay();
    CATransaction::flush();
    EXPECT_EQ(m_layer->contents(), nullptr);
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_container.get()), HVAsyncTransactionContainerStateNone);
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(probe().draws, 0);
}

TEST_F(HVAsyncLayerTest, ReadyImageIsShownAtOnceWithoutMovingTheSentinel)
{
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, 3, 3, 8, 12, CGColorSpaceCreateDeviceRGB().get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    m_layer->readyImage = CGBitmapContextCreateImage(context.get());
    m_layer->setNeedsDisplay();
    int32_t before = m_layer->displaySentinel()->value();
    CATransaction::flush();
    EXPECT_EQ(m_layer->contents(), m_layer->readyImage.get());
    EXPECT_EQ(m_layer->displaySentinel()->value(), before);
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(m_container.get()), HVAsyncTransactionContainerStateNone);
    EXPECT_TRUE(m_layer->displayed.empty());
}

TEST_F(HVAsyncLayerTest, BothPathsDrawInLayerSpace)
{
    // A bounds origin other than zero: both paths put it at the image's
    // top-left, so the square fills the same pixels.
    m_layer->setBounds(CGRectMake(5, 5, 10, 10));
    m_layer->setBackgroundColor(colorNamed(NSSTR("blue")));
    std::vector<Ref<CGImage>> images;
    for (HVAsyncLayerDisplayMode mode : { HVAsyncLayerDisplayModeSynchronous, HVAsyncLayerDisplayModeAsynchronous }) {
        SCOPED_TRACE(mode);
        m_layer->setDisplayMode(mode);
        m_layer->setNeedsDisplay();
        CATransaction::flush();
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() != nullptr; }));
        images.emplace_back(m_layer->contents());
    }
    EXPECT_EQ(pixelAt(images[0].get(), 0, 0), kRed);
    EXPECT_EQ(pixelAt(images[1].get(), 0, 0), kRed);
    EXPECT_EQ(pixelAt(images[0].get(), 5, 5), kClear) << "the synchronous path leaves the background to the renderer";
    EXPECT_EQ(pixelAt(images[1].get(), 5, 5), kBlue) << "the display block fills the background colour";
}

TEST_F(HVAsyncLayerTest, DisplayBlockAnswersNilWhenStale)
{
    auto sentinel = make<HVDisplaySentinel>();
    int32_t expected = sentinel->increment();
    HVAsyncLayerDisplayBlock block = m_layer->asyncDisplayBlockWithBounds(CGRectMake(0, 0, 2, 3), 3, true, nullptr, sentinel.get(), expected,
        m_layer->drawingDelegate().get(), NSSTR("blue"));
    Ref<CGImage> image = block();
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image.get()), 6u);
    EXPECT_EQ(CGImageGetHeight(image.get()), 9u);
    EXPECT_EQ(CGImageGetAlphaInfo(image.get()), kCGImageAlphaNoneSkipFirst);
    EXPECT_EQ(pixelAt(image.get(), 5, 8), kBlue);
    sentinel->increment();
    EXPECT_FALSE(block());
    EXPECT_FALSE(m_layer->asyncDisplayBlockWithBounds(CGRectMake(0, 0, 0, 3), 1, false, nullptr, nullptr, 0, nullptr, nullptr)());
}

TEST_F(HVAsyncLayerTest, DisplayQueueIsOneConcurrentQueue)
{
    EXPECT_EQ(HVAsyncLayer::displayQueue(), SquareLayer::displayQueue());
    EXPECT_EQ(std::string(dispatch_queue_get_label(HVAsyncLayer::displayQueue())), HVReverseDomainPrefix->utf8() + ".HVAsyncLayer.display");
    // Two draws meet inside the queue at once.
    Ref<dispatch_semaphore_s> first = dispatch_semaphore_create(0);
    Ref<dispatch_semaphore_s> second = dispatch_semaphore_create(0);
    dispatch_async(HVAsyncLayer::displayQueue(), [first, second] {
        dispatch_semaphore_signal(first.get());
        dispatch_semaphore_wait(second.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC));
    });
    std::atomic<bool> met { false };
    dispatch_async(HVAsyncLayer::displayQueue(), [first, second, &met] {
        met = dispatch_semaphore_wait(first.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0;
        dispatch_semaphore_signal(second.get());
    });
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return met.load(); }));
}

TEST_F(HVAsyncLayerTest, TreeOfAsynchronousLayersRendersToAPNGFile)
{
    m_container->setBackgroundColor(colorNamed(NSSTR("blue")));
    hv::hv_setAsyncTransactionContainer(m_container.get(), true);
    auto second = make<SquareLayer>();
    second->colorName = NSSTR("red");
    second->setFrame(CGRectMake(20, 30, 10, 10));
    second->setContentsScale(2);
    m_container->addSublayer(second.get());
    m_layer->setNeedsDisplay();
    second->setNeedsDisplay();
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return m_layer->contents() && second->contents(); }));

    Ref<NSString> path = NSTemporaryDirectory()->stringByAppendingPathComponent(NSSTR("async-tree.png"));
    ASSERT_TRUE(CALayerRenderer::writePNGToFile(m_container.get(), 2, path.get()));
    std::ifstream file(path->UTF8String(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Ref<NSData> data = NSData::dataWithBytes(bytes.data(), bytes.size());
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), nullptr);
    ASSERT_TRUE(source);
    Ref<CGImage> decoded = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(CGImageGetWidth(decoded.get()), 80u);
    ASSERT_EQ(CGImageGetHeight(decoded.get()), 80u);
    struct Probe {
        size_t x, y;
        uint32_t pixel;
    };
    const Probe probes[] = {
        { 1, 1, kRed }, // first layer's square, at the top-left, scaled up
        { 6, 6, kRed },
        { 10, 10, kBlue }, // past its 4-point square: the container's background
        { 41, 61, kRed }, // second layer, drawn at scale 2
        { 47, 67, kRed },
        { 49, 69, kBlue },
        { 79, 79, kBlue },
    };
    for (const Probe& test : probes) {
        SCOPED_TRACE(testing::Message() << test.x << "," << test.y);
        EXPECT_EQ(pixelAt(decoded.get(), test.x, test.y), test.pixel);
    }
}

}
