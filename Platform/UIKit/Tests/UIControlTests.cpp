// UIControlTests.cpp: controls' tracking and target-action driven by real
// touches, buttons' per-state values and rectangles, labels' lines, and
// screens of them decoded from PNG.
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIKit.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>
#include <ImageIO/CGImageSource.h>
#include <UIKitTestSupport/InterfaceHost.h>
#include <UIKitTestSupport/TouchSynthesizer.h>
#include <Testing/Strings.h>

#include "../../QuartzCore/Tests/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One action per control event, each logging the event's name.
class EventLog : public NSObject {
    OBJC_CLASS(EventLog, NSObject)
public:
    void touchDown(NSObject*) { log.push_back("down"); }
    void touchDownRepeat(NSObject*) { log.push_back("repeat"); }
    void dragInside(NSObject*) { log.push_back("drag inside"); }
    void dragOutside(NSObject*) { log.push_back("drag outside"); }
    void dragEnter(NSObject*) { log.push_back("enter"); }
    void dragExit(NSObject*) { log.push_back("exit"); }
    void upInside(NSObject*) { log.push_back("up inside"); }
    void upOutside(NSObject*) { log.push_back("up outside"); }
    void cancel(NSObject*) { log.push_back("cancel"); }
    void valueChanged(NSObject* sender, NSObject* event)
    {
        log.push_back(std::string("value ") + (event ? "with event" : "without event"));
        lastSender = sender;
    }

    std::vector<std::string> log;
    NSObject* lastSender { nullptr };
};

// Answers an action of the responder chain.
class ChainController : public UIViewController {
    OBJC_CLASS(ChainController, UIViewController)
public:
    void save(NSObject* sender) { saves.push_back(sender); }
    std::vector<NSObject*> saves;
};

// Stops tracking after the first move and logs its hooks.
class HookedControl : public UIControl {
    OBJC_CLASS(HookedControl, UIControl)
public:
    using UIControl::UIControl;
    bool beginTrackingWithTouch(UITouch*, UIEvent*) override
    {
        hooks.push_back(std::string("begin highlighted=") + (isHighlighted() ? "1" : "0"));
        return true;
    }
    bool continueTrackingWithTouch(UITouch*, UIEvent*) override
    {
        hooks.push_back("continue");
        return false;
    }
    void endTrackingWithTouch(UITouch*, UIEvent*) override { hooks.push_back("end"); }
    void cancelTrackingWithEvent(UIEvent*) override { hooks.push_back("cancel"); }
    std::vector<std::string> hooks;
};

}

OBJC_REGISTER_CLASS(EventLog,
    .methods = {
        objc_method<&EventLog::touchDown, "touchDown:">(),
        objc_method<&EventLog::touchDownRepeat, "touchDownRepeat:">(),
        objc_method<&EventLog::dragInside, "dragInside:">(),
        objc_method<&EventLog::dragOutside, "dragOutside:">(),
        objc_method<&EventLog::dragEnter, "dragEnter:">(),
        objc_method<&EventLog::dragExit, "dragExit:">(),
        objc_method<&EventLog::upInside, "upInside:">(),
        objc_method<&EventLog::upOutside, "upOutside:">(),
        objc_method<&EventLog::cancel, "cancel:">(),
        objc_method<&EventLog::valueChanged, "valueChanged:forEvent:">(),
    })
OBJC_REGISTER_CLASS(ChainController, .methods = { objc_method<&ChainController::save, "save:">() })
OBJC_REGISTER_CLASS(HookedControl)

namespace {

using Log = std::vector<std::string>;

static Ref<UIImage> solidImage(CGSize size, UIColor* color, CGFloat scale = 2)
{
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color->CGColor());
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.controller()->view()->setBackgroundColor(UIColor::whiteColor());
        m_control = make<UIControl>(CGRectMake(60, 200, 200, 60));
        m_host.controller()->view()->addSubview(m_control.get());
        const std::pair<UIControlEvents, SEL> actions[] = {
            { UIControlEventTouchDown, SELECTOR(touchDown:) },
            { UIControlEventTouchDownRepeat, SELECTOR(touchDownRepeat:) },
            { UIControlEventTouchDragInside, SELECTOR(dragInside:) },
            { UIControlEventTouchDragOutside, SELECTOR(dragOutside:) },
            { UIControlEventTouchDragEnter, SELECTOR(dragEnter:) },
            { UIControlEventTouchDragExit, SELECTOR(dragExit:) },
            { UIControlEventTouchUpInside, SELECTOR(upInside:) },
            { UIControlEventTouchUpOutside, SELECTOR(upOutside:) },
            { UIControlEventTouchCancel, SELECTOR(cancel:) },
        };
        for (const auto& [events, action] : actions)
            m_control->addTarget(m_log.get(), action, events);
        m_host.settle();
    }

    // Decodes the screen from the PNG the host writes.
    PixelReader screen()
    {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("controls-" + std::to_string(getpid()) + ".png");
        Ref<NSString> file = NSString::stringWithUTF8String(path.string());
        m_host.settle();
        EXPECT_TRUE(m_host.writePNG(file.get()));
        Ref<NSData> data = NSData::dataWithContentsOfFile(file.get());
        std::filesystem::remove(path);
        Ref<CGImageSource> source = data ? CGImageSourceCreateWithData(data.get(), nullptr) : nullptr;
        Ref<CGImage> image = source ? CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr) : nullptr;
        EXPECT_TRUE(image);
        return PixelReader(image.get());
    }

    Testing::InterfaceHost m_host;
    Testing::TouchSynthesizer m_finger { m_host };
    Ref<EventLog> m_log = make<EventLog>();
    Ref<UIControl> m_control;
    const CGPoint m_middle = CGPointMake(160, 230);
};

static std::array<int, 4> rgba(int r, int g, int b, int a = 255)
{
    return { r, g, b, a };
}

}

TEST_F(ControlTest, TouchesBecomeControlEvents)
{
    struct Case {
        const char* name;
        std::vector<CGPoint> path; // lands at the first point, moves through the others, lifts
        bool cancels;
        Log expected;
    };
    const CGPoint inside = CGPointMake(200, 240);
    const CGPoint withinSlop = CGPointMake(300, 240); // 40 past the right edge
    const CGPoint beyondSlop = CGPointMake(160, 340); // 80 below the bottom
    const Case cases[] = {
        { "a tap", { m_middle }, false, { "down", "up inside" } },
        { "moving inside", { m_middle, inside }, false, { "down", "drag inside", "up inside" } },
        { "out, but within the slop", { m_middle, withinSlop }, false, { "down", "drag inside", "up inside" } },
        { "out past the slop", { m_middle, beyondSlop }, false, { "down", "drag outside", "exit", "up outside" } },
        { "out and back", { m_middle, beyondSlop, inside }, false,
            { "down", "drag outside", "exit", "drag inside", "enter", "up inside" } },
        { "cancelled", { m_middle, inside }, true, { "down", "drag inside", "cancel" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log->log.clear();
        Ref<UITouch> touch = m_finger.touchDown(c.path.front());
        EXPECT_TRUE(m_control->isHighlighted());
        EXPECT_TRUE(m_control->isTracking());
        for (size_t i = 1; i < c.path.size(); ++i) {
            m_finger.moveTouch(touch.get(), c.path[i]);
            EXPECT_EQ(m_control->isTouchInside(), m_control->isHighlighted()) << "highlighted while inside";
        }
        if (c.cancels)
            m_finger.cancelTouch(touch.get());
        else
            m_finger.liftTouch(touch.get());
        EXPECT_EQ(m_log->log, c.expected);
        EXPECT_FALSE(m_control->isHighlighted());
        EXPECT_FALSE(m_control->isTracking());
        m_host.advance(0.5); // no repeat count
    }

    SCOPED_TRACE("a second tap in quick succession repeats; a disabled control hears nothing");
    m_log->log.clear();
    m_finger.multipleTap(m_middle, 2);
    EXPECT_EQ(m_log->log, (Log { "down", "up inside", "down", "repeat", "up inside" }));
    m_host.advance(0.5);
    m_log->log.clear();
    m_control->setEnabled(false);
    m_finger.tap(m_middle);
    EXPECT_EQ(m_log->log, Log {});
    EXPECT_EQ(m_control->state(), UIControlStateDisabled);
}

TEST_F(ControlTest, TrackingHooksRunInOrderAndStopWhenRefused)
{
    Ref<HookedControl> control = make<HookedControl>(CGRectMake(60, 300, 200, 60));
    m_host.controller()->view()->addSubview(control.get());
    control->addTarget(m_log.get(), SELECTOR(dragInside:), UIControlEventTouchDragInside);
    control->addTarget(m_log.get(), SELECTOR(upInside:), UIControlEventTouchUpInside);
    Ref<UITouch> touch = m_finger.touchDown(CGPointMake(100, 330));
    m_finger.moveTouch(touch.get(), CGPointMake(110, 330));
    m_finger.moveTouch(touch.get(), CGPointMake(120, 330));
    m_finger.liftTouch(touch.get());
    // Refused tracking sends no more hooks, but the events still go out.
    EXPECT_EQ(control->hooks, (Log { "begin highlighted=1", "continue" }));
    EXPECT_EQ(m_log->log, (Log { "drag inside", "drag inside", "up inside" }));

    control->hooks.clear();
    touch = m_finger.touchDown(CGPointMake(100, 330));
    m_finger.cancelTouch(touch.get());
    EXPECT_EQ(control->hooks, (Log { "begin highlighted=1", "cancel" }));
}

TEST_F(ControlTest, TargetActionBookkeeping)
{
    Ref<UIControl> control = make<UIControl>();
    Ref<EventLog> other = make<EventLog>();
    control->addTarget(m_log.get(), SELECTOR(valueChanged:forEvent:), UIControlEventValueChanged);
    control->addTarget(m_log.get(), SELECTOR(valueChanged:forEvent:), UIControlEventTouchUpInside); // merges
    control->addTarget(other.get(), SELECTOR(touchDown:), UIControlEventTouchDown | UIControlEventTouchUpInside);
    control->addTarget(nullptr, SELECTOR(save:), UIControlEventEditingChanged);

    EXPECT_EQ(control->allControlEvents(), UIControlEventValueChanged | UIControlEventTouchUpInside | UIControlEventTouchDown | UIControlEventEditingChanged);
    Ref<NSSet> targets = control->allTargets();
    EXPECT_EQ(targets->count(), 3u);
    EXPECT_TRUE(targets->containsObject(NSNull::null()));
    Ref<NSArray> actions = control->actionsForTarget(m_log.get(), UIControlEventTouchUpInside);
    ASSERT_TRUE(actions);
    EXPECT_EQ(str(actions->objectAtIndex(0)), "valueChanged:forEvent:");
    EXPECT_FALSE(control->actionsForTarget(m_log.get(), UIControlEventTouchDown));

    control->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(m_log->log, (Log { "value without event" }));
    EXPECT_EQ(m_log->lastSender, control.get());

    // Removing: some events of one entry, then every action of every target.
    control->removeTarget(other.get(), SEL(), UIControlEventTouchDown);
    EXPECT_EQ(other->log, Log {});
    control->sendActionsForControlEvents(UIControlEventTouchDown | UIControlEventTouchUpInside);
    EXPECT_EQ(other->log, (Log { "down" })) << "the entry keeps touch-up-inside";
    control->removeTarget(nullptr, SEL(), UIControlEventAllEvents);
    EXPECT_EQ(control->allControlEvents(), 0u);
    EXPECT_EQ(control->allTargets()->count(), 0u);

    // Targets are not kept alive.
    Weak<EventLog> weakTarget;
    {
        Ref<EventLog> passing = make<EventLog>();
        weakTarget = passing.get();
        control->addTarget(passing.get(), SELECTOR(touchDown:), UIControlEventTouchDown);
    }
    EXPECT_FALSE(weakTarget.lock());
    control->sendActionsForControlEvents(UIControlEventTouchDown); // nothing to call, no crash
}

TEST(ControlChainTest, ANilTargetMeansTheResponderChain)
{
    Ref<ChainController> controller = make<ChainController>();
    Testing::InterfaceHost host(controller.get());
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(20, 100, 100, 44));
    controller->view()->addSubview(button.get());
    button->addTarget(nullptr, SELECTOR(save:), UIControlEventTouchUpInside);
    Testing::TouchSynthesizer finger(host);
    finger.tap(button.get());
    ASSERT_EQ(controller->saves.size(), 1u);
    EXPECT_EQ(controller->saves[0], button.get());
    EXPECT_FALSE(UIApplication::sharedApplication()->sendAction(SELECTOR(nobodyHasThis:), nullptr, button.get(), nullptr));
}

TEST(ButtonTest, PerStateValuesFallBackToNormal)
{
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeCustom);
    Ref<UIImage> normalImage = solidImage(CGSizeMake(10, 10), UIColor::redColor());
    Ref<UIImage> selectedImage = solidImage(CGSizeMake(10, 10), UIColor::greenColor());
    button->setTitle(NSSTR("Follow"), UIControlStateNormal);
    button->setTitle(NSSTR("Following"), UIControlStateSelected);
    button->setTitleColor(UIColor::blueColor(), UIControlStateHighlighted);
    button->setImage(normalImage.get(), UIControlStateNormal);
    button->setImage(selectedImage.get(), UIControlStateSelected);

    struct Case {
        const char* name;
        bool selected;
        bool highlighted;
        const char* title;
        UIColor* titleColor;
        UIImage* image;
    };
    const Case cases[] = {
        { "normal", false, false, "Follow", UIColor::whiteColor(), normalImage.get() },
        { "selected", true, false, "Following", UIColor::whiteColor(), selectedImage.get() },
        { "highlighted", false, true, "Follow", UIColor::blueColor(), normalImage.get() },
        { "selected and highlighted: its own state, else normal", true, true, "Follow", UIColor::whiteColor(), normalImage.get() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(str(button->currentTitle().get()), c.title);
        EXPECT_EQ(str(button->titleLabel()->text()), c.title) << "the label shows the state's title";
        EXPECT_TRUE(button->currentTitleColor()->isEqual(c.titleColor));
        EXPECT_TRUE(button->titleLabel()->textColor()->isEqual(c.titleColor));
        EXPECT_EQ(button->currentImage().get(), c.image);
    }

    // A custom button darkens its normal image while highlighted.
    button->setSelected(false);
    button->setHighlighted(true);
    EXPECT_NE(button->imageView()->image(), normalImage.get());
    PixelReader darkened(button->imageView()->image()->CGImage());
    EXPECT_EQ(darkened.at(5, 5), rgba(170, 0, 0));
    button->setAdjustsImageWhenHighlighted(false);
    EXPECT_EQ(button->imageView()->image(), normalImage.get());

    // An attributed title shows instead of the plain one, its colour over
    // the state's title colour.
    button->setHighlighted(false);
    Ref<NSAttributedString> styled = NSAttributedString::create(NSSTR("Styled"),
        NSDictionary::dictionaryWithObject(UIColor::redColor(), NSForegroundColorAttributeName).get());
    button->setAttributedTitle(styled.get(), UIControlStateNormal);
    EXPECT_EQ(str(button->titleLabel()->text()), "Styled");
    EXPECT_TRUE(button->titleLabel()->attributedText()->attribute(NSForegroundColorAttributeName, 0, nullptr)->isEqual(UIColor::redColor()));
    EXPECT_EQ(str(button->attributedTitleForState(UIControlStateSelected)->string().get()), "Styled") << "states fall back to normal";
    button->setAttributedTitle(nullptr, UIControlStateNormal);
    EXPECT_EQ(str(button->titleLabel()->text()), "Follow");

    // Clearing a state's title falls back to the normal one; the system
    // button's title colours follow its state.
    button->setTitle(nullptr, UIControlStateSelected);
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(str(button->currentTitle().get()), "Follow");
    Ref<UIButton> system = UIButton::buttonWithType(UIButtonTypeSystem);
    EXPECT_EQ(system->buttonType(), UIButtonTypeSystem);
    CGFloat normalAlpha = CGColorGetAlpha(system->currentTitleColor()->CGColor());
    system->setHighlighted(true);
    EXPECT_LT(CGColorGetAlpha(system->currentTitleColor()->CGColor()), normalAlpha) << "the title fades while highlighted";
}

TEST(ButtonTest, ImageAndTitleRectanglesFollowAlignmentsAndInsets)
{
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 200, 60));
    button->setImage(solidImage(CGSizeMake(20, 30), UIColor::redColor()).get(), UIControlStateNormal);
    const CGRect bounds = button->bounds();

    struct Case {
        const char* name;
        UIControlContentHorizontalAlignment horizontal;
        UIControlContentVerticalAlignment vertical;
        UIEdgeInsets content;
        UIEdgeInsets image;
        CGRect expected;
    };
    const Case cases[] = {
        { "centred", UIControlContentHorizontalAlignmentCenter, UIControlContentVerticalAlignmentCenter, {}, {}, CGRectMake(90, 15, 20, 30) },
        { "top left", UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentTop, {}, {}, CGRectMake(0, 0, 20, 30) },
        { "bottom right", UIControlContentHorizontalAlignmentRight, UIControlContentVerticalAlignmentBottom, {}, {}, CGRectMake(180, 30, 20, 30) },
        { "fill stretches the height", UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentFill, {}, {}, CGRectMake(0, 0, 20, 60) },
        { "content insets move the content rectangle", UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentTop,
            UIEdgeInsetsMake(5, 10, 0, 0), {}, CGRectMake(10, 5, 20, 30) },
        { "image insets centre in what is left", UIControlContentHorizontalAlignmentCenter, UIControlContentVerticalAlignmentCenter,
            {}, UIEdgeInsetsMake(0, 40, 0, 0), CGRectMake(110, 15, 20, 30) },
        { "an image larger than the room is cut to it", UIControlContentHorizontalAlignmentLeft, UIControlContentVerticalAlignmentTop,
            UIEdgeInsetsMake(40, 0, 0, 0), {}, CGRectMake(0, 40, 20, 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button->setContentHorizontalAlignment(c.horizontal);
        button->setContentVerticalAlignment(c.vertical);
        button->setContentEdgeInsets(c.content);
        button->setImageEdgeInsets(c.image);
        CGRect content = button->contentRectForBounds(bounds);
        EXPECT_TRUE(CGRectEqualToRect(content, UIEdgeInsetsInsetRect(bounds, c.content)));
        CGRect image = button->imageRectForContentRect(content);
        EXPECT_TRUE(CGRectEqualToRect(image, c.expected)) << NSStringFromCGRect(image)->utf8();
        button->layoutIfNeeded();
        EXPECT_TRUE(CGRectEqualToRect(button->imageView()->frame(), c.expected)) << "layout places the image view there";
    }

    // With a title, the image sits just before it and the pair is centred.
    button->setContentEdgeInsets(UIEdgeInsetsZero);
    button->setImageEdgeInsets(UIEdgeInsetsZero);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    button->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    button->setTitle(NSSTR("Share"), UIControlStateNormal);
    CGRect image = button->imageRectForContentRect(bounds);
    CGRect title = button->titleRectForContentRect(bounds);
    EXPECT_FLOAT_EQ(CGRectGetMaxX(image), title.origin.x);
    EXPECT_NEAR(image.origin.x - 0, 200 - CGRectGetMaxX(title), 1) << "the pair is centred";
    EXPECT_NEAR(CGRectGetMidY(title), 30, 0.5);
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    EXPECT_NEAR(button->titleRectForContentRect(bounds).origin.x, title.origin.x + 5, 0.5) << "half the inset when centred";
    EXPECT_TRUE(CGRectEqualToRect(button->imageRectForContentRect(bounds), image)) << "title insets leave the image alone";

    // sizeThatFits: the image, the title and the content insets.
    button->setContentEdgeInsets(UIEdgeInsetsMake(4, 6, 4, 6));
    CGSize fits = button->sizeThatFits(CGSizeZero);
    EXPECT_FLOAT_EQ(fits.width, 20 + title.size.width + 12);
    EXPECT_FLOAT_EQ(fits.height, 30 + 8);
}

TEST_F(ControlTest, AScreenOfButtonsAndLabels)
{
    UIView* root = m_host.controller()->view();
    m_control->removeFromSuperview();

    // A stretched background (red corners cut to a green middle), a blue
    // image and a black title.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), false, 2);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, UIColor::redColor()->CGColor());
    CGContextFillRect(context, CGRectMake(0, 0, 30, 30));
    CGContextSetFillColorWithColor(context, UIColor::greenColor()->CGColor());
    CGContextFillRect(context, CGRectMake(10, 10, 10, 10));
    Ref<UIImage> background = UIGraphicsGetImageFromCurrentImageContext()->resizableImageWithCapInsets(UIEdgeInsetsMake(10, 10, 10, 10));
    UIGraphicsEndImageContext();

    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(20, 40, 280, 80));
    button->setBackgroundImage(background.get(), UIControlStateNormal);
    button->setImage(solidImage(CGSizeMake(20, 20), UIColor::blueColor()).get(), UIControlStateNormal);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 20, 0, 0));
    button->setTitle(NSSTR("MMMM"), UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    root->addSubview(button.get());

    Ref<UILabel> label = make<UILabel>(CGRectMake(20, 200, 280, 100));
    label->setText(NSSTR("MMMMMMMM MMMMMMMM MMMMMMMM MMMMMMMM MMMMMMMM MMMMMMMM"));
    label->setNumberOfLines(2);
    label->setTextColor(UIColor::blackColor());
    label->setShadowColor(UIColor::redColor());
    label->setShadowOffset(CGSizeMake(0, 20));
    root->addSubview(label.get());

    PixelReader pixels = screen();
    auto at = [&](CGFloat x, CGFloat y) { return pixels.at(static_cast<size_t>(x * 2), static_cast<size_t>(y * 2)); };
    EXPECT_EQ(at(22, 42), rgba(255, 0, 0)) << "a corner of the background keeps its colour";
    EXPECT_EQ(at(290, 80), rgba(255, 0, 0)) << "the right edge stretches along itself";
    EXPECT_EQ(at(200, 80), rgba(0, 255, 0)) << "the middle stretches both ways";
    EXPECT_EQ(at(50, 80), rgba(0, 0, 255)) << "the image, left aligned after the content inset";

    // The title's M strokes are dark somewhere inside its rectangle.
    CGRect titleFrame = button->convertRectToView(button->titleLabel()->frame(), root);
    bool titleInk = false;
    for (CGFloat x = titleFrame.origin.x; x < CGRectGetMaxX(titleFrame); x += 0.5)
        titleInk |= at(x, CGRectGetMidY(titleFrame))[0] < 80;
    EXPECT_TRUE(titleInk);

    // The label: two lines, centred in its height, each with its shadow 20
    // points below it in red; nothing below the second line's shadow.
    CGRect text = label->textRectForBounds(label->bounds(), 2);
    CGFloat lineHeight = std::ceil(label->font()->lineHeight());
    EXPECT_NEAR(text.size.height, 2 * lineHeight, 2);
    CGFloat top = 200 + std::floor((100 - text.size.height) / 2);
    int dark = 0, red = 0, below = 0;
    for (CGFloat x = 20; x < 300; x += 0.5) {
        for (CGFloat y = 200; y < 300; y += 0.5) {
            std::array<int, 4> p = at(x, y);
            bool isDark = p[0] < 80 && p[1] < 80;
            bool isRed = p[0] > 200 && p[1] < 80;
            dark += isDark;
            red += isRed;
            if ((isDark || isRed) && y > top + text.size.height + 20 + 1)
                ++below;
            if (isDark) {
                EXPECT_LT(y, top + text.size.height + 1) << "text below its rectangle at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(red, 50);
    EXPECT_EQ(below, 0);
}

TEST(LabelTest, TextRectsCountTheLinesAllowed)
{
    Ref<UILabel> label = make<UILabel>(CGRectMake(0, 0, 100, 400));
    label->setText(NSSTR("one two three four five six seven eight nine ten eleven twelve"));
    CGFloat lineHeight = label->font()->lineHeight();
    CGRect bounds = CGRectMake(10, 20, 100, 400);

    struct Case {
        const char* name;
        NSInteger lines;
        CGFloat minHeight;
        CGFloat maxHeight;
    };
    const Case cases[] = {
        { "one line", 1, lineHeight, lineHeight + 1 },
        { "two lines", 2, 2 * lineHeight, 2 * lineHeight + 2 },
        { "no limit: every line", 0, 4 * lineHeight, 400 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect rect = label->textRectForBounds(bounds, c.lines);
        EXPECT_FLOAT_EQ(rect.origin.x, 10);
        EXPECT_FLOAT_EQ(rect.origin.y, 20);
        EXPECT_GE(rect.size.height, c.minHeight);
        EXPECT_LE(rect.size.height, c.maxHeight);
        EXPECT_LE(rect.size.width, 100);
        EXPECT_EQ(rect.size.height, std::ceil(rect.size.height)) << "whole points";
    }
    // A short bounds height limits the lines too.
    EXPECT_LE(label->textRectForBounds(CGRectMake(0, 0, 100, lineHeight * 1.5f), 0).size.height, lineHeight * 1.5f);

    // sizeThatFits: one line grows as wide as the text; wrapping lines stay
    // in the width asked.
    CGSize oneLine = label->sizeThatFits(CGSizeZero);
    EXPECT_GT(oneLine.width, 300);
    EXPECT_LE(oneLine.height, lineHeight + 1);
    label->setNumberOfLines(0);
    CGSize wrapped = label->sizeThatFits(CGSizeMake(100, 0));
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 4 * lineHeight);

    // No text: an empty rectangle at the origin; attributed text keeps its
    // string and the label's attributes apply where it has none.
    label->setText(nullptr);
    EXPECT_TRUE(CGRectEqualToRect(label->textRectForBounds(bounds, 0), CGRectMake(10, 20, 0, 0)));
    EXPECT_FALSE(label->attributedText());
    label->setAttributedText(NSAttributedString::create(NSSTR("hi")).get());
    EXPECT_EQ(str(label->text()), "hi");
    EXPECT_TRUE(label->attributedText()->attribute(NSFontAttributeName, 0, nullptr)->isEqual(label->font()));
}
