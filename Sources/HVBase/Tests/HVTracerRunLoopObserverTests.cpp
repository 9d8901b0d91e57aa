// HVTracerRunLoopObserverTests.cpp: run-loop passes measured as trace
// sections.
#include <HVBase/HVTracerRunLoopObserver.h>

#include <HVBase/HVThreadTrace.h>
#include <HVBase/HVTrace.h>

#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HVTracerRunLoopObserverTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_observer = make<HVTracerRunLoopObserver>();
        m_observer->setEntryBlock([this] { m_events.push_back("entry"); });
        m_observer->setExitBlock([this](uint64_t duration) {
            m_events.push_back("exit");
            m_durations.push_back(duration);
        });
    }
    void TearDown() override
    {
        HVSetTracingEnabled(true);
        while (HVThreadTraceGetCurrent())
            HVThreadTraceEnd(nullptr);
        HVSetTracingEnabled(false);
    }
    void startTracing()
    {
        HVSetTracingEnabled(true);
        HVThreadTraceBegin();
        ASSERT_NE(HVThreadTraceGetCurrent(), nullptr);
    }

    Ref<HVTracerRunLoopObserver> m_observer;
    std::vector<std::string> m_events;
    std::vector<uint64_t> m_durations;
};

TEST_F(HVTracerRunLoopObserverTest, WithTracingOffEveryStartCallsEntryAndNoStopCallsExit)
{
    m_observer->startTracer();
    m_observer->startTracer();
    EXPECT_EQ(m_observer->tracerID(), nullptr);
    m_observer->stopTracer();
    EXPECT_EQ(m_events, (std::vector<std::string> { "entry", "entry" }));
}

TEST_F(HVTracerRunLoopObserverTest, WithTracingOnRepeatedStartsAndStopsCountOnce)
{
    startTracing();
    m_observer->startTracer();
    HVTracer* section = m_observer->tracerID();
    ASSERT_NE(section, nullptr);
    m_observer->startTracer();
    EXPECT_EQ(m_observer->tracerID(), section);
    m_observer->stopTracer();
    EXPECT_EQ(m_observer->tracerID(), nullptr);
    m_observer->stopTracer();
    EXPECT_EQ(m_events, (std::vector<std::string> { "entry", "exit" }));
    ASSERT_EQ(m_durations.size(), 1u);

    // A new pass opens a new section.
    m_observer->startTracer();
    EXPECT_NE(m_observer->tracerID(), nullptr);
    m_observer->stopTracer();
    EXPECT_EQ(m_events.size(), 4u);
}

TEST_F(HVTracerRunLoopObserverTest, ThresholdIsAppliedAtEveryStart)
{
    startTracing();
    HVThreadTrace* trace = HVThreadTraceGetCurrent();
    m_observer->setLoggingThreshold(5000);
    m_observer->startTracer();
    EXPECT_EQ(trace->reportingThreshold(), 5000u);
    m_observer->setLoggingThreshold(7000);
    EXPECT_EQ(trace->reportingThreshold(), 5000u);
    m_observer->stopTracer();
    m_observer->startTracer();
    EXPECT_EQ(trace->reportingThreshold(), 7000u);
    m_observer->stopTracer();
}

TEST_F(HVTracerRunLoopObserverTest, MeasuresPassesOfTheMainRunLoop)
{
    startTracing();
    std::vector<CFRunLoopActivity> activities;
    Ref<CFRunLoopObserver> entry = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopEntry, true, 0, [&](CFRunLoopObserverRef, CFRunLoopActivity activity) {
        activities.push_back(activity);
        m_observer->startTracer();
    });
    Ref<CFRunLoopObserver> exit = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopExit, true, 0, [&](CFRunLoopObserverRef, CFRunLoopActivity activity) {
        activities.push_back(activity);
        m_observer->stopTracer();
    });
    m_observer->setEntryObserver(entry.get());
    m_observer->setExitObserver(exit.get());
    CFRunLoopAddObserver(CFRunLoopGetMain(), entry.get(), kCFRunLoopDefaultMode);
    CFRunLoopAddObserver(CFRunLoopGetMain(), exit.get(), kCFRunLoopDefaultMode);

    Testing::pumpMainRunLoop(0.05);
    CFRunLoopRemoveObserver(CFRunLoopGetMain(), entry.get(), kCFRunLoopDefaultMode);
    CFRunLoopRemoveObserver(CFRunLoopGetMain(), exit.get(), kCFRunLoopDefaultMode);

    ASSERT_FALSE(activities.empty());
    ASSERT_EQ(activities.size() % 2, 0u);
    for (size_t i = 0; i < activities.size(); ++i) {
        EXPECT_EQ(activities[i], i % 2 ? kCFRunLoopExit : kCFRunLoopEntry) << i;
        EXPECT_EQ(m_events[i], i % 2 ? "exit" : "entry") << i;
    }
    EXPECT_EQ(m_durations.size(), activities.size() / 2);
    EXPECT_EQ(m_observer->tracerID(), nullptr);
}

}
