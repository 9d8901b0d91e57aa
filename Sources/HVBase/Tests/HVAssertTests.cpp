// HVAssertTests.cpp: the assertion macros, the core and the soft-assert
// hand-off.
#include <HVBase/HVAssert.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSThread.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using HVAssertTest = SoftAssertCapture;

TEST_F(HVAssertTest, SourcePathIsRelativeToTheSourcesDirectory)
{
    EXPECT_STREQ(HV_SOURCE_PATH, "HVBase/Tests/HVAssertTests.cpp");
    static_assert(std::string_view(HVSourcePathFromFileName("/src/Sources/HVBase/A.cpp", "/src/Sources/")) == "HVBase/A.cpp");
    static_assert(std::string_view(HVSourcePathFromFileName("/elsewhere/A.cpp", "/src/Sources/")) == "/elsewhere/A.cpp");
    static_assert(std::string_view(HVSourcePathFromFileName("../../Sources/HVBase/A.cpp", "/src/Sources/")) == "HVBase/A.cpp");
    static_assert(std::string_view(HVSourcePathFromFileName("../Platform/A.cpp", "/src/Sources/")) == "../Platform/A.cpp");

    NSObject* session = nullptr;
    int line = __LINE__ + 1;
    HVAssert(session);
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sourcePath, "HVBase/Tests/HVAssertTests.cpp");
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].message, "*** Assertion failure: (session)");
    EXPECT_EQ(records[0].extra.get(), nullptr);
}

TEST_F(HVAssertTest, NonFatalMacrosBuildTheirMessages)
{
    NSObject* session = nullptr;
    int count = 7;
    HVAssert(session);
    HVAssert(count <= 5, "Too many scrollers: %d", count);
    HVAssert(count <= 5, "");
    HVAssert(count <= 5, NSSTR("%@ of %d"), NSSTR("seven"), 5);
    HVAssertWithConditionText(count <= 5, "!(threadTrace.previousTrace)", "reuse");
    HVAssertWithConditionText(count <= 5, "(links)");
    HVFailAssert("Unexpected notification: %@", NSSTR("HVSessionHasUser"));
    HVAssertNotReached();
    HVAssertNotMainThread();
    HVCAssertNotMainThread();
    HVAssertMainThread();
    HVAssert(count == 7, "passing assertions report nothing");

    std::thread([] {
        HVAssertMainThread();
        HVCAssertMainThread();
        HVAssertNotMainThread();
    }).join();

    EXPECT_EQ(takeAssertions(), (std::vector<std::string> {
        "*** Assertion failure: (session)",
        "*** Assertion failure: Too many scrollers: 7",
        "*** Assertion failure: (count <= 5)",
        "*** Assertion failure: seven of 5",
        "*** Assertion failure: reuse",
        "*** Assertion failure: (links)",
        "*** Assertion failure: Unexpected notification: HVSessionHasUser",
        "*** Assertion failure: not reached assertion",
        "*** Assertion failure: This method must be called off the main thread",
        "*** Assertion failure: This function must be called off the main thread",
        "*** Assertion failure: This method must be called on the main thread",
        "*** Assertion failure: This function must be called on the main thread",
    }));
}

TEST_F(HVAssertTest, ConditionTextStandsInForANilOrEmptyFormat)
{
    HVReportAssertionFailure("HVBase/HVCoreLocaleImpl.mm", 12, 0, "(session)");
    NSString* noFormat = nullptr;
    HVReportAssertionFailure("HVBase/HVCoreLocaleImpl.mm", 13, 0, "__objc_no", noFormat);
    HVReportAssertionFailure("HVBase/HVCoreLocaleImpl.mm", 14, 0, "(x)", NSSTR(""));
    // Only the low byte of the fatal flag counts: 0x100 is not fatal.
    int fatalFlag = 0x100;
    HVReportAssertionFailure("HVBase/HVCoreLocaleImpl.mm", 15, static_cast<signed char>(fatalFlag), "(y)", "%d%%", 50);
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    std::vector<std::string> messages;
    for (const SoftAssertRecorder::Record& record : records)
        messages.push_back(record.message);
    EXPECT_EQ(messages, (std::vector<std::string> {
        "*** Assertion failure: (session)",
        "*** Assertion failure: __objc_no",
        "*** Assertion failure: (x)",
        "*** Assertion failure: 50%",
    }));
    EXPECT_EQ(records[0].sourcePath, "HVBase/HVCoreLocaleImpl.mm");
    EXPECT_EQ(records[3].line, 15);
}

TEST_F(HVAssertTest, SwitchOffEvaluatesNothing)
{
    HVAssertionsEnabled = false;
    int evaluations = 0;
    auto failing = [&] {
        ++evaluations;
        return false;
    };
    auto argument = [&] {
        ++evaluations;
        return 1;
    };
    HVAssert(failing());
    HVAssert(failing(), "%d", argument());
    HVFailAssert("%d", argument());
    HVAssertNotReached();
    std::thread([] { HVAssertMainThread(); }).join();
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(takeAssertions().empty());

    HVAssertionsEnabled = true;
    HVAssert(failing(), "%d", argument());
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST_F(HVAssertTest, HandOffNeedsAHandlerThatLogsAsserts)
{
    Ref<NSDictionary> extra = NSDictionary::dictionaryWithObject(NSSTR("watchdogExpired"), NSSTR("softError"));
    EXPECT_TRUE(HVExceptionHandlerLogSoftAssertWithInfo("HVFoundation/HVWatchdogTimer.m", -3, NSSTR("expired"), extra));
    std::vector<SoftAssertRecorder::Record> records = recorder().takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].extra.get(), extra.get());
    EXPECT_EQ(records[0].line, -3);

    recorder().setWriteResult(false);
    EXPECT_FALSE(HVExceptionHandlerLogSoftAssert("A.m", 1, NSSTR("write failed")));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "write failed" });

    recorder().setAssertLoggingSupported(false);
    EXPECT_FALSE(HVExceptionHandlerLogSoftAssert("A.m", 1, NSSTR("unsupported")));
    HVAssertNotReached();
    EXPECT_TRUE(takeAssertions().empty());

    // Without a handler the failure is dropped and the code goes on.
    HVSetCurrentExceptionHandler(nullptr);
    EXPECT_FALSE(HVExceptionHandlerLogSoftAssert("A.m", 1, NSSTR("dropped")));
    bool wentOn = false;
    HVAssertNotReached();
    wentOn = true;
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(takeAssertions().empty());
}

// The shared capture: every thread's failures reach it, and a capture that
// ends puts back the handler and switch it found (here an outer capture).
TEST(ScopedSoftAssertCapture, RecordsEveryThreadAndPutsBackWhatItFound)
{
    ScopedSoftAssertCapture outer;
    {
        ScopedSoftAssertCapture inner;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < 50; ++i)
                    HVFailAssert("busy");
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(inner.takeAssertionReasons(), std::vector<std::string>(200, "busy"));
    }
    EXPECT_EQ(HVCurrentExceptionHandler().object(), &outer.recorder());
    HVFailAssert("after");
    EXPECT_EQ(outer.takeAssertions(), std::vector<std::string> { "*** Assertion failure: after" });
}

// In the child: on abort, writes the stored fatal message the way the
// crash-report writer reads it.
static void printFatalMessage(int)
{
    char line[512];
    int length = std::snprintf(line, sizeof line, "stored[%s] length=%d\n",
        HVFatalSignalMessage.text ? HVFatalSignalMessage.text : "(null)", HVFatalSignalMessage.length);
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, static_cast<size_t>(length));
}

static void catchAbort()
{
    struct sigaction action {};
    action.sa_handler = printFatalMessage;
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGABRT, &action, nullptr);
}

TEST(HVAssertDeathTest, FatalAssertionStoresItsMessageAndAborts)
{
    // The switch stays off: fatal assertions ignore it.
    ASSERT_FALSE(HVAssertionsEnabled);
    EXPECT_EXIT({
        catchAbort();
        bool overridden = false;
        HVFatalAssert(overridden, "Must override segmentString is derived class");
    },
        testing::KilledBySignal(SIGABRT), "stored\\[\\*\\*\\* Fatal failure: Must override segmentString is derived class\\] length=63");

    EXPECT_EXIT({
        catchAbort();
        HVFatalFailAssert("Bad state %d for %@", 3, NSSTR("upload"));
    },
        testing::KilledBySignal(SIGABRT), "stored\\[\\*\\*\\* Fatal failure: Bad state 3 for upload\\] length=41");

    EXPECT_EXIT({
        catchAbort();
        NSObject* queue = nullptr;
        HVFatalAssert(queue, "");
    },
        testing::KilledBySignal(SIGABRT), "stored\\[\\*\\*\\* Fatal failure: \\(queue\\)\\] length=26");
}

TEST(HVAssertDeathTest, PassingFatalAssertionGoesOn)
{
    int evaluations = 0;
    HVFatalAssert(++evaluations == 1, "not reached");
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(HVFatalSignalMessage.text, nullptr);
}

}
