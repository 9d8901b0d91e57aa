#include <HVBase/HVBaseHelpers.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/dispatch.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

static std::string bytesOf(NSData* data)
{
    return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : "<nil>";
}

TEST(HVBase64, EncodesWithPadding)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" }, { "\xff\xfe\xfd", "//79" }, { "\xfb\xef", "++8=" },
    };
    for (const auto& c : cases) {
        auto data = NSData::dataWithBytes(c.bytes, NSUInteger(strlen(c.bytes)));
        EXPECT_EQ(str(HVBase64StringFromData(data.get())), c.text) << c.bytes;
        EXPECT_EQ(bytesOf(HVDataFromBase64String(NSString::stringWithUTF8String(c.text).get())), c.bytes) << c.text;
    }
}

TEST(HVBase64, DecodesLenientlyAndRejectsBadInput)
{
    struct Case {
        const char* text;
        const char* bytes; // nullptr: nil expected
    } cases[] = {
        { "Zm9v\nYmFy", "foobar" },
        { " Zm 9v\tYg\r\n", "foob" },
        { "Zm9vYg", "foob" }, // no padding
        { "Zm9vYmE", "fooba" },
        { "Zg==", "f" },
        { "Z==", nullptr }, // the last "=" still meets a lone character
        { "Z=", nullptr },
        { "Zm9vZ=", nullptr },
        { "Zm9vZ=A", nullptr },
        { "Zm9v!", nullptr },
        { "Zm-9", nullptr },
    };
    for (const auto& c : cases) {
        Ref<NSData> data = HVDataFromBase64String(NSString::stringWithUTF8String(c.text).get());
        if (!c.bytes)
            EXPECT_EQ(data, nullptr) << c.text;
        else
            EXPECT_EQ(bytesOf(data.get()), c.bytes) << c.text;
    }
    EXPECT_EQ(HVDataFromBase64String(NSString::stringWithUTF8String("Zm9v\xc3\xa9")), nullptr);
}

TEST(HVStringFromByteCount, PicksTheUnitAndRounds)
{
    struct Case {
        uint64_t count;
        const char* text;
    } cases[] = {
        { 0, "0KB" }, { 511, "0KB" }, { 1536, "2KB" }, { 1048575, "1024KB" }, { 1048576, "1MB" },
        { 1073741823, "1024MB" }, { 1073741824, "1GB" }, { 5ull << 40, "5120GB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(HVStringFromByteCount(c.count)), c.text) << c.count;
}

TEST(HVFeedbackSourceName, KnownAndUnknownValues)
{
    struct Case {
        NSInteger value;
        const char* name;
    } cases[] = {
        { 0, "unspecified_source" }, { 100, "timeline_composer" }, { 102, "solvary_composer" },
        { 106, "timeline_permalink_ufi" }, { 110, "mentions_ufi" }, { 111, "<nil>" }, { 1, "<nil>" }, { -1, "<nil>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(HVFeedbackSourceName(c.value)), c.name) << c.value;
}

using HVDateFromTimestampTest = SoftAssertCapture;

TEST_F(HVDateFromTimestampTest, NumbersAndStringsDropFractions)
{
    Ref<NSDate> fromString = HVDateFromTimestamp(NSSTR("1400000000"));
    Ref<NSDate> fromNumber = HVDateFromTimestamp(NSNumber::numberWithDouble(1400000000.7));
    ASSERT_TRUE(fromString && fromNumber);
    EXPECT_EQ(fromString->timeIntervalSince1970(), 1400000000.0);
    EXPECT_EQ(fromNumber->timeIntervalSince1970(), 1400000000.0);
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_EQ(HVDateFromTimestamp(make<NSObject>().get()), nullptr);
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST(HVPerformInBackgroundTask, EndBlockEndsTheTaskOnce)
{
    UIApplication* application = UIApplication::sharedApplication();
    size_t before = application->backgroundTaskCount();

    std::function<void()> end;
    UIBackgroundTaskIdentifier seen = UIBackgroundTaskInvalid;
    UIBackgroundTaskIdentifier returned = HVPerformInBackgroundTask([&](UIBackgroundTaskIdentifier identifier, std::function<void()> endTask) {
        seen = identifier;
        end = std::move(endTask);
    });
    EXPECT_NE(seen, UIBackgroundTaskInvalid);
    EXPECT_EQ(returned, seen);
    EXPECT_EQ(application->backgroundTaskCount(), before + 1);
    end();
    EXPECT_EQ(application->backgroundTaskCount(), before);
    end(); // harmless

    // Ended inside the block: the invalid identifier comes back.
    returned = HVPerformInBackgroundTask([](UIBackgroundTaskIdentifier, std::function<void()> endTask) { endTask(); });
    EXPECT_EQ(returned, UIBackgroundTaskInvalid);
    EXPECT_EQ(application->backgroundTaskCount(), before);
}

TEST(HVMeasureBlockDuration, CoversTheBlock)
{
    double seconds = HVMeasureBlockDuration([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    EXPECT_GE(seconds, 0.019);
    EXPECT_LT(seconds, 5.0);
}

TEST(HVPerformBlocksOnMainThread, RunsInOrderOnTheMainThread)
{
    std::vector<int> order;
    HVPerformBlocksOnMainThread({ [&] { order.push_back(1); }, [&] { order.push_back(2); } });
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));

    std::atomic<int> done { 0 };
    std::atomic<bool> allOnMain { true };
    std::vector<int> later;
    std::atomic<bool> returnedBeforeRun { false };
    std::thread background([&] {
        HVPerformBlocksOnMainThread({
            [&] { later.push_back(1); allOnMain = allOnMain && NSThread::isMainThread(); ++done; },
            [&] { later.push_back(2); allOnMain = allOnMain && NSThread::isMainThread(); ++done; },
        });
        returnedBeforeRun = done == 0;
    });
    background.join();
    EXPECT_TRUE(returnedBeforeRun);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return done == 2; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(later, (std::vector<int> { 1, 2 }));
}

TEST(HVDispatchAsyncCancelable, TellsTheBlockWhetherItWasCancelled)
{
    dispatch_queue_t queue = dispatch_queue_create("test.cancelable", nullptr);
    dispatch_semaphore_t gate = dispatch_semaphore_create(0);
    dispatch_async(queue.get(), [gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });

    std::atomic<int> cancelled { -1 };
    std::atomic<int> kept { -1 };
    Id<HVCancelable> first = HVDispatchAsyncCancelable(queue, [&](bool wasCanceled) { cancelled = wasCanceled; });
    Id<HVCancelable> second = HVDispatchAsyncCancelable(queue, [&](bool wasCanceled) { kept = wasCanceled; });
    ASSERT_TRUE(first && second);
    first->cancel();
    dispatch_semaphore_signal(gate);
    dispatch_sync(queue.get(), [] { });
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(kept, 0);
}
