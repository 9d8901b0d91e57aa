// HVTimeClockTests.cpp: ticks on minute boundaries of the manual clock.
#include <HVFoundation/HVTimeClock.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSNotificationCenter.h>

#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class TickRecorder : public NSObject, public HVTimeClockDelegate {
    OBJC_CLASS(TickRecorder, NSObject, HVTimeClockDelegate)
public:
    void timeClockDidUpdate(HVTimeClock*) override { ticks.push_back(NSDate::currentTimeIntervalSinceReferenceDate()); }
    std::vector<double> ticks;
};

}

OBJC_REGISTER_CLASS(TickRecorder)

namespace {

class HVTimeClockTest : public testing::Test {
protected:
    void advance(double seconds)
    {
        const double step = 0.25;
        for (double moved = 0; moved < seconds - 1e-9; moved += step) {
            m_clock.advance(std::min(step, seconds - moved));
            EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
        }
    }
    // Seconds from now to the next minute boundary.
    static double untilNextMinute()
    {
        return 60 - std::fmod(NSDate::currentTimeIntervalSinceReferenceDate(), 60);
    }

    Testing::ManualClock m_clock;
    Ref<TickRecorder> m_recorder { make<TickRecorder>() };
};

TEST_F(HVTimeClockTest, TicksOnEachMinuteBoundary)
{
    // Start mid-minute, as at 12:00:45.
    advance(untilNextMinute() + 45);
    auto clock = make<HVTimeClock>();
    clock->setDelegate(m_recorder.get());
    advance(14.5);
    EXPECT_TRUE(m_recorder->ticks.empty());
    advance(1);
    advance(120);
    ASSERT_EQ(m_recorder->ticks.size(), 3u);
    for (double tick : m_recorder->ticks) {
        double intoMinute = std::fmod(tick, 60);
        EXPECT_LT(std::min(intoMinute, 60 - intoMinute), 0.3) << tick;
    }
}

TEST_F(HVTimeClockTest, FormatChangesTickAtOnceAndClockChangesRealignWithoutDoubling)
{
    advance(untilNextMinute() + 10);
    auto clock = make<HVTimeClock>();
    clock->setDelegate(m_recorder.get());
    NSNotificationCenter::defaultCenter()->postNotificationName(NSSTR("HVDateStringFormatterChangedNotification"), nullptr);
    EXPECT_EQ(m_recorder->ticks.size(), 1u);

    NSNotificationCenter::defaultCenter()->postNotificationName(NSSystemClockDidChangeNotification, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSSystemClockDidChangeNotification, nullptr);
    advance(55);
    EXPECT_EQ(m_recorder->ticks.size(), 2u);
}

TEST_F(HVTimeClockTest, DestroyedClockStopsTicking)
{
    {
        auto clock = make<HVTimeClock>();
        clock->setDelegate(m_recorder.get());
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(NSSTR("HVDateStringFormatterChangedNotification"), nullptr);
    advance(130);
    EXPECT_TRUE(m_recorder->ticks.empty());
}

}
