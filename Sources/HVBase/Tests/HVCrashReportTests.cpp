// HVCrashReportTests.cpp: the crash-report writers, slots, the crash lock,
// thread suspension and the soft-assert records.
#include "HVExceptionHandlerTestSupport.h"

#include <HVBase/HVCrashReport.h>

#include <Foundation/NSDictionary.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace CrashTesting;

namespace {

// What a writer puts on a descriptor.
std::string written(const std::function<void(int fd)>& writer)
{
    int fd = memfd_create("written", MFD_CLOEXEC);
    writer(fd);
    std::string text(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
    pread(fd, text.data(), text.size(), 0);
    close(fd);
    return text;
}

TEST(HVCrashReportTest, NumbersAreWrittenWithoutAFormattingLibrary)
{
    struct Case {
        int64_t value;
        const char* decimal;
    } cases[] = {
        { 0, "0" }, { 7, "7" }, { -42, "-42" }, { 1234567890, "1234567890" },
        { INT64_MAX, "9223372036854775807" }, { INT64_MIN, "-9223372036854775808" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.decimal);
        EXPECT_EQ(written([&](int fd) { HVWriteDecimal(fd, test.value); }), test.decimal);
    }
    EXPECT_EQ(written([](int fd) { HVWriteHexadecimal(fd, 0); }), "0");
    EXPECT_EQ(written([](int fd) { HVWriteHexadecimal(fd, 0x7f00deadbeefULL); }), "0x7f00deadbeef");
    EXPECT_EQ(written([](int fd) { HVWriteBytes(fd, nullptr, 5); HVWriteBytes(fd, "abc", 2); }), "ab");
}

TEST(HVCrashReportTest, MetadataCopiesAreDeep)
{
    char preamble[] = "Device: iPhone; ";
    char params[] = "{\"user\":\"0\"}";
    HVErrorMetadataConfig config { preamble, 16, params, 12, nullptr, 0 };
    HVErrorMetadataConfig* copy = HVErrorMetadataConfigCopy(&config);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->preamble, preamble);
    EXPECT_STREQ(copy->preamble, preamble);
    EXPECT_STREQ(copy->errorParams, params);
    EXPECT_EQ(copy->errorParamsLen, 12u);
    EXPECT_EQ(copy->userAgent, nullptr);
    HVErrorMetadataConfigFree(copy);
    EXPECT_EQ(HVErrorMetadataConfigCopy(nullptr), nullptr);
    HVErrorMetadataConfigFree(nullptr);
}

class HVCrashSlotTest : public ExceptionDirectoryTest {
protected:
    void SetUp() override
    {
        ExceptionDirectoryTest::SetUp();
        for (int i = 0; i < kHVCrashReportSlotCount; ++i) {
            m_paths.push_back(pathOf("error." + std::to_string(i)));
            m_paths.push_back(pathOf("error_params." + std::to_string(i)));
            m_paths.push_back(pathOf("error_user_agent." + std::to_string(i)));
        }
        for (int i = 0; i < kHVCrashReportSlotCount; ++i)
            m_slots[i] = { m_paths[3 * i].data(), m_paths[3 * i + 1].data(), m_paths[3 * i + 2].data() };
        m_timestamps = pathOf("exception_timestamps");
    }

    std::vector<std::string> m_paths;
    HVReportSlot m_slots[kHVCrashReportSlotCount];
    std::string m_timestamps;
    char m_preamble[32] = "Device: iPhone; ";
    char m_params[32] = "{\"user\":\"12\"}";
    char m_agent[32] = "Trellion/4521";
    HVErrorMetadataConfig m_metadata { m_preamble, 16, m_params, 13, m_agent, 13 };
};

TEST_F(HVCrashSlotTest, FifthCrashOnlyAppendsItsTimestamp)
{
    for (int i = 0; i < kHVCrashReportSlotCount; ++i) {
        SCOPED_TRACE(i);
        // The user agent is written only when known.
        m_metadata.userAgent = i == 1 ? nullptr : m_agent;
        EXPECT_EQ(HVClaimReportSlot(m_timestamps.c_str(), &m_metadata, m_slots, kHVCrashReportSlotCount), &m_slots[i]);
        EXPECT_EQ(contentsOf("error_params." + std::to_string(i)), "{\"user\":\"12\"}");
        EXPECT_EQ(exists("error_user_agent." + std::to_string(i)), i != 1);
    }
    EXPECT_EQ(contentsOf("error_user_agent.0"), "Trellion/4521");

    EXPECT_EQ(HVClaimReportSlot(m_timestamps.c_str(), &m_metadata, m_slots, kHVCrashReportSlotCount), nullptr);
    std::string timestamps = contentsOf("exception_timestamps");
    ASSERT_EQ(timestamps.size(), 20u);
    int32_t last;
    std::memcpy(&last, timestamps.data() + 16, 4);
    EXPECT_LE(std::abs(last - static_cast<int32_t>(time(nullptr))), 2);

    // Without errorParams nothing but the timestamp is written.
    for (int i = 0; i < kHVCrashReportSlotCount; ++i)
        unlink(m_slots[i].paramsPath);
    m_metadata.errorParams = nullptr;
    EXPECT_EQ(HVClaimReportSlot(m_timestamps.c_str(), &m_metadata, m_slots, kHVCrashReportSlotCount), nullptr);
    EXPECT_FALSE(exists("error_params.0"));
    EXPECT_EQ(contentsOf("exception_timestamps").size(), 24u);
}

// Parks in a loop of its own until told to stop.
[[gnu::noinline]] void spinUntil(std::atomic<bool>& stop, std::atomic<bool>& started)
{
    started = true;
    while (!stop.load(std::memory_order_relaxed))
        asm volatile("" ::: "memory");
}

TEST_F(HVCrashSlotTest, SignalReportHasHeaderThreadsAndImages)
{
    HVCrashReportPrepare();
    HVStartImageMonitor();
    std::atomic<bool> stop { false }, started { false };
    std::thread other([&] { spinUntil(stop, started); });
    while (!started)
        std::this_thread::yield();

    std::string message = "*** Fatal failure: Bad state 3 for upload";
    HVSignalMessage withMessage { message.c_str(), static_cast<int32_t>(message.size()) };
    const HVReportSlot* slot = HVWriteCrashReport(SIGABRT, nullptr, &m_metadata, m_slots, kHVCrashReportSlotCount, withMessage);
    HVWriteCrashReport(SIGSEGV, nullptr, &m_metadata, m_slots, kHVCrashReportSlotCount, { nullptr, 0 });
    stop = true;
    other.join();
    ASSERT_EQ(slot, &m_slots[0]);

    std::string report = contentsOf("error.0");
    EXPECT_THAT(report, testing::ContainsRegex("^Device: iPhone; time: [0-9]+;\n\nFatal signal 6: \\*\\*\\* Fatal failure: Bad state 3 for upload\n\nThread #0 Crashed:\n"))
        << report;
    EXPECT_THAT(report, testing::ContainsRegex("\nThread #[1-9][0-9]*:\n")) << report;
    EXPECT_THAT(report, testing::ContainsRegex("\nBinary Images:\n *0x[0-9a-f]+ - +0x[0-9a-f]+  HVExceptionHandlerTests x86_64  <[0-9a-f]{40}> /.*/HVExceptionHandlerTests\n"))
        << report;
    EXPECT_NE(report.find(" libc.so.6 "), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");

    EXPECT_THAT(contentsOf("error.1"), testing::ContainsRegex("time: [0-9]+;\n\nFatal signal 11\n\nThread #0 Crashed:\n"));
}

TEST(HVCrashReportTest, ImageListFollowsTheLoader)
{
    HVStartImageMonitor();
    auto images = [] { return written([](int fd) { HVWriteBinaryImages(fd); }); };
    ASSERT_EQ(images().find(" libcrypt.so.1 "), std::string::npos);

    void* library = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    HVUpdateLoadedImages();
    EXPECT_THAT(images(), testing::ContainsRegex("\n0x[0-9a-f]+ - 0x[0-9a-f]+  libcrypt\\.so\\.1 x86_64  <[0-9a-f]+> /[^\n]*/libcrypt\\.so\\.1\n"));
    dlclose(library);
    HVUpdateLoadedImages();
    EXPECT_EQ(images().find(" libcrypt.so.1 "), std::string::npos);
}

TEST(HVCrashReportTest, ImageLineWithoutBuildID)
{
    const uint8_t buildID[] = { 0x0a, 0xbc, 0xff };
    struct Case {
        const uint8_t* buildID;
        size_t length;
        const char* line;
    } cases[] = {
        { nullptr, 0, "0x55d000000000 - 0x55d000001fff  app x86_64  <> /opt/Trellion/app" },
        { buildID, 3, "0x55d000000000 - 0x55d000001fff  app x86_64  <0abcff> /opt/Trellion/app" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        char line[256];
        HVFormatImageLine(line, sizeof line, 0x55d000000000, 0x55d000001fff, "/opt/Trellion/app", "x86_64", test.buildID, test.length);
        EXPECT_STREQ(line, test.line);
    }
    char shortLine[64];
    HVFormatImageLine(shortLine, sizeof shortLine, 0x1000, 0x1fff, "/lib/a.so", "i386", nullptr, 0);
    EXPECT_STREQ(shortLine, "    0x1000 -     0x1fff  a.so i386  <> /lib/a.so");
}

TEST(HVCrashReportTest, ThreadIndexFollowsTheTaskList)
{
    // The test runs on the process's initial thread, listed first.
    EXPECT_EQ(HVCurrentThreadIndex(), 0);
    int otherIndex = -2;
    std::thread([&] { otherIndex = HVCurrentThreadIndex(); }).join();
    EXPECT_GT(otherIndex, 0);
}

TEST(HVCrashReportTest, SuspendedThreadFramesStartWhereItStopped)
{
    HVCrashReportPrepare();
    std::atomic<bool> stop { false }, started { false };
    std::atomic<pid_t> tid { 0 };
    std::thread other([&] {
        tid = gettid();
        spinUntil(stop, started);
    });
    while (!started)
        std::this_thread::yield();

    HVSuspendedThread thread {};
    ASSERT_TRUE(HVSuspendThread(tid, &thread));
    std::string text = written([&](int fd) { HVWriteThreadBacktrace(thread, fd, false); });
    HVResumeThread(&thread);
    // Still running after the resume.
    stop = true;
    other.join();

    ASSERT_THAT(text, testing::ContainsRegex("^0 0x[0-9a-f]+ not symbolicated\n1 0x[0-9a-f]+ not symbolicated\n"));
    uintptr_t pc = std::stoull(text.substr(2), nullptr, 16);
    auto function = reinterpret_cast<uintptr_t>(&spinUntil);
    EXPECT_GE(pc, function);
    EXPECT_LT(pc, function + 512);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_THAT(text, testing::MatchesRegex("([0-9]+ 0x[0-9a-f]+ not symbolicated\n)+\n"));

    // The caller and a thread that is gone cannot be suspended.
    EXPECT_FALSE(HVSuspendThread(gettid(), &thread));
    EXPECT_FALSE(HVSuspendThread(tid, &thread));
}

TEST(HVCrashReportTest, CrashLockPassesOnOnlyWhenTheProcessGoesOn)
{
    HVShouldCrashOnException = 0;
    ASSERT_TRUE(HVCrashLockAcquire());
    auto start = std::chrono::steady_clock::now();
    bool didAcquire = true;
    std::thread([&] { didAcquire = HVCrashLockAcquire(); }).join();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(didAcquire);
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));

    // The waiter that gave up kept its count, so the release hands the lock
    // on instead of keeping it.
    HVCrashLockRelease();
    ASSERT_TRUE(HVCrashLockAcquire());
    HVCrashLockRelease();
    ASSERT_TRUE(HVCrashLockAcquire());
    HVCrashLockRelease();
    HVShouldCrashOnException = 1;
}

TEST(HVCrashReportDeathTest, LockStaysHeldWhileTheProcessIsToCrash)
{
    EXPECT_EXIT({
        HVShouldCrashOnException = 1;
        if (!HVCrashLockAcquire())
            _exit(3);
        HVCrashLockRelease();
        _exit(HVCrashLockAcquire() ? 4 : 5);
    },
        testing::ExitedWithCode(5), "");
}

// MARK: - Soft asserts

using HVSoftAssertRecordTest = ExceptionDirectoryTest;

TEST_F(HVSoftAssertRecordTest, RecordIsNamedAfterSourceLineAndProcess)
{
    HVExceptionHandler& handler = installInProcess();
    handler.setUserAgent(NSSTR("Trellion/4521 (iPhone)"));
    std::string name = "A?B.m.246." + std::to_string(getpid());

    EXPECT_TRUE(HVWriteSoftAssertFile(&handler, "A/B.m", 246, NSSTR("*** Assertion failure: (session)"),
        NSDictionary::dictionaryWithObject(NSSTR("watchdogExpired"), NSSTR("softError"))));
    EXPECT_NE(contentsOf("soft_assert_params" + name).find("\"softError\":\"watchdogExpired\""), std::string::npos);
    EXPECT_EQ(contentsOf("soft_assert_agent" + name), "Trellion/4521 (iPhone)");
    std::string report = contentsOf("soft_assert_error" + name);
    EXPECT_EQ(report.rfind("Device: ", 0), 0u) << report;
    EXPECT_NE(report.find("\n\nFatal signal 6: *** Assertion failure: (session)\n\nThread #0 Crashed:\n"), std::string::npos) << report;
    // The extra field was for this record only, and no crash was counted.
    EXPECT_EQ(handler.errorParamsText().find("softError"), std::string::npos);
    EXPECT_FALSE(exists("exception_timestamps"));

    // Written once per site and process.
    writeFile("soft_assert_error" + name, "kept");
    EXPECT_TRUE(HVWriteSoftAssertFile(&handler, "A/B.m", 246, NSSTR("again"), nullptr));
    EXPECT_EQ(contentsOf("soft_assert_error" + name), "kept");
}

TEST_F(HVSoftAssertRecordTest, LongNamesLoseTheirBeginning)
{
    HVExceptionHandler& handler = installInProcess();
    std::string suffix = ".7." + std::to_string(getpid());
    std::string path(250 - suffix.size(), 'x');
    path.replace(0, 4, "HV/a");
    // NAME is 250 characters; 18 + 250 - 255 = 13 are dropped.
    std::string expected = ("HV?a" + path.substr(4) + suffix).substr(13);
    EXPECT_TRUE(HVWriteSoftAssertFile(&handler, path.c_str(), 7, NSSTR("long"), nullptr));
    EXPECT_EQ(("soft_assert_params" + expected).size(), 255u);
    EXPECT_TRUE(exists("soft_assert_params" + expected));
    EXPECT_TRUE(exists("soft_assert_error" + expected));

    EXPECT_FALSE(HVWriteSoftAssertFile(nullptr, "A/B.m", 1, NSSTR("no handler"), nullptr));
}

TEST_F(HVSoftAssertRecordTest, NonFatalAssertionReachesTheInstalledHandler)
{
    installInProcess();
    HVAssertionsEnabled = true;
    NSObject* session = nullptr;
    int line = __LINE__ + 1;
    HVAssert(session);
    HVAssertionsEnabled = false;
    std::string name = HV_SOURCE_PATH;
    std::replace(name.begin(), name.end(), '/', '?');
    name += "." + std::to_string(line) + "." + std::to_string(getpid());
    EXPECT_NE(contentsOf("soft_assert_error" + name).find("Fatal signal 6: *** Assertion failure: (session)\n"), std::string::npos);
}

}
