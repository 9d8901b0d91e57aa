#include <UIKit/UIKit.h>

#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <QuartzCore/CALayerRenderer.h>

#include "../../QuartzCore/Tests/LayerTestSupport.h"

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ManualClock.h>
#include <Testing/Strings.h>

#include <cfloat>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

class UIApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (NSString* name : { UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                 UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification,
                 UIApplicationDidReceiveMemoryWarningNotification }) {
            m_tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [this](NSNotification* note) {
                auto state = UIApplication::sharedApplication()->applicationState();
                m_log.push_back(std::string(note->name()->UTF8String()) + " " + std::to_string(state));
                EXPECT_EQ(note->object(), UIApplication::sharedApplication());
            }));
        }
    }
    void TearDown() override
    {
        for (const auto& token : m_tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        UIApplication::sharedApplication()->resetForTesting();
    }

    std::vector<Ref<NSObject>> m_tokens;
    std::vector<std::string> m_log;
};

TEST_F(UIApplicationTest, StateChangesPostNotificationsInOrder)
{
    UIApplication* app = UIApplication::sharedApplication();
    EXPECT_EQ(app->applicationState(), UIApplicationStateActive);
    app->simulateEnterBackground();
    app->simulateEnterBackground();
    app->simulateEnterForeground();
    app->simulateMemoryWarning();
    // The state each observer saw: 0 active, 1 inactive, 2 background.
    EXPECT_EQ(m_log, (std::vector<std::string> {
                         "UIApplicationWillResignActiveNotification 0",
                         "UIApplicationDidEnterBackgroundNotification 2",
                         "UIApplicationWillEnterForegroundNotification 2",
                         "UIApplicationDidBecomeActiveNotification 0",
                         "UIApplicationDidReceiveMemoryWarningNotification 0",
                     }));
    EXPECT_EQ(app->applicationState(), UIApplicationStateActive);

    m_log.clear();
    app->simulateResignActive();
    app->simulateBecomeActive();
    EXPECT_EQ(m_log, (std::vector<std::string> { "UIApplicationWillResignActiveNotification 0", "UIApplicationDidBecomeActiveNotification 0" }));
}

TEST_F(UIApplicationTest, BackgroundTasksComeFromAnyThreadAndExpireOnTheMainThread)
{
    UIApplication* application = UIApplication::sharedApplication();
    std::vector<std::string> expired;
    UIBackgroundTaskIdentifier first = 0, second = 0;
    std::thread worker([&] {
        first = application->beginBackgroundTaskWithExpirationHandler([&] {
            expired.push_back(NSThread::isMainThread() ? "first on main" : "first elsewhere");
            // A handler ends its own task and the next one.
            application->endBackgroundTask(first);
            application->endBackgroundTask(second);
        });
        second = application->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("second"); });
    });
    worker.join();
    EXPECT_NE(first, second);
    EXPECT_EQ(application->backgroundTaskCount(), 2u);
    application->simulateBackgroundTaskExpiration();
    EXPECT_EQ(expired, (std::vector<std::string> { "first on main" }));
    EXPECT_EQ(application->backgroundTaskCount(), 0u);

    EXPECT_FALSE(application->isNetworkActivityIndicatorVisible());
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
}

TEST_F(UIApplicationTest, CanOpenURLsWhoseSchemeHasAHandler)
{
    UIApplication* application = UIApplication::sharedApplication();
    struct Case {
        const char* url;
        bool canOpen;
    };
    const Case defaults[] = {
        { "http://example.com/", true },
        { "HTTPS://example.com/", true },
        { "mailto:a@example.com", true },
        { "tel:+15551234", true },
        { "sms:+15551234", true },
        { "ftp://example.com/", false },
        { "czdjb://", false },
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.url);
        Ref<NSURL> url = NSURL::URLWithString(NSString::stringWithUTF8String(c.url));
        ASSERT_TRUE(url);
        EXPECT_EQ(application->canOpenURL(url), c.canOpen);
    }
    EXPECT_FALSE(application->canOpenURL(nullptr));

    ScopedPlatformSettings settings;
    settings->openableURLSchemes = { "czdjb" };
    EXPECT_TRUE(application->canOpenURL(NSURL::URLWithString(NSSTR("czdjb://"))));
    EXPECT_FALSE(application->canOpenURL(NSURL::URLWithString(NSSTR("http://example.com/"))));
}

TEST_F(UIApplicationTest, DeviceAndScreenFollowThePlatformSettings)
{
    EXPECT_STREQ(UIDevice::currentDevice()->systemVersion()->UTF8String(), "7.1");
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
    EXPECT_TRUE(CGRectEqualToRect(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 320, 568)));
    EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
    EXPECT_TRUE(CGRectEqualToRect(UIApplication::sharedApplication()->statusBarFrame(), CGRectMake(0, 0, 320, 20)));
    {
        ScopedPlatformSettings settings;
        settings->systemVersion = "6.1";
        settings->idiom = UIUserInterfaceIdiomPad;
        settings->screenSize = CGSizeMake(768, 1024);
        settings->screenScale = 1;
        settings->orientation = UIInterfaceOrientationLandscapeLeft;
        EXPECT_STREQ(UIDevice::currentDevice()->systemVersion()->UTF8String(), "6.1");
        EXPECT_DOUBLE_EQ(kCFCoreFoundationVersionNumber, kCFCoreFoundationVersionNumber_iOS_6_1) << "the older-system branches run";
        EXPECT_EQ(UI_USER_INTERFACE_IDIOM(), UIUserInterfaceIdiomPad);
        EXPECT_EQ(UIScreen::mainScreen()->bounds().size.width, 768);
        EXPECT_EQ(UIScreen::mainScreen()->scale(), 1);
        EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
        EXPECT_TRUE(CGRectEqualToRect(UIApplication::sharedApplication()->statusBarFrame(), CGRectMake(0, 0, 20, 1024)));
    }
    EXPECT_STREQ(UIDevice::currentDevice()->systemVersion()->UTF8String(), "7.1");
    EXPECT_GT(kCFCoreFoundationVersionNumber, 793.0);
}

// Draws a red line along user-space y = 0 and reports the pixel row it
// landed in (0 is the top row of the picture).
static int rowOfLineAtYZero(CGContextRef context)
{
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 4, 1));
    Ref<CGImage> image = CGBitmapContextCreateImage(context);
    PixelReader pixels(image.get());
    for (size_t y = 0; y < pixels.height(); ++y) {
        if (pixels.at(0, y)[0] == 255)
            return static_cast<int>(y);
    }
    return -1;
}

TEST(UIGraphics, BitmapContextsAreYUpAndImageContextsYDown)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> bitmap = CGBitmapContextCreate(nullptr, 4, 8, 8, 16, rgb.get(), kCGImageAlphaPremultipliedLast);
    EXPECT_EQ(rowOfLineAtYZero(bitmap.get()), 7) << "y = 0 is the bottom row";

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 8), false, 1);
    EXPECT_EQ(rowOfLineAtYZero(UIGraphicsGetCurrentContext()), 0) << "y = 0 is the top row";
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());

    // At scale 2 (0 = the screen's), a point is two rows.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 8), true, 0);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 1, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 1));
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(4, 8)));
    PixelReader pixels(image->CGImage());
    EXPECT_EQ(pixels.at(0, 1), (std::array<int, 4> { 0, 0, 255, 255 }));
    EXPECT_EQ(pixels.at(0, 2), (std::array<int, 4> { 0, 0, 0, 255 })) << "opaque contexts start black";

    // An image drawn with CGContextDrawImage shows upside down in a y-down
    // context, as on the platform.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 8), false, 1);
    CGContextDrawImage(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 8), image->CGImage());
    Ref<UIImage> flipped = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    PixelReader flippedPixels(flipped->CGImage());
    EXPECT_EQ(flippedPixels.at(0, 7), (std::array<int, 4> { 0, 0, 255, 255 }));
}

TEST(UIImage, PNGRepresentationRoundTripsAndScaleFollowsTheName)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 2), false, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 1, 0, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 1, 1));
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    Ref<NSData> png = UIImagePNGRepresentation(image.get());
    ASSERT_TRUE(png);
    Ref<UIImage> decoded = UIImage::imageWithData(png.get());
    ASSERT_TRUE(decoded);
    PixelReader pixels(decoded->CGImage());
    EXPECT_EQ(pixels.at(0, 0), (std::array<int, 4> { 0, 255, 0, 255 }));
    EXPECT_EQ(pixels.at(2, 1), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_FALSE(UIImage::imageWithData(NSData::dataWithBytes("nope", 4).get()));

    std::string directory = Testing::applicationContainerPath();
    ASSERT_TRUE(png->writeToFile(NSString::stringWithUTF8String(directory + "/icon@2x.png"), true));
    Ref<UIImage> fromFile = UIImage::imageWithContentsOfFile(NSString::stringWithUTF8String(directory + "/icon@2x.png"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->scale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(fromFile->size(), CGSizeMake(1.5, 1)));
    EXPECT_FALSE(UIImage::imageWithContentsOfFile(NSString::stringWithUTF8String(directory + "/missing.png")));
}

TEST(UIGeometry, ValuesBoxAndPrintAsThePlatformDoes)
{
    UIEdgeInsets insets = UIEdgeInsetsMake(1, 2, 3, 4);
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsetsValue(valueWithUIEdgeInsets(insets).get()), insets));
    EXPECT_TRUE(CGRectEqualToRect(CGRectValue(valueWithCGRect(CGRectMake(1, 2, 3, 4)).get()), CGRectMake(1, 2, 3, 4)));
    EXPECT_TRUE(CGRectEqualToRect(CGRectValue(valueWithCGPoint(CGPointMake(1, 2)).get()), CGRectZero)) << "another type reads as zero";
    EXPECT_TRUE(valueWithCGSize(CGSizeMake(1, 2))->isEqual(valueWithCGSize(CGSizeMake(1, 2)).get()));
    EXPECT_STREQ(NSStringFromCGRect(CGRectMake(0, 0.5, 320, 568))->UTF8String(), "{{0, 0.5}, {320, 568}}");
    EXPECT_TRUE(CGRectEqualToRect(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 10, 10), insets), CGRectMake(2, 1, 4, 6)));
}


TEST_F(UIApplicationTest, NamedTasksTheTimeLeftAndOpenedURLs)
{
    Testing::ManualClock clock;
    UIApplication* application = UIApplication::sharedApplication();
    EXPECT_EQ(UIApplication::sharedApplication(), application) << "one shared object";
    UIBackgroundTaskIdentifier named = application->beginBackgroundTaskWithName(NSSTR("upload"), nullptr);
    UIBackgroundTaskIdentifier unnamed = application->beginBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(str(application->backgroundTaskName(named).get()), "upload");
    EXPECT_FALSE(application->backgroundTaskName(unnamed));
    application->endBackgroundTask(named);
    EXPECT_FALSE(application->backgroundTaskName(named));

    EXPECT_EQ(application->backgroundTimeRemaining(), DBL_MAX);
    application->simulateEnterBackground();
    clock.advance(30);
    EXPECT_DOUBLE_EQ(application->backgroundTimeRemaining(), 150);
    clock.advance(200);
    EXPECT_EQ(application->backgroundTimeRemaining(), 0);
    application->simulateEnterForeground();

    EXPECT_TRUE(application->openURL(NSURL::URLWithString(NSSTR("https://example.com/a")).get()));
    EXPECT_FALSE(application->openURL(NSURL::URLWithString(NSSTR("nohandler://x")).get()));
    EXPECT_EQ(str(application->openedURLs().get()), str(NSArray::arrayWithObject(NSURL::URLWithString(NSSTR("https://example.com/a")).get()).get()));
}

namespace {

class LifecycleDelegate : public NSObject, public UIApplicationDelegate {
    OBJC_CLASS(LifecycleDelegate, NSObject, UIApplicationDelegate)
public:
    bool applicationWillFinishLaunchingWithOptions(UIApplication* application, NSDictionary*) override
    {
        log.push_back("willFinishLaunching " + std::to_string(application->applicationState()));
        return true;
    }
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        log.push_back("didFinishLaunching");
        return true;
    }
    void applicationDidBecomeActive(UIApplication*) override { log.push_back("didBecomeActive"); }
    void applicationWillTerminate(UIApplication*) override { log.push_back("willTerminate"); }
    bool applicationOpenURLSourceApplicationAnnotation(UIApplication*, NSURL* url, NSString* source, NSObject*) override
    {
        log.push_back("open " + str(url->absoluteString().get()) + " from " + (source ? str(source) : "nil"));
        return true;
    }
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(UIApplication*, NSString* identifier, std::function<void()> handler) override
    {
        log.push_back("session " + str(identifier));
        handler();
    }
    void applicationProtectedDataWillBecomeUnavailable(UIApplication*) override { log.push_back("locked"); }
    void applicationProtectedDataDidBecomeAvailable(UIApplication*) override { log.push_back("unlocked"); }
    void applicationSignificantTimeChange(UIApplication*) override { log.push_back("timeChange"); }
    std::vector<std::string> log;
};

}

OBJC_REGISTER_CLASS(LifecycleDelegate)

TEST_F(UIApplicationTest, TheDelegateHearsLaunchURLsTerminationAndDeviceChanges)
{
    UIApplication* application = UIApplication::sharedApplication();
    auto delegate = make<LifecycleDelegate>();
    application->setDelegate(Id<UIApplicationDelegate>(delegate));
    std::vector<std::string> notes;
    std::vector<Ref<NSObject>> tokens;
    for (NSString* name : { UIApplicationDidFinishLaunchingNotification, UIApplicationWillTerminateNotification, UIApplicationProtectedDataWillBecomeUnavailable,
             UIApplicationSignificantTimeChangeNotification }) {
        tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(name, nullptr, nullptr, [&](NSNotification* note) { notes.push_back(str(note->name())); }));
    }
    application->simulateLaunch(nullptr);
    EXPECT_TRUE(application->simulateOpenURL(NSURL::URLWithString(NSSTR("hv://page")).get(), NSSTR("com.example.other"), nullptr));
    bool completed = false;
    application->simulateBackgroundURLSessionEvents(NSSTR("uploads"), [&] { completed = true; });
    application->simulateProtectedDataWillBecomeUnavailable();
    EXPECT_FALSE(application->isProtectedDataAvailable());
    application->simulateProtectedDataDidBecomeAvailable();
    application->simulateSignificantTimeChange();
    application->simulateTerminate();
    for (const auto& token : tokens)
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_TRUE(completed);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "willFinishLaunching 1", "didFinishLaunching", "didBecomeActive", "open hv://page from com.example.other",
                                 "session uploads", "locked", "unlocked", "timeChange", "willTerminate" }));
    EXPECT_EQ(notes, (std::vector<std::string> { "UIApplicationDidFinishLaunchingNotification", "UIApplicationProtectedDataWillBecomeUnavailable",
                         "UIApplicationSignificantTimeChangeNotification", "UIApplicationWillTerminateNotification" }));
}
