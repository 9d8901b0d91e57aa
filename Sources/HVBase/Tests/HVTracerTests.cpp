// HVTracerTests.cpp: thread traces, tracers and the trace functions.
#include <HVBase/HVTrace.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kMillisecond = 1000000;

// A thread trace on a clock the test moves by hand.
class HVThreadTraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_trace = make<HVThreadTrace>([this] { return m_now; }, [this] { return ++m_lastID; });
        m_trace->reset();
    }

    uint64_t m_now { 1000 * kMillisecond };
    int64_t m_lastID { 0 };
    Ref<HVThreadTrace> m_trace;
};

std::vector<std::string> typesOf(NSArray* events)
{
    std::vector<std::string> types;
    for (NSObject* event : *events)
        types.push_back(cast<NSString>(cast<NSDictionary>(event)->objectForKey(NSSTR("type")))->utf8());
    return types;
}

TEST_F(HVThreadTraceTest, ShortSectionsAreSilencedButTheFirstStartIsKept)
{
    m_trace->setReportingThreshold(100 * kMillisecond);
    HVTraceEvent* first = m_trace->startTracerWithComment(NSSTR("first"), nullptr, nullptr);
    m_now += 10 * kMillisecond;
    EXPECT_EQ(m_trace->stopTraceEvent(first, HVTraceTimeNone), 10 * kMillisecond);

    HVTraceEvent* quick = m_trace->startTracerWithComment(NSSTR("quick"), nullptr, nullptr);
    m_now += 50 * kMillisecond;
    EXPECT_EQ(m_trace->stopTraceEvent(quick, HVTraceTimeNone), 50 * kMillisecond);
    EXPECT_EQ(m_trace->silencedEventCount(), 2u);

    HVTraceEvent* slow = m_trace->startTracerWithComment(NSSTR("slow"), nullptr, NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k")));
    m_now += 150 * kMillisecond;
    EXPECT_EQ(m_trace->stopTraceEvent(slow, HVTraceTimeNone), 150 * kMillisecond);
    // An explicit threshold wins over the trace's.
    HVTraceEvent* explicitThreshold = m_trace->startTracerWithComment(NSSTR("explicit"), nullptr, nullptr);
    m_now += 1 * kMillisecond;
    m_trace->stopTraceEvent(explicitThreshold, 0);

    Ref<NSArray> events = m_trace->completedEvents();
    EXPECT_EQ(typesOf(events), (std::vector<std::string> { "start", "stop", "start", "stop", "start", "stop" }));
    auto* slowStart = cast<NSDictionary>(events->objectAtIndex(2));
    EXPECT_TRUE(NSSTR("slow")->isEqual(slowStart->objectForKey(NSSTR("event_comment"))));
    EXPECT_TRUE(NSNumber::numberWithUnsignedLongLong(1060)->isEqual(slowStart->objectForKey(NSSTR("event_timestamp"))));
    EXPECT_NE(slowStart->objectForKey(NSSTR("info")), nullptr);
    auto* slowStop = cast<NSDictionary>(events->objectAtIndex(3));
    EXPECT_TRUE(NSSTR("slow")->isEqual(slowStop->objectForKey(NSSTR("event_comment"))));
    EXPECT_EQ(slowStop->objectForKey(NSSTR("info")), nullptr);
    EXPECT_EQ(m_trace->loggedEventCount(), 8u);

    // After a reset the first start is kept again, however short.
    m_trace->reset();
    m_trace->setReportingThreshold(100 * kMillisecond);
    m_trace->stopTraceEvent(m_trace->startTracerWithComment(NSSTR("again"), nullptr, nullptr), HVTraceTimeNone);
    EXPECT_EQ(typesOf(m_trace->completedEvents()), (std::vector<std::string> { "start", "stop" }));
    EXPECT_EQ(m_trace->silencedEventCount(), 0u);
}

TEST_F(HVThreadTraceTest, InvalidStopsAreCountedAndChangeNothing)
{
    HVTraceEvent* start = m_trace->startTracerWithComment(NSSTR("a"), nullptr, nullptr);
    m_trace->addComment(NSSTR("note"));
    m_trace->addComment(nullptr);
    EXPECT_NE(m_trace->stopTraceEvent(start, HVTraceTimeNone), HVTraceTimeNone);
    EXPECT_EQ(m_trace->stopTraceEvent(start, HVTraceTimeNone), HVTraceTimeNone);
    EXPECT_EQ(m_trace->invalidEventCount(), 1u);
    EXPECT_EQ(typesOf(m_trace->completedEvents()), (std::vector<std::string> { "start", "comment", "stop" }));
}

TEST_F(HVThreadTraceTest, FullTimelineIsEvictedToMakeRoom)
{
    for (int i = 0; i < HVThreadTrace::kEventCount; ++i)
        m_trace->addComment(NSSTR("c"));
    EXPECT_EQ(m_trace->evictedEventCount(), 0u);
    m_trace->addCommentForHVTraceEvent(HVTraceEventTypeSpawn, NSSTR("spawned"), nullptr);
    EXPECT_EQ(m_trace->evictedEventCount(), 1000u);
    EXPECT_EQ(typesOf(m_trace->completedEvents()), (std::vector<std::string> { "spawn" }));

    // A start evicted meanwhile is invalid at its stop.
    HVTraceEvent* start = m_trace->startTracerWithComment(NSSTR("evicted"), nullptr, nullptr);
    for (int i = 0; i < HVThreadTrace::kEventCount; ++i)
        m_trace->addComment(NSSTR("c"));
    EXPECT_EQ(m_trace->stopTraceEvent(start, HVTraceTimeNone), HVTraceTimeNone);
}

TEST_F(HVThreadTraceTest, DescriptionIndentsNestedSections)
{
    HVTraceEvent* a = m_trace->startTracerWithComment(NSSTR("A"), nullptr, nullptr);
    m_now += 5 * kMillisecond;
    HVTraceEvent* b = m_trace->startTracerWithComment(NSSTR("B"), nullptr, nullptr);
    m_now += 10 * kMillisecond;
    m_trace->stopTraceEvent(b, HVTraceTimeNone);
    m_now += 5 * kMillisecond;
    m_trace->stopTraceEvent(a, HVTraceTimeNone);
    EXPECT_EQ(m_trace->description()->utf8(),
        " ----- 0.000 Start         A"
        "\n     5 0.005 Start         |  B"
        "\n    10 0.015 Done    10 ms |  B"
        "\n     5 0.020 Done    20 ms A");
}

TEST_F(HVThreadTraceTest, FineDescriptionWithInfoAndUnstoppedTraces)
{
    m_trace->setReportingThreshold(1000);
    HVTraceEvent* a = m_trace->startTracerWithComment(NSSTR("A"), nullptr, nullptr);
    m_now += 2500000; // 2.5 ms
    m_trace->addCommentForHVTraceEvent(HVTraceEventTypeComment, NSSTR("note"), NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(1), NSSTR("n")));
    m_now += 20 * kMillisecond;
    m_trace->stopTraceEvent(a, HVTraceTimeNone);
    m_trace->startTracerWithComment(NSSTR("C"), nullptr, nullptr);
    m_now += 500 * kMillisecond;
    EXPECT_EQ(m_trace->description()->utf8(),
        " -------- 0.000000 Start         A"
        "\n  2.500ms 0.002500 Comment       |  note {\"n\":1}"
        "\n     20ms 0.022500 Done     22ms A"
        "\n  0.000ms 0.022500 Start         C"
        "\n Unstopped traces:"
        "\n  C (0.500000 secs, started at 1970-01-01 00:00:01 +0000)");
}

TEST(HVThreadTraceResult, IncompleteEventsAreTheUnstoppedStarts)
{
    uint64_t now = 0;
    auto trace = make<HVThreadTrace>([&] { return now; }, [] { return int64_t(7); });
    trace->reset();
    HVTraceEvent* a = trace->startTracerWithComment(NSSTR("a"), nullptr, nullptr);
    trace->startTracerWithComment(NSSTR("b"), nullptr, nullptr);
    trace->startTracerWithComment(NSSTR("c"), nullptr, nullptr);
    trace->stopTraceEvent(a, HVTraceTimeNone);
    trace->stopTraceEvent(a, HVTraceTimeNone);
    auto result = make<HVThreadTraceResult>(trace->completedEvents(), trace->loggedEventCount(), trace->evictedEventCount(), trace->invalidEventCount(), trace->silencedEventCount());
    EXPECT_EQ(result->eventCount(), 2u);
    EXPECT_EQ(result->incompleteEventCount(), 2u);
}

// MARK: - Trace functions

class HVTraceFunctionsTest : public testing::Test {
protected:
    void SetUp() override { HVSetTracingEnabled(true); }
    void TearDown() override
    {
        // Leave no trace behind on the test thread.
        HVSetTracingEnabled(true);
        while (HVThreadTraceGetCurrent())
            HVThreadTraceEnd(nullptr);
        HVSetTracingEnabled(false);
        HVAssertionsEnabled = false;
        HVSetCurrentExceptionHandler(nullptr);
    }
};

TEST_F(HVTraceFunctionsTest, SwitchOffMakesEveryFunctionANoOp)
{
    HVSetTracingEnabled(false);
    EXPECT_EQ(HVTraceBegin("section %d", 1), nullptr);
    HVTraceEnd(nullptr);
    uint64_t duration = 99;
    HVTraceEndWithDuration(nullptr, &duration);
    EXPECT_EQ(duration, 0u);
    int runs = 0;
    HVTraceBlock(NSSTR("block"), [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    HVThreadTraceBegin();
    EXPECT_EQ(HVThreadTraceGetCurrent(), nullptr);
    EXPECT_EQ(HVThreadTraceCurrentResult(), nullptr);
}

TEST_F(HVTraceFunctionsTest, SectionsAreRecordedInTheThreadTrace)
{
    HVThreadTraceBegin();
    Ref<HVTracer> tracer = HVTraceBegin("fetch %@", NSSTR("feed"));
    ASSERT_TRUE(tracer);
    EXPECT_EQ(tracer->threadTrace(), HVThreadTraceGetCurrent());
    HVThreadTraceAddFormattedComment("page %d", 2);
    HVTraceBlock(NSSTR("parse"), [] { });
    uint64_t duration = HVTraceTimeNone;
    HVTraceEndWithDuration(std::move(tracer), &duration);
    EXPECT_NE(duration, HVTraceTimeNone);
    {
        // A tracer still running when it goes is stopped.
        Ref<HVTracer> unended = HVTraceBeginWithCommentAndInfo(NSSTR("unended"), nullptr);
    }

    Ref<HVThreadTraceResult> result = HVThreadTraceCurrentResult();
    ASSERT_TRUE(result);
    std::vector<std::string> comments;
    for (NSObject* event : *result->events())
        comments.push_back(cast<NSString>(cast<NSDictionary>(event)->objectForKey(NSSTR("type")))->utf8() + ":" + cast<NSString>(cast<NSDictionary>(event)->objectForKey(NSSTR("event_comment")))->utf8());
    EXPECT_EQ(comments, (std::vector<std::string> { "start:fetch feed", "comment:page 2", "start:parse", "stop:parse", "stop:fetch feed", "start:unended", "stop:unended" }));
    EXPECT_EQ(result->incompleteEventCount(), 0u);
    HVThreadTraceEnd(NSSTR("unit"));
    EXPECT_EQ(HVThreadTraceGetCurrent(), nullptr);
}

TEST_F(HVTraceFunctionsTest, TracerWithoutThreadTraceMeasuresItself)
{
    uint64_t now = 100;
    auto tracer = make<HVTracer>(NSSTR("alone"), nullptr, [&] { return now; }, nullptr);
    EXPECT_EQ(tracer->traceEvent(), nullptr);
    EXPECT_EQ(tracer->startTime(), 100u);
    now = 350;
    EXPECT_EQ(tracer->stop(), 250u);
}

TEST_F(HVTraceFunctionsTest, ThreadTracesNestAndPushedOnesAreDroppedOnTheirEnd)
{
    HVThreadTraceBegin();
    HVThreadTrace* outer = HVThreadTraceGetCurrent();
    ASSERT_TRUE(outer);
    HVThreadTraceBegin();
    EXPECT_EQ(HVThreadTraceGetCurrent(), outer);
    EXPECT_EQ(outer->threadLocalReferenceCount(), 2u);

    HVThreadTracePush(HVThreadTraceDefaultCurrentTimeBlock(), HVThreadTraceDefaultEventIDGeneratorBlock());
    Weak<HVThreadTrace> inner = HVThreadTraceGetCurrent();
    EXPECT_NE(HVThreadTraceGetCurrent(), outer);
    EXPECT_EQ(HVThreadTraceGetCurrent()->previousTrace(), outer);
    HVThreadTraceEnd(NSSTR("inner"));
    EXPECT_TRUE(inner.expired());
    EXPECT_EQ(HVThreadTraceGetCurrent(), outer);

    HVThreadTraceEnd(NSSTR("outer"));
    EXPECT_EQ(HVThreadTraceGetCurrent(), outer);
    HVThreadTraceEnd(NSSTR("outer"));
    EXPECT_EQ(HVThreadTraceGetCurrent(), nullptr);
}

TEST_F(HVTraceFunctionsTest, ReusedTraceStaysCurrentAndWarnsOverAPreviousOne)
{
    HVThreadTraceBegin();
    HVThreadTrace* trace = HVThreadTraceGetCurrent();
    HVThreadTraceAddComment(NSSTR("pass 1"));
    HVThreadTraceEndForReuse(NSSTR("pass"));
    EXPECT_EQ(HVThreadTraceGetCurrent(), trace);
    EXPECT_EQ(trace->threadLocalReferenceCount(), 0u);
    EXPECT_EQ(HVThreadTraceCurrentResult()->eventCount(), 0u);
    HVThreadTraceBegin();
    EXPECT_EQ(trace->threadLocalReferenceCount(), 1u);

    // Over a previous trace, reuse is reported (non-fatally) and goes on.
    ScopedSoftAssertCapture capture;
    HVThreadTracePush(HVThreadTraceDefaultCurrentTimeBlock(), HVThreadTraceDefaultEventIDGeneratorBlock());
    HVThreadTraceEndForReuse(NSSTR("pass"));
    HVThreadTraceEnd(NSSTR("pass"));
    EXPECT_EQ(capture.takeAssertions(), (std::vector<std::string> {
        "*** Assertion failure: trying to reuse a trace when there is a previous trace in the stack is not defined.",
        "*** Assertion failure: (_threadLocalReferenceCount > 0)",
    }));
}

TEST_F(HVTraceFunctionsTest, ThreadExitReleasesItsTrace)
{
    Weak<HVThreadTrace> trace;
    std::thread([&] {
        HVThreadTraceBegin();
        trace = HVThreadTraceGetCurrent();
        EXPECT_FALSE(trace.expired());
    }).join();
    EXPECT_TRUE(trace.expired());
    EXPECT_EQ(HVThreadTraceGetCurrent(), nullptr);
}

TEST(HVThreadTraceDefaults, EventIDsRiseAcrossThreads)
{
    const HVTraceEventIDBlock& next = HVThreadTraceDefaultEventIDGeneratorBlock();
    int64_t first = next();
    EXPECT_GE(first, 2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j)
                next();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(next(), first + 401);
}

}
