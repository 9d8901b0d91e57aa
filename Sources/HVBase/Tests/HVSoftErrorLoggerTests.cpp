// HVSoftErrorLoggerTests.cpp: soft errors and log-level names.
#include <HVBase/HVSoftErrorLogger.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVLogLevel.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class SoftErrorRecorder : public NSObject, public HVSoftErrorReporter {
    OBJC_CLASS(SoftErrorRecorder, NSObject, HVSoftErrorReporter)
public:
    struct Event {
        std::string name;
        std::string module;
        Ref<NSDictionary> extra;
    };
    void logEvent(NSString* eventName, NSString* module, NSDictionary* extra) override
    {
        m_events.push_back({ eventName->utf8(), module->utf8(), extra });
        if (m_onEvent)
            m_onEvent();
    }
    std::vector<Event> m_events;
    std::function<void()> m_onEvent;
};

}

OBJC_REGISTER_CLASS(SoftErrorRecorder)

namespace {

std::vector<std::string> keysOf(NSDictionary* dictionary)
{
    std::vector<std::string> keys;
    Ref<NSArray> allKeys = dictionary->allKeys();
    for (NSObject* key : *allKeys)
        keys.push_back(str(key));
    return keys;
}

class HVSoftErrorLoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_recorder = make<SoftErrorRecorder>();
        HVSoftErrorLogger::setSoftErrorReporter(m_recorder.get());
    }
    void TearDown() override
    {
        HVSoftErrorLogger::setSoftErrorReporter(nullptr);
        HVAssertionsEnabled = false;
        HVSetCurrentExceptionHandler(nullptr);
    }

    Ref<SoftErrorRecorder> m_recorder;
};

TEST_F(HVSoftErrorLoggerTest, ReportsTheEventWithItsFieldsInOrder)
{
    HVSoftErrorLogger::logSoftErrorWithClassName("HVFeedMemEdgesStoreManager", "restoreFilters", 95, 2, HVSoftErrorTagFeeds,
        "Unexpectedly high count of edgeFilters in HVFeedMemEdgesStoreManager: %d", 101);
    ASSERT_EQ(m_recorder->m_events.size(), 1u);
    const auto& event = m_recorder->m_events[0];
    EXPECT_EQ(event.name, "soft_error");
    EXPECT_EQ(event.module, "soft_error_logger");
    EXPECT_EQ(keysOf(event.extra), (std::vector<std::string> { "message", "class_name", "function", "line", "level", "tag" }));
    Ref<NSDictionary> expected = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("message"), NSSTR("Unexpectedly high count of edgeFilters in HVFeedMemEdgesStoreManager: 101") },
        { NSSTR("class_name"), NSSTR("HVFeedMemEdgesStoreManager") },
        { NSSTR("function"), NSSTR("restoreFilters") },
        { NSSTR("line"), NSNumber::numberWithInt(95) },
        { NSSTR("level"), NSSTR("warn") },
        { NSSTR("tag"), NSSTR("core.feeds") },
    });
    EXPECT_TRUE(event.extra->isEqual(expected)) << event.extra->description()->utf8();
}

TEST_F(HVSoftErrorLoggerTest, ListStopsAtTheFirstMissingValue)
{
    struct Case {
        const char* className;
        NSUInteger flag;
        NSString* tag;
        std::vector<std::string> keys;
        const char* level;
    } cases[] = {
        { nullptr, 1, NSSTR("composer.default"), { "message", "class_name", "function", "line", "level", "tag" }, "error" },
        { "HVUpload", 2, nullptr, { "message", "class_name", "function", "line", "level" }, "warn" },
        { "HVUpload", 0, NSSTR("core.publish"), { "message", "class_name", "function", "line" }, nullptr },
        { "HVUpload", 3, NSSTR("core.publish"), { "message", "class_name", "function", "line", "level", "tag" }, "error" },
        { "HVUpload", 16 | 32, NSSTR("core.publish"), { "message", "class_name", "function", "line", "level", "tag" }, "verbose" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.flag);
        m_recorder->m_events.clear();
        HVSoftErrorLogger::logSoftErrorWithClassName(testCase.className, "__65-[HVBookmarkDataSource _configure:]_block_invoke173", 7, testCase.flag, testCase.tag, "empty hashtag name. URL: %@", NSSTR("hv://hashtag/"));
        ASSERT_EQ(m_recorder->m_events.size(), 1u);
        NSDictionary* extra = m_recorder->m_events[0].extra;
        EXPECT_EQ(keysOf(extra), testCase.keys);
        if (!testCase.className) {
            EXPECT_TRUE(NSSTR("")->isEqual(extra->objectForKey(NSSTR("class_name"))));
        }
        if (testCase.level) {
            EXPECT_TRUE(NSString::stringWithUTF8String(testCase.level)->isEqual(extra->objectForKey(NSSTR("level"))));
        }
        EXPECT_TRUE(NSSTR("empty hashtag name. URL: hv://hashtag/")->isEqual(extra->objectForKey(NSSTR("message"))));
    }
}

TEST_F(HVSoftErrorLoggerTest, MissingLevelRaisesNotReachedAssertion)
{
    ScopedSoftAssertCapture capture;
    EXPECT_EQ(HVLogLevelName(0), nullptr);
    HVSoftErrorLogger::logSoftErrorWithClassName("HVUpload", "start", 1, 0, HVSoftErrorTagPublish, "no token");
    EXPECT_EQ(capture.takeAssertions(), (std::vector<std::string> { "*** Assertion failure: not reached assertion", "*** Assertion failure: not reached assertion" }));
}

TEST_F(HVSoftErrorLoggerTest, NilFormatOrNoReporterSendsNothing)
{
    NSString* noFormat = nullptr;
    HVSoftErrorLogger::logSoftErrorWithClassName("HVUpload", "start", 1, 1, HVSoftErrorTagPublish, noFormat);
    EXPECT_TRUE(m_recorder->m_events.empty());
    HVSoftErrorLogger::setSoftErrorReporter(nullptr);
    HVSoftErrorLogger::logSoftErrorWithClassName("HVUpload", "start", 1, 1, HVSoftErrorTagPublish, "dropped");
    EXPECT_TRUE(m_recorder->m_events.empty());
    // The per-thread flag is cleared in both cases.
    EXPECT_EQ(NSThread::currentThread()->threadDictionary()->objectForKey(NSSTR("HVSoftLoggerLoggingSoftError")), nullptr);
}

TEST_F(HVSoftErrorLoggerTest, SoftErrorRaisedWhileReportingOneIsDropped)
{
    bool flagWasSet = false;
    m_recorder->m_onEvent = [&] {
        auto* flag = dyn_cast<NSNumber>(NSThread::currentThread()->threadDictionary()->objectForKey(NSSTR("HVSoftLoggerLoggingSoftError")));
        flagWasSet = flag && flag->boolValue();
        HVSoftErrorLogger::logSoftErrorWithClassName(nullptr, "inner", 2, 1, HVSoftErrorTagAnalytics, "inner");
    };
    HVSoftErrorLogger::logSoftErrorWithClassName(nullptr, "outer", 1, 1, HVSoftErrorTagAnalytics, "outer");
    ASSERT_EQ(m_recorder->m_events.size(), 1u);
    EXPECT_TRUE(flagWasSet);
    EXPECT_TRUE(NSSTR("outer")->isEqual(m_recorder->m_events[0].extra->objectForKey(NSSTR("message"))));

    // The guard is per thread and lifted afterwards.
    m_recorder->m_onEvent = nullptr;
    HVSoftErrorLogger::logSoftErrorWithClassName(nullptr, "next", 3, 1, HVSoftErrorTagAnalytics, "next");
    EXPECT_EQ(m_recorder->m_events.size(), 2u);
}

TEST(HVLogLevelName, LowestSetBitNamesTheLevel)
{
    struct Case {
        NSUInteger flags;
        const char* name;
    } cases[] = {
        { 1, "error" }, { 2, "warn" }, { 4, "info" }, { 8, "debug" }, { 16, "verbose" },
        { 1 | 4, "error" }, { 2 | 16, "warn" }, { 8 | 16, "debug" }, { 0xFFFFFFE0u | 16, "verbose" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.flags);
        NSString* name = HVLogLevelName(testCase.flags);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->utf8(), testCase.name);
    }
    EXPECT_EQ(HVLogLevelName(32), nullptr);
}

}
