// HVLazyStateTests.cpp: one-time preparation under concurrent waiters,
// notification on the given queue, the display sentinel and the range
// helpers.
#include <HVFoundation/HVDisplaySentinel.h>
#include <HVFoundation/HVLazyState.h>
#include <HVFoundation/HVRangeHelpers.h>

#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class SlowResource : public NSObject, public HVLazyInitializing {
    OBJC_CLASS(SlowResource, NSObject, HVLazyInitializing)
public:
    SlowResource() = default;
    Ref<NSObject> prepareLazyState() override
    {
        ++m_preparations;
        m_preparedOnMain = NSThread::isMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return NSString::stringWithFormat("state %d", m_preparations.load());
    }
    std::atomic<int> m_preparations { 0 };
    std::atomic<bool> m_preparedOnMain { true };
};

}

OBJC_REGISTER_CLASS(SlowResource)

namespace {

TEST(HVLazyState, ConcurrentWaitersShareOnePreparationOffTheCallingThread)
{
    auto resource = make<SlowResource>();
    EXPECT_FALSE(HVHasLazyState(resource.get()));
    std::vector<Ref<NSObject>> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = HVWaitForLazyState(resource.get()); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(resource->m_preparations.load(), 1);
    EXPECT_FALSE(resource->m_preparedOnMain.load());
    for (auto& result : results)
        EXPECT_EQ(result.get(), results[0].get());
    EXPECT_EQ(results[0]->description()->utf8(), "state 1");
    EXPECT_TRUE(HVHasLazyState(resource.get()));

    Ref<HVLazyState> state = HVStartLazyStatePreparation(resource.get());
    EXPECT_TRUE(state->initialized());
    EXPECT_EQ(state->lazyState(), results[0].get());
    EXPECT_EQ(HVWaitForLazyState(resource.get()).get(), results[0].get());
    EXPECT_EQ(resource->m_preparations.load(), 1);
}

TEST(HVLazyState, NotifyCallsTheBlockOnTheQueueBeforeAndAfterPreparation)
{
    auto resource = make<SlowResource>();
    NSObject* early = nullptr;
    bool earlyOnMain = false;
    HVNotifyWhenLazyStateReady(resource.get(), dispatch_get_main_queue(), [&](NSObject* state) {
        early = state;
        earlyOnMain = NSThread::isMainThread();
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return early != nullptr; }));
    EXPECT_TRUE(earlyOnMain);

    NSObject* late = nullptr;
    HVNotifyWhenLazyStateReady(resource.get(), dispatch_get_main_queue(), [&](NSObject* state) { late = state; });
    EXPECT_EQ(late, nullptr) << "the block runs asynchronously";
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return late != nullptr; }));
    EXPECT_EQ(late, early);
    HVNotifyWhenLazyStateReady(resource.get(), dispatch_get_main_queue(), nullptr);
    EXPECT_EQ(resource->m_preparations.load(), 1);
}

TEST(HVDisplaySentinel, ConcurrentIncrementsAreAllCounted)
{
    auto sentinel = make<HVDisplaySentinel>();
    EXPECT_EQ(sentinel->value(), 0);
    EXPECT_EQ(sentinel->increment(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                sentinel->increment();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(sentinel->value(), 4001);
}

TEST(HVRangeHelpers, ConvertsTheNotFoundLocationBothWays)
{
    const NSUInteger notFound = static_cast<NSUInteger>(NSNotFound);
    EXPECT_EQ(HVCFRangeFromNSRange({ notFound, 0 }), (HVSignedRange { -1, 0 }));
    EXPECT_EQ(HVCFRangeFromNSRange({ 3, 4 }), (HVSignedRange { 3, 4 }));
    EXPECT_EQ(HVNSRangeFromCFRange({ -1, 0 }), NSMakeRange(notFound, 0));
    EXPECT_EQ(HVNSRangeFromCFRange({ 3, 4 }), NSMakeRange(3, 4));
}

TEST(HVRangeHelpers, SubtractsRanges)
{
    const NSUInteger notFound = static_cast<NSUInteger>(NSNotFound);
    struct Case {
        NSRange range, other, expected;
    };
    const Case cases[] = {
        { { 2, 5 }, { 0, 4 }, { 4, 3 } }, // overlap at the start
        { { 2, 5 }, { 5, 10 }, { 2, 3 } }, // overlap at the end
        { { 2, 5 }, { 3, 1 }, { notFound, 0 } }, // strictly inside
        { { 2, 5 }, { 0, 20 }, { 7, 0 } }, // covered
        { { 2, 5 }, { 2, 5 }, { 7, 0 } }, // identical
        { { 2, 5 }, { 10, 3 }, { 2, 5 } }, // disjoint after
        { { 5, 5 }, { 0, 3 }, { 5, 5 } }, // disjoint before
        { { 0, 5 }, { 8, 3 }, { 0, 5 } }, // disjoint, range at 0
        { { 2, 5 }, { 7, 0 }, { 2, 5 } }, // empty other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.location) + "," + std::to_string(c.range.length) + " - " + std::to_string(c.other.location) + "," + std::to_string(c.other.length));
        NSRange result = HVRangeSubtractRange(c.range, c.other);
        EXPECT_EQ(result.location, c.expected.location);
        EXPECT_EQ(result.length, c.expected.length);
    }
}

}
