// HVProgressTests.cpp: the weighted aggregate, its argument checks, and
// coalesced announcements of single and aggregated trackers on the main
// queue.
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVFoundation/HVAggregatedProgress.h>
#include <HVFoundation/HVAggregatedProgressTracker.h>
#include <HVFoundation/HVSingleProgressTracker.h>

#include <Foundation/NSException.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class ProgressRecorder : public NSObject, public HVProgressListener {
    OBJC_CLASS(ProgressRecorder, NSObject, HVProgressListener)
public:
    ProgressRecorder() = default;
    void progressTracker(NSObject* tracker, double progress) override
    {
        EXPECT_TRUE(NSThread::isMainThread());
        trackers.push_back(tracker);
        values.push_back(progress);
    }
    std::vector<NSObject*> trackers;
    std::vector<double> values;
};

Ref<HVProgress> progressAt(double value)
{
    auto progress = make<HVProgress>();
    progress->setProgress(value);
    return progress;
}

std::string raisedReason(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ObjCException& e) {
        return e.exception()->name()->utf8() + ": " + e.exception()->reason()->utf8();
    }
    return "";
}

}

OBJC_REGISTER_CLASS(ProgressRecorder)

namespace {

class HVProgressAggregation : public SoftAssertCapture { };

TEST_F(HVProgressAggregation, WeightedAverageOfParts)
{
    auto aggregate = make<HVAggregatedProgress>();
    EXPECT_EQ(aggregate->progress(), 1.0);
    Ref<HVProgress> half = progressAt(0.5);
    aggregate->addProgress(half.get());
    aggregate->addProgress(progressAt(1.0).get(), 3);
    EXPECT_DOUBLE_EQ(aggregate->progress(), 0.875);

    // Added twice, removed once: one entry of weight 1 stays.
    aggregate->addProgress(half.get());
    aggregate->removeProgress(half.get());
    EXPECT_DOUBLE_EQ(aggregate->progress(), 0.875);
    aggregate->removeProgress(half.get());
    EXPECT_DOUBLE_EQ(aggregate->progress(), 1.0);
    EXPECT_TRUE(takeAssertionReasons().empty());

    aggregate->removeProgress(half.get());
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "progress not found in list" });
}

TEST_F(HVProgressAggregation, RefusesNilPartsAndWeightsNotAboveZero)
{
    auto aggregate = make<HVAggregatedProgress>();
    Ref<HVProgress> part = progressAt(0);
    struct Case {
        std::function<void()> call;
        std::string reason;
    };
    const Case cases[] = {
        { [&] { aggregate->addProgress(nullptr, 1); }, "NSInvalidArgumentException: progress cannot be nil" },
        { [&] { aggregate->removeProgress(nullptr); }, "NSInvalidArgumentException: progress cannot be nil" },
        { [&] { aggregate->addProgress(part.get(), 0); }, "NSInvalidArgumentException: weight must be greater than zero" },
        { [&] { aggregate->addProgress(part.get(), -2); }, "NSInvalidArgumentException: weight must be greater than zero" },
        { [&] { aggregate->addProgress(part.get(), std::nan("")); }, "NSInvalidArgumentException: weight must be greater than zero" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(raisedReason(c.call), c.reason);
    }
    EXPECT_EQ(aggregate->progress(), 1.0) << "nothing was added";
}

TEST_F(HVProgressAggregation, SingleTrackerCoalescesChangesIntoOneAnnouncement)
{
    auto tracker = make<HVSingleProgressTracker>();
    auto recorder = make<ProgressRecorder>();
    tracker->addListener(recorder.get());
    for (int i = 1; i <= 10; ++i)
        tracker->setProgress(i / 10.0);
    EXPECT_TRUE(recorder->values.empty());
    Testing::pumpMainRunLoop(0.1);
    EXPECT_EQ(recorder->values, std::vector<double> { 1.0 });
    EXPECT_EQ(recorder->trackers, std::vector<NSObject*> { tracker.get() });

    tracker->removeListener(recorder.get());
    tracker->setProgress(0.2);
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(recorder->values.size(), 1u);
}

TEST_F(HVProgressAggregation, AggregatedTrackerAnnouncesTheAverageOfItsTrackers)
{
    auto aggregate = make<HVAggregatedProgressTracker>();
    auto first = make<HVSingleProgressTracker>();
    auto second = make<HVSingleProgressTracker>();
    auto recorder = make<ProgressRecorder>();
    aggregate->addListener(recorder.get());
    aggregate->addProgressTracker(first.get());
    aggregate->addProgressTracker(second.get(), 3);
    first->setProgress(0.5);
    second->setProgress(1.0);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !recorder->values.empty() && recorder->values.back() == 0.875; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_LE(recorder->values.size(), 2u);

    recorder->values.clear();
    aggregate->removeProgressTracker(second.get());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !recorder->values.empty(); }));
    EXPECT_EQ(recorder->values.back(), 0.5);
    recorder->values.clear();
    second->setProgress(0.0);
    Testing::pumpMainRunLoop(0.05);
    EXPECT_TRUE(recorder->values.empty()) << "a removed tracker no longer counts";
}

TEST_F(HVProgressAggregation, TheBaseTrackerReportsThatItMustBeOverridden)
{
    auto tracker = make<HVProgressTrackerBase>(dispatch_get_main_queue().get());
    EXPECT_EQ(tracker->progress(), 0.0);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Subclass needs to override this" });
}

}
