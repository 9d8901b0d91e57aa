// HVExceptionHandlerTests.cpp: metadata, exception reports handled
// in-process, the terminate handler's classification, crash loops and
// memory warnings.
#include "HVExceptionHandlerTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSTimer.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <UIKit/UIApplication.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <stdexcept>
#include <unistd.h>

using namespace CrashTesting;

namespace {

class UserAgentSource : public NSObject, public HVUserAgentFormatting {
    OBJC_CLASS(UserAgentSource, NSObject, HVUserAgentFormatting)
public:
    Ref<NSString> formattedUserAgent() override { return NSSTR("Trellion/4521 (formatter)"); }
};

}

OBJC_REGISTER_CLASS(UserAgentSource)

namespace {

using HVExceptionHandlerTest = ExceptionDirectoryTest;

Ref<NSDictionary> errorParams(HVExceptionHandler& handler)
{
    std::string text = handler.errorParamsText();
    Ref<NSData> data = NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
    return Ref<NSDictionary>(dyn_cast<NSDictionary>(NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingOptions(0), nullptr).get()));
}

std::string value(NSDictionary* dictionary, const char* key)
{
    auto* string = dyn_cast<NSString>(dictionary->objectForKey(NSString::stringWithUTF8String(key)));
    return string ? string->utf8() : "(none)";
}

TEST_F(HVExceptionHandlerTest, ErrorParamsSendEmptyIdentityAsZero)
{
    HVExceptionHandler& handler = installInProcess();
    Ref<NSDictionary> params = errorParams(handler);
    ASSERT_TRUE(params);
    EXPECT_EQ(value(params, "user"), "0");
    EXPECT_EQ(value(params, "deviceid"), "0");
    EXPECT_EQ(value(params, "build"), "4521");
    EXPECT_EQ(value(params, "architecture"), "armv7");
    EXPECT_EQ(params->count(), 11u);

    struct Case {
        NSString* userID;
        const char* sent;
    } cases[] = { { NSSTR("100004"), "100004" }, { NSSTR(""), "0" }, { nullptr, "0" } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sent);
        handler.setUserID(test.userID);
        EXPECT_EQ(value(errorParams(handler), "user"), test.sent);
    }

    // Extra fields join errorParams and replace a base key of that name.
    handler.setExceptionInfoString(NSSTR("hotfix-2"), NSSTR("build"));
    handler.setExceptionInfoString(NSSTR("yes"), NSSTR("isEmployee"));
    params = errorParams(handler);
    EXPECT_EQ(value(params, "build"), "hotfix-2");
    EXPECT_EQ(value(params, "isEmployee"), "yes");
    handler.setExceptionInfoString(nullptr, NSSTR("build"));
    handler.setExceptionInfoString(NSSTR("ignored"), nullptr);
    EXPECT_EQ(value(errorParams(handler), "build"), "4521");

    // What the signal path writes follows every change.
    HVErrorMetadataConfig* current = HVSwapSignalMetadata(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_NE(std::string(current->errorParams).find("\"isEmployee\":\"yes\""), std::string::npos);
    HVErrorMetadataConfigFree(HVSwapSignalMetadata(current));
}

TEST_F(HVExceptionHandlerTest, PreambleIsComputedOnceAtSetUp)
{
    Ref<HVExceptionHandler> handler = makeHandler();
    handler->setRunningInShell(true);
    handler->setExceptionInfoString(NSSTR("1"), NSSTR("employee"));
    handler->setupHandlers();
    m_handler = handler;
    const char* layout("Device: iPhone; app_version: [^;]*; build_number: 4521; ios_version: 7\\.1; model: iPhone; "
                      "load_address: 0x[0-9a-f]+; architecture: armv7; jail_broken: no; running_in_shell: yes; employee: 1; ");
    EXPECT_THAT(handler->preamble()->utf8(), testing::MatchesRegex(layout));

    handler->setExceptionInfoString(NSSTR("2"), NSSTR("later"));
    handler->setupHandlers();
    EXPECT_EQ(handler->preamble()->utf8().find("later"), std::string::npos);
}

TEST_F(HVExceptionHandlerTest, JailBrokenWhenTheJailbreakStoresSchemeHasAHandler)
{
    for (bool hasHandler : { false, true }) {
        SCOPED_TRACE(hasHandler);
        ScopedPlatformSettings settings;
        if (hasHandler)
            settings->openableURLSchemes.push_back("czdjb");
        m_handler = makeHandler();
        m_handler->setupHandlers();
        EXPECT_THAT(m_handler->preamble()->utf8(), testing::HasSubstr(hasHandler ? "; jail_broken: yes; " : "; jail_broken: no; "));
    }
}

TEST_F(HVExceptionHandlerTest, HandledExceptionWritesAReportAndTellsEveryone)
{
    HVExceptionHandler& handler = installInProcess();
    auto formatter = make<UserAgentSource>();
    handler.setUserAgentFormatter(Id<HVUserAgentFormatting>(formatter.get()));
    std::vector<std::string> calls;
    handler.setAppSessionExceptionHandlerWithKey(NSSTR("composer"), [&] { calls.push_back("composer"); });
    handler.setAppSessionExceptionHandlerWithKey(NSSTR("feed"), [&] { calls.push_back("feed"); });
    handler.setAppSessionExceptionHandlerWithKey(NSSTR("gone"), [&] { calls.push_back("gone"); });
    handler.clearAppSessionExceptionHandlerWithKey(NSSTR("gone"));
    Ref<NSObject> posted;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(kHVExceptionHandlerWillHandleExceptionNotification,
        nullptr, nullptr, [&](NSNotification* notification) {
            posted = notification->userInfo() ? notification->userInfo()->objectForKey(kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey) : nullptr;
            EXPECT_EQ(notification->object(), &handler);
            calls.push_back("notification");
        });

    auto exception = NSException::exceptionWithName(NSInvalidArgumentException, NSSTR("bad; key: 7"), nullptr);
    handler._handleException(exception);
    NSNotificationCenter::defaultCenter()->removeObserver(token);

    EXPECT_EQ(calls, (std::vector<std::string> { "composer", "feed", "notification" }));
    EXPECT_EQ(posted.get(), exception.get());
    std::string report = contentsOf("error.0");
    EXPECT_THAT(report, testing::ContainsRegex("^Device: iPhone; .*running_in_shell: no; class: NSException; name: NSInvalidArgumentException; "
                                                     "reason: bad key_ 7; time: [0-9]+; backtrace:\n\nThread #0 Crashed:\n"))
        << report;
    EXPECT_NE(report.find("\nBinary Images:\n"), std::string::npos);
    EXPECT_EQ(contentsOf("error_user_agent.0"), "Trellion/4521 (formatter)");
    EXPECT_EQ(std::filesystem::read_symlink(pathOf("error")), pathOf("error.0"));
    EXPECT_EQ(contentsOf("exception_timestamps").size(), 4u);
    Ref<NSArray> contents = handler.getTestErrorFilesContent();
    ASSERT_EQ(contents->count(), 1u);
    EXPECT_EQ(cast<NSString>(contents->objectAtIndex(0))->utf8(), report);

    // Entering the background drops the app-session blocks.
    UIApplication::sharedApplication()->simulateEnterBackground();
    UIApplication::sharedApplication()->resetForTesting();
    calls.clear();
    handler.handleTestException(exception);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HVExceptionHandlerTest, FullSlotsStillRunTheBlocksAndPost)
{
    HVExceptionHandler& handler = installInProcess();
    for (int i = 0; i < kHVCrashReportSlotCount; ++i)
        writeFile("error_params." + std::to_string(i), "{}");
    int blockCalls = 0;
    int notifications = 0;
    handler.setAppSessionExceptionHandlerWithKey(NSSTR("k"), [&] { ++blockCalls; });
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(kHVExceptionHandlerWillHandleExceptionNotification,
        nullptr, nullptr, [&](NSNotification*) { ++notifications; });
    handler.handleTestCXXException(std::runtime_error("fifth"));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(exists("error.0"));
    EXPECT_FALSE(exists("error"));
    EXPECT_EQ(contentsOf("exception_timestamps").size(), 4u);
}

struct Thrown {
    std::function<void()> raise;
    const char* line;
};

TEST_F(HVExceptionHandlerTest, TerminateHandlerNamesWhatWasThrown)
{
    installInProcess();
    static const std::logic_error pointed("pointed at");
    Thrown cases[] = {
        { [] { NSException::raise(NSRangeException, "index %d beyond bounds", 9); },
            "class: NSException; name: NSRangeException; reason: index 9 beyond bounds;" },
        { [] { throw Ref<NSObject>(make<NSObject>()); },
            "class: Unknown Objective-C exception class; name: Unknown Objective-C exception name; reason: Unknown Objective-C exception reason;" },
        { [] { throw std::out_of_range("vector: 12"); },
            "class: std__out_of_range; name: Unhandled C++ exception; reason: vector_ 12;" },
        { [] { throw &pointed; },
            "class: std__logic_error; name: Unhandled C++ exception; reason: pointed at;" },
        { [] { throw 7; }, "class: int; name: int; reason: ZXing probably threw an int;" },
        { [] { throw 2.5; }, "class: Unknown C++ error class; name: Unknown C++ error name; reason: Unknown C++ error reason;" },
    };
    for (const Thrown& test : cases) {
        SCOPED_TRACE(test.line);
        for (const char* name : { "error.0", "error_params.0", "error_user_agent.0" })
            unlink(pathOf(name).c_str());
        try {
            test.raise();
        } catch (...) {
            HVTerminateHandler();
        }
        EXPECT_NE(contentsOf("error.0").find(test.line), std::string::npos) << contentsOf("error.0");
    }
    EXPECT_FALSE(exists("error.1"));
}

TEST_F(HVExceptionHandlerTest, SignalHandledInProcessKeepsTheMetadataForTheNextOne)
{
    HVExceptionHandler& handler = installInProcess();
    handler.handleTestSignal(SIGSEGV);
    handler.setUserID(NSSTR("100004"));
    handler.handleTestSignal(SIGBUS);

    EXPECT_THAT(contentsOf("error.0"), testing::ContainsRegex("running_in_shell: no; time: [0-9]+;\n\nFatal signal 11\n\nThread #0 Crashed:\n"));
    EXPECT_THAT(contentsOf("error.1"), testing::ContainsRegex("running_in_shell: no; time: [0-9]+;\n\nFatal signal 7\n\nThread #0 Crashed:\n"));
    EXPECT_EQ(value(errorParams(handler), "user"), "100004");
    EXPECT_NE(contentsOf("error_params.1").find("\"user\":\"100004\""), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(pathOf("error")), pathOf("error.1"));
    EXPECT_EQ(handler.getTestErrorFilePath()->utf8(), pathOf("error"));
    EXPECT_EQ(contentsOf("exception_timestamps").size(), 8u);
}

TEST_F(HVExceptionHandlerTest, UnknownExceptionInfo)
{
    HVExceptionHandler& handler = installInProcess();
    std::string text = handler.getExceptionInfo(nullptr)->utf8();
    EXPECT_NE(text.find("class: Unknown exception class; name: Unknown exception; reason: Unknown exception reason; time: "), std::string::npos);
    EXPECT_THAT(text, testing::ContainsRegex("Thread #0 Crashed:\n.+\n"));
}

TEST_F(HVExceptionHandlerTest, CrashLoopCountsRecentCrashes)
{
    Ref<HVExceptionHandler> handler = makeHandler();
    int32_t now = static_cast<int32_t>(time(nullptr));
    struct Case {
        const char* name;
        std::vector<int32_t> times;
        bool isLoop;
    } cases[] = {
        { "no file", {}, false },
        { "one crash", { now - 1 }, false },
        { "two recent", { now - 10, now - 1 }, true },
        { "second-to-last too old", { now - 31, now - 1 }, false },
        { "second-to-last in the future", { now + 60, now }, false },
        { "five, the last two old", { now, now, now, now - 40, now - 40 }, false },
        { "six whatever their times", { 1, 2, 3, 4, 5, 6 }, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        unlink(pathOf("exception_timestamps").c_str());
        if (!test.times.empty())
            writeFile("exception_timestamps", std::string(reinterpret_cast<const char*>(test.times.data()), 4 * test.times.size()));
        EXPECT_EQ(handler->_hasAppCrashedTooMuchRecently(), test.isLoop);
    }
}

TEST_F(HVExceptionHandlerTest, ActiveApplicationForgetsItsCrashesAfterFiveSeconds)
{
    Testing::ManualClock clock;
    installInProcess();
    writeFile("exception_timestamps", std::string(8, '\1'));
    UIApplication::sharedApplication()->simulateResignActive();
    UIApplication::sharedApplication()->simulateBecomeActive();
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    clock.advance(4.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_TRUE(exists("exception_timestamps"));
    clock.advance(1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("exception_timestamps"); }));
}

TEST_F(HVExceptionHandlerTest, CrashLoopingBackgroundLaunchEnds)
{
    int32_t now = static_cast<int32_t>(time(nullptr));
    int32_t times[] = { now - 3, now - 2 };
    writeFile("exception_timestamps", std::string(reinterpret_cast<const char*>(times), sizeof times));
    EXPECT_EXIT({
        UIApplication::sharedApplication()->simulateEnterBackground();
        makeHandler()->setupExceptionHandlers();
        _exit(9);
    },
        testing::ExitedWithCode(0), "");

    // In the foreground the same history is no reason to stop.
    m_handler = makeHandler();
    m_handler->setupExceptionHandlers();
    HVExceptionHandler::setShouldCrashOnException(false);
}

TEST_F(HVExceptionHandlerTest, MemoryWarningIsLoggedUntilSurvived)
{
    Testing::ManualClock clock;
    HVExceptionHandler& handler = installInProcess();
    handler.handleMemoryWarning();
    EXPECT_FALSE(exists("memory_warning_log"));

    handler.setShouldObserveMemoryWarnings(true);
    handler.handleMemoryWarning();
    EXPECT_EQ(contentsOf("memory_warning_log"), "foreground");
    clock.advance(1.5);
    // The second warning moves the survival time instead of writing again.
    writeFile("memory_warning_log", "foreground (first)");
    handler.handleMemoryWarning();
    clock.advance(1.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(contentsOf("memory_warning_log"), "foreground (first)");
    clock.advance(0.6);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("memory_warning_log"); }));
    EXPECT_EQ(handler.memoryWarningSurvivalTimer(), nullptr);

    // A death after a warning is found at the next start.
    UIApplication::sharedApplication()->simulateEnterBackground();
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    handler.handleMemoryWarning();
    EXPECT_EQ(contentsOf("memory_warning_log"), "background");
    UIApplication::sharedApplication()->resetForTesting();
    Ref<HVExceptionHandler> next = makeHandler();
    next->_checkMemoryWarningLogs();
    ASSERT_TRUE(next->memoryWarningCrashLog());
    EXPECT_EQ(value(next->memoryWarningCrashLog(), "application_state"), "background");
    EXPECT_FALSE(exists("memory_warning_log"));

    // Turning observation off stops the survival and removes the log.
    handler.handleMemoryWarning();
    handler.setShouldObserveMemoryWarnings(false);
    EXPECT_FALSE(exists("memory_warning_log"));
    EXPECT_EQ(handler.memoryWarningSurvivalTimer(), nullptr);
}

TEST_F(HVExceptionHandlerTest, AssertFilenamesLeaveOutThisProcess)
{
    HVExceptionHandler& handler = installInProcess();
    std::string own = "soft_assert_paramsA?B.m.1." + std::to_string(getpid());
    writeFile(own, "{}");
    writeFile("soft_assert_paramsA?B.m.1.999999", "{}");
    writeFile("soft_assert_errorA?B.m.1.999999", "x");
    writeFile("error_params.0", "{}");
    Ref<NSArray> names = handler.getAssertFilenames();
    ASSERT_EQ(names->count(), 1u);
    EXPECT_EQ(cast<NSString>(names->objectAtIndex(0))->utf8(), "soft_assert_paramsA?B.m.1.999999");
}

TEST(HVExceptionHandlerStaticTest, URLEncodeStringEscapesReservedCharacters)
{
    struct Case {
        const char* input;
        const char* encoded;
    } cases[] = {
        { "plain-text_1.2~", "plain-text_1.2~" },
        { "a b", "a%20b" },
        { ":/?#[]@!$&'()*+,;=", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D" },
        { "50% <x>", "50%25%20%3Cx%3E" },
        { "é", "%C3%A9" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.input);
        EXPECT_EQ(HVExceptionHandler::URLEncodeString(NSString::stringWithUTF8String(test.input))->utf8(), test.encoded);
    }
    EXPECT_FALSE(HVExceptionHandler::URLEncodeString(nullptr));
}

}
