#include <HVBase/HVBugReportData.h>

#include <HVBase/HVBugReportStateCollector.h>

#include "../../../Platform/QuartzCore/Tests/LayerTestSupport.h"
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSPathUtilities.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <dispatch/queue.h>
#include <Testing/Strings.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;
constexpr Pixel kRed { 255, 0, 0, 255 };
constexpr Pixel kGreen { 0, 255, 0, 255 };
constexpr Pixel kBlue { 0, 0, 255, 255 };
constexpr Pixel kClear { 0, 0, 0, 0 };

using HVBugReportDataTest = SoftAssertCapture;

constexpr NSUInteger kLimit = 262144;
constexpr NSUInteger kFeedLimit = 30720;

Ref<NSString> repeated(char character, size_t count)
{
    return NSString::stringWithUTF8String(std::string(count, character));
}

std::vector<std::string> strings(NSArray* array)
{
    std::vector<std::string> result;
    for (NSUInteger i = 0; array && i < array->count(); ++i)
        result.push_back(str(cast<NSString>(array->objectAtIndex(i))));
    return result;
}

Ref<NSString> cachesPath()
{
    return cast<NSString>(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true)->objectAtIndex(0));
}

// "yyyy-MM-dd HH:mm:ss.SSS " with 9 for each digit.
constexpr std::string_view kSortableDate = "9999-99-99 99:99:99.999 ";

bool startsWithSortableDate(const std::string& line)
{
    if (line.size() < kSortableDate.size())
        return false;
    for (size_t i = 0; i < kSortableDate.size(); ++i) {
        bool matches = kSortableDate[i] == '9' ? std::isdigit(static_cast<unsigned char>(line[i])) : line[i] == kSortableDate[i];
        if (!matches)
            return false;
    }
    return true;
}

Ref<HVBugReportData> makeData()
{
    return make<HVBugReportData>(make<NSNotificationCenter>().get());
}

}

TEST_F(HVBugReportDataTest, ContextsKeepTheirText)
{
    auto data = makeData();
    EXPECT_EQ(data->stringForContext(NSSTR("missing")), nullptr);

    data->appendToContext(NSSTR("HVNetworker"), "%@ %d;", NSSTR("start"), 1);
    data->appendToContext(NSSTR("HVNetworker"), "%@ %d;", NSSTR("start"), 1);
    EXPECT_EQ(str(data->stringForContext(NSSTR("HVNetworker")).get()), "start 1;start 1;");

    data->setContentsOfContext(NSSTR("HVNetworker"), "reset %s", "now");
    EXPECT_EQ(str(data->stringForContext(NSSTR("HVNetworker")).get()), "reset now");

    data->setContentsOfContext(NSSTR("HVFeed"), "x");
    std::vector<std::string> names = strings(data->allContexts().get());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "HVFeed", "HVNetworker" }));

    // The text handed out is a copy: later appends do not change it.
    Ref<NSString> before = data->stringForContext(NSSTR("HVFeed"));
    data->appendToContext(NSSTR("HVFeed"), "y");
    EXPECT_EQ(str(before.get()), "x");
}

TEST_F(HVBugReportDataTest, ContextsStayWithinTheirLimits)
{
    struct Case {
        const char* context;
        NSUInteger limit;
    };
    const Case cases[] = {
        { "HVNetworker", kLimit },
        { "HVFeedsStateTracking", kFeedLimit },
        { "HVFeedsStoryFetching", kFeedLimit },
        { "HVFeedsDataSourceUpdating", kFeedLimit },
        { "HVFeedsDeferUpdatesTracking", kFeedLimit },
        { "hvfeedsstatetracking", kLimit },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        Ref<NSString> name = NSString::stringWithUTF8String(c.context);
        EXPECT_EQ(HVBugReportData::_dataLengthLimitForKey(name.get()), c.limit);

        auto data = makeData();
        // Exactly at the limit: nothing is cut yet.
        data->setContentsOfContext(name.get(), "%@", repeated('a', c.limit).get());
        EXPECT_EQ(data->stringForContext(name.get())->length(), c.limit);
        EXPECT_FALSE(data->stringForContext(name.get())->hasPrefix(NSSTR("<truncated>")));

        // One more line cuts the oldest text and marks the cut.
        data->appendToContext(name.get(), "line\n");
        Ref<NSString> text = data->stringForContext(name.get());
        EXPECT_EQ(text->length(), c.limit);
        EXPECT_TRUE(text->hasPrefix(NSSTR("<truncated>")));
        EXPECT_TRUE(text->hasSuffix(NSSTR("aaaline\n")));

        // Setting a text longer than the limit cuts it the same way.
        data->setContentsOfContext(name.get(), "%@b", repeated('a', c.limit).get());
        text = data->stringForContext(name.get());
        EXPECT_EQ(text->length(), c.limit);
        EXPECT_TRUE(text->hasPrefix(NSSTR("<truncated>a")));
        EXPECT_TRUE(text->hasSuffix(NSSTR("ab")));
    }
}

TEST_F(HVBugReportDataTest, OversizedAppendKeepsItsEnd)
{
    auto data = makeData();
    Ref<NSString> name = NSSTR("HVNetworker");
    data->appendToContext(name.get(), "%@%@", repeated('a', 10).get(), repeated('b', kLimit).get());
    Ref<NSString> text = data->stringForContext(name.get());
    EXPECT_EQ(text->length(), kLimit);
    EXPECT_TRUE(text->isEqualToString(repeated('b', kLimit).get())) << "kept the last characters, without a marker";

    data->appendToContext(name.get(), "c");
    text = data->stringForContext(name.get());
    EXPECT_EQ(text->length(), kLimit);
    EXPECT_TRUE(text->hasPrefix(NSSTR("<truncated>bbb")));
    EXPECT_TRUE(text->hasSuffix(NSSTR("bc")));
}

TEST_F(HVBugReportDataTest, TruncateData)
{
    struct Case {
        const char* text;
        NSUInteger limit;
        const char* expected;
        bool asserts;
    };
    const Case cases[] = {
        { "0123456789abcdef", 16, "0123456789abcdef", false },
        { "0123456789abcdefg", 16, "<truncated>cdefg", false },
        { "0123456789abcdefghijklmnopqrstuvwxyz", 12, "<truncated>z", false },
        // No room for the marker: the text still ends within the limit.
        { "0123456789abcdefghijklmnopqrstuvwxyz", 11, "pqrstuvwxyz", true },
        { "0123456789abcdefghijklmnopqrstuvwxyz", 3, "xyz", true },
        { "ab", 1, "b", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" / ") + std::to_string(c.limit));
        Ref<NSMutableString> text = NSMutableString::stringWithUTF8String(c.text);
        HVBugReportData::_truncateData(text.get(), c.limit);
        EXPECT_EQ(str(text.get()), c.expected);
        std::vector<std::string> assertions = takeAssertions();
        EXPECT_EQ(assertions.size(), c.asserts ? 1u : 0u);
        if (c.asserts && !assertions.empty()) {
            EXPECT_EQ(assertions[0], "*** Assertion failure: (message.length < limit)");
        }
    }
}

TEST_F(HVBugReportDataTest, ConcurrentAppendsAreAllKept)
{
    auto data = makeData();
    constexpr size_t kWriters = 64;
    dispatch_apply(kWriters, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get(), [&](size_t i) {
        data->appendToContext(NSSTR("shared"), "<%02zu>", i);
    });
    std::string text = str(data->stringForContext(NSSTR("shared")).get());
    EXPECT_EQ(text.size(), kWriters * 4);
    for (size_t i = 0; i < kWriters; ++i) {
        char entry[8];
        snprintf(entry, sizeof entry, "<%02zu>", i);
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    }
}

TEST_F(HVBugReportDataTest, AppendLineFormats)
{
    struct Case {
        const char* className;
        const char* functionName;
        const char* brackets;
    };
    const Case cases[] = {
        { nullptr, "f", "[f]" },
        { "C", "m", "[C m]" },
        { "", "-[HVRequesterCallbackHandler _requestDidStart:]", "[ -[HVRequesterCallbackHandler _requestDidStart:]]" },
        { "C", nullptr, "[C ]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brackets);
        HVBugReportData::sharedBugReportData()->setContentsOfContext(NSSTR("HVBugReportTest"), "");
        HVBugReportLogLine(NSSTR("HVBugReportTest"), c.className, c.functionName, NSSTR("x"));
        std::string line = str(HVBugReportData::sharedBugReportData()->stringForContext(NSSTR("HVBugReportTest")).get());
        ASSERT_TRUE(startsWithSortableDate(line)) << line;
        EXPECT_EQ(line.substr(kSortableDate.size()), std::string(c.brackets) + " x\n");
    }
}

TEST_F(HVBugReportDataTest, SnapshotSortsRecordsByTag)
{
    auto center = make<NSNotificationCenter>();
    auto data = make<HVBugReportData>(center.get());
    EXPECT_EQ(data->takeSnapshot()->count(), 0u);

    std::vector<Ref<NSObject>> tokens;
    NSObject* sender = nullptr;
    for (const char* tag : { "b", "A", "c" }) {
        Ref<NSString> name = NSString::stringWithUTF8String(tag);
        tokens.push_back(center->addObserverForName(HVBugReportDataSnapshotNotification, nullptr, nullptr, [&sender, name](NSNotification* notification) {
            sender = notification->object();
            auto* collector = dyn_cast<HVBugReportStateCollector>(notification->userInfo()->objectForKey(kHVBugReportDataSnapshotCollectorKey));
            ASSERT_NE(collector, nullptr);
            collector->recordState(name->stringByAppendingString(NSSTR("-state")).get(), name.get());
        }));
    }
    tokens.push_back(center->addObserverForName(HVBugReportDataSnapshotNotification, nullptr, nullptr, [](NSNotification* notification) {
        auto* collector = cast<HVBugReportStateCollector>(notification->userInfo()->objectForKey(kHVBugReportDataSnapshotCollectorKey));
        collector->recordState(nullptr, nullptr);
    }));

    Ref<NSArray> snapshot = data->takeSnapshot();
    EXPECT_EQ(sender, data.get());
    std::vector<std::string> entries;
    for (NSUInteger i = 0; i < snapshot->count(); ++i) {
        auto* entry = cast<NSDictionary>(snapshot->objectAtIndex(i));
        ASSERT_EQ(entry->count(), 1u);
        auto* tag = cast<NSString>(entry->allKeys()->objectAtIndex(0));
        entries.push_back(str(tag) + "=" + str(cast<NSString>(entry->objectForKey(tag))));
    }
    EXPECT_EQ(entries, (std::vector<std::string> { "=", "A=A-state", "b=b-state", "c=c-state" }));
    for (auto& token : tokens)
        center->removeObserver(token.get());
}

TEST_F(HVBugReportDataTest, CollectorTakesRecordsFromManyThreads)
{
    auto collector = make<HVBugReportStateCollector>();
    dispatch_apply(100, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get(), [&](size_t i) {
        collector->recordState(NSSTR("state"), NSString::stringWithFormat("%03zu", 99 - i).get());
    });
    Ref<NSArray> records = collector->sortedStateCollection();
    ASSERT_EQ(records->count(), 100u);
    for (NSUInteger i = 0; i < 100; ++i)
        EXPECT_EQ(str(cast<HVBugReportTagAndState>(records->objectAtIndex(i))->tag()), NSString::stringWithFormat("%03lu", i)->utf8());
}

TEST_F(HVBugReportDataTest, AttachmentsLeaveOutHiddenFiles)
{
    NSFileManager* fileManager = NSFileManager::defaultManager();
    Ref<NSString> first = cachesPath()->stringByAppendingPathComponent(NSSTR("first"));
    Ref<NSString> second = cachesPath()->stringByAppendingPathComponent(NSSTR("second"));
    for (NSString* directory : { first.get(), second.get() })
        fileManager->createDirectoryAtPath(directory, true, nullptr, nullptr);
    for (const char* name : { "first/b.log", "first/.DS_Store", "first/a.log", "first/.hidden.log", "second/c.log" })
        NSData::data()->writeToFile(cachesPath()->stringByAppendingPathComponent(NSString::stringWithUTF8String(name).get()).get(), false);

    auto data = makeData();
    data->addAttachmentsPath(second.get());
    data->addAttachmentsPath(cachesPath()->stringByAppendingPathComponent(NSSTR("missing")).get());
    data->addAttachmentsPath(first.get());
    EXPECT_EQ(data->allAttachmentPaths()->count(), 3u);

    std::string caches = cachesPath()->utf8();
    EXPECT_EQ(strings(data->_attachmentsPath().get()),
        (std::vector<std::string> { caches + "/second/c.log", caches + "/first/a.log", caches + "/first/b.log" }));
}

namespace {

Ref<UIWindow> makeWindow(CGRect frame, Ref<UIColor> color)
{
    auto window = make<UIWindow>(frame);
    window->setBackgroundColor(color.get());
    window->setHidden(false);
    return window;
}

}

TEST_F(HVBugReportDataTest, ScreenshotDrawsEveryWindowInOrder)
{
    auto data = makeData();
    // Red under blue where they overlap; green is scaled to half its size
    // about its center (250, 400).
    auto red = makeWindow(CGRectMake(0, 0, 100, 100), UIColor::colorWithRed(1, 0, 0, 1));
    auto blue = makeWindow(CGRectMake(50, 50, 100, 100), UIColor::colorWithRed(0, 0, 1, 1));
    auto green = makeWindow(CGRectMake(200, 350, 100, 100), UIColor::colorWithRed(0, 1, 0, 1));
    green->setTransform(CGAffineTransformMakeScale(0.5, 0.5));

    Ref<UIImage> image = data->_takeScreenshot();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
    PixelReader pixels(image->CGImage());
    ASSERT_EQ(pixels.width(), 640u);
    ASSERT_EQ(pixels.height(), 1136u);
    struct Probe {
        CGFloat x, y; // points
        Pixel expected;
    };
    const Probe probes[] = {
        { 25, 25, kRed },
        { 75, 75, kBlue },
        { 140, 140, kBlue },
        { 230, 380, kGreen },
        { 270, 420, kGreen },
        { 210, 360, kClear },
        { 290, 440, kClear },
        { 300, 20, kClear },
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        EXPECT_EQ(pixels.at(size_t(probe.x * 2), size_t(probe.y * 2)), probe.expected);
    }
}

TEST_F(HVBugReportDataTest, SaveScreenshotReplacesTheFile)
{
    auto data = makeData();
    auto red = makeWindow(CGRectMake(0, 0, 320, 568), UIColor::colorWithRed(1, 0, 0, 1));
    Ref<NSString> path = cachesPath()->stringByAppendingPathComponent(NSSTR("RirIvoScreenshot.png"));
    NSData::dataWithBytes("stale", 5)->writeToFile(path.get(), false);

    data->saveScreenshot();
    Ref<UIImage> saved = UIImage::imageWithContentsOfFile(path.get());
    ASSERT_NE(saved, nullptr);
    PixelReader pixels(saved->CGImage());
    EXPECT_EQ(pixels.width(), 640u);
    EXPECT_EQ(pixels.height(), 1136u);
    EXPECT_EQ(pixels.at(320, 568), kRed);
}
