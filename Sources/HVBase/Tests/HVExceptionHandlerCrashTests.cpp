// HVExceptionHandlerCrashTests.cpp: a child process dies in each way the
// handler catches; the next start finds its report and uploads it to a
// real HTTP server on loopback.
//
// Death tests re-run this binary for the dying child (see TestMain.cpp); it
// inherits the exception directory and ASAN_OPTIONS from the environment.
#include "HVExceptionHandlerTestSupport.h"
#include "URLTestServer.h"


#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>
#include <dispatch/queue.h>
#include <dispatch/thread.h>
#include <pthread/hooks.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace CrashTesting;

namespace {

// MARK: - Ways to die

void segmentationFault()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void busError()
{
    // A mapping past the end of an empty file.
    int fd = memfd_create("empty", MFD_CLOEXEC);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    [[maybe_unused]] volatile int value = *static_cast<volatile int*>(page);
}

void illegalInstruction()
{
    __builtin_trap();
}

volatile int zero = 0;

__attribute__((no_sanitize("undefined"))) void divisionByZero()
{
    [[maybe_unused]] volatile int result = 10 / zero;
}

void breakpoint()
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#else
    raise(SIGTRAP);
#endif
}

void abortProcess()
{
    abort();
}

volatile bool keepRecursing = true;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    return keepRecursing ? recurse(depth + 1) + frame[0] : 0;
}

void stackOverflow()
{
    recurse(0);
}

// Threads the platform starts after set-up.
[[noreturn]] void stackOverflowOnWorker()
{
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [] { recurse(0); });
    for (;;)
        pause();
}

[[noreturn]] void stackOverflowOnNSThread()
{
    NSThread::detachNewThreadWithBlock([] { recurse(0); });
    for (;;)
        pause();
}

void fatalAssertion()
{
    bool overridden = false;
    HVFatalAssert(overridden, "Must override segmentString is derived class");
}

// Uncaught on a thread of its own: the test framework would catch it on the
// test's thread.
void uncaughtNSException()
{
    std::thread([] { NSException::raise(NSInternalInconsistencyException, "Invalid update: %d rows", 3); }).join();
}

void uncaughtCXXException()
{
    std::thread([] { throw std::length_error("basic_string::_M_create"); }).join();
}

void uncaughtInt()
{
    std::thread([] { throw 42; }).join();
}

struct Crash {
    const char* name;
    void (*die)();
    int signalNumber;
    // What the report says after the preamble.
    const char* reportHeader;
};

const Crash kCrashes[] = {
    { "SIGSEGV", segmentationFault, SIGSEGV, "time: [0-9]+;\n\nFatal signal 11\n\nThread #0 Crashed:\n" },
    { "SIGBUS", busError, SIGBUS, "time: [0-9]+;\n\nFatal signal 7\n\nThread #0 Crashed:\n" },
    { "SIGILL", illegalInstruction, SIGILL, "time: [0-9]+;\n\nFatal signal 4\n\nThread #0 Crashed:\n" },
    { "SIGFPE", divisionByZero, SIGFPE, "time: [0-9]+;\n\nFatal signal 8\n\nThread #0 Crashed:\n" },
    { "SIGABRT", abortProcess, SIGABRT, "time: [0-9]+;\n\nFatal signal 6\n\nThread #0 Crashed:\n" },
    { "SIGTRAP", breakpoint, SIGTRAP, "time: [0-9]+;\n\nFatal signal 5\n\nThread #0 Crashed:\n" },
    { "StackOverflow", stackOverflow, SIGSEGV, "time: [0-9]+;\n\nFatal signal 11\n\nThread #0 Crashed:\n" },
    { "StackOverflowOnWorker", stackOverflowOnWorker, SIGSEGV, "time: [0-9]+;\n\nFatal signal 11\n\nThread #[1-9][0-9]* Crashed:\n" },
    { "StackOverflowOnNSThread", stackOverflowOnNSThread, SIGSEGV, "time: [0-9]+;\n\nFatal signal 11\n\nThread #[1-9][0-9]* Crashed:\n" },
    { "FatalAssertion", fatalAssertion, SIGABRT,
        "time: [0-9]+;\n\nFatal signal 6: \\*\\*\\* Fatal failure: Must override segmentString is derived class\n\nThread #0 Crashed:\n" },
    { "UncaughtNSException", uncaughtNSException, SIGABRT,
        "class: NSException; name: NSInternalInconsistencyException; reason: Invalid update_ 3 rows; time: [0-9]+; backtrace:\n\nThread #[1-9][0-9]* Crashed:\n" },
    { "UncaughtCXXException", uncaughtCXXException, SIGABRT,
        "class: std__length_error; name: Unhandled C\\+\\+ exception; reason: basic_string___M_create; time: [0-9]+; backtrace:\n\nThread #[1-9][0-9]* Crashed:\n" },
    { "UncaughtInt", uncaughtInt, SIGABRT,
        "class: int; name: int; reason: ZXing probably threw an int; time: [0-9]+; backtrace:\n\nThread #[1-9][0-9]* Crashed:\n" },
};

// The child: a production handler as at start-up, a second thread to show in
// the report, then the crash.
[[noreturn]] void setUpAndDie(const Crash& crash)
{
    Ref<HVExceptionHandler> handler = makeHandler(true);
    handler->setUserID(NSSTR("100004"));
    handler->setUserAgent(NSSTR("Trellion/4521 (crash test)"));
    handler->setupExceptionHandlers();
    std::thread([] { pause(); }).detach();
    crash.die();
    _exit(99);
}

class HVExceptionHandlerCrashTest : public ExceptionDirectoryTest, public testing::WithParamInterface<Crash> {
protected:
    void SetUp() override
    {
        ExceptionDirectoryTest::SetUp();
        // The handler under test replaces the sanitizer's fatal-signal
        // handlers; these keep the sanitizer from installing them at all, so
        // the child dies as a production process would. The child reads them
        // when it starts.
        m_environment.set("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:use_sigaltstack=0:detect_leaks=0");
    }

    Testing::ScopedEnvironment m_environment;
};

TEST_P(HVExceptionHandlerCrashTest, NextStartFindsAndUploadsTheReport)
{
    const Crash& crash = GetParam();
    // Only the signal path writes the header to standard error.
    std::string stderrPattern = crash.reportHeader[0] == 'c' ? "" : "Fatal signal " + std::to_string(crash.signalNumber);
    EXPECT_EXIT(setUpAndDie(crash), testing::KilledBySignal(crash.signalNumber), stderrPattern);

    std::string report = contentsOf("error.0");
    EXPECT_THAT(report, testing::ContainsRegex(std::string("^Device: iPhone; app_version: [^\n]*running_in_shell: no; ") + crash.reportHeader))
        << report;
    EXPECT_THAT(report, testing::ContainsRegex("\nThread #[1-9][0-9]*:\n")) << report;
    EXPECT_THAT(report, testing::ContainsRegex("\nBinary Images:\n.* HVExceptionHandlerTests x86_64  <[0-9a-f]+> ")) << report;
    EXPECT_EQ(std::filesystem::read_symlink(pathOf("error")), pathOf("error.0"));
    EXPECT_EQ(contentsOf("error_user_agent.0"), "Trellion/4521 (crash test)");
    EXPECT_EQ(contentsOf("exception_timestamps").size(), 4u);
    EXPECT_FALSE(exists("error.1"));

    // The next start.
    URLTests::TestHTTPServer server([](const URLTests::ReceivedRequest&, URLTests::Exchange& exchange) { exchange.respond(200, {}, "ok"); });
    Ref<HVExceptionHandler> next = makeHandler(true);
    next->setExceptionURL(NSURL::URLWithString(string(server.url("/a/solvary_exception_log.php"))));
    next->setUserIsEmployee(true);
    EXPECT_EQ(next->sendExceptionToServer(), 1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("error.0"); }, 10));

    ASSERT_EQ(server.requests().size(), 1u);
    const URLTests::ReceivedRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/a/solvary_exception_log.php");
    EXPECT_EQ(request.field("User-Agent"), "Trellion/4521 (crash test)");
    EXPECT_EQ(request.field("Content-Type"), "application/x-www-form-urlencoded");
    std::map<std::string, std::string> fields = formFields(request.body);
    EXPECT_EQ(fields["data"], report);
    EXPECT_EQ(fields["user"], "100004");
    EXPECT_EQ(fields["appid"], "6628568379");

    // Uploaded: the slot is free again, its copy stays as the last exception.
    EXPECT_FALSE(exists("error_params.0"));
    EXPECT_FALSE(exists("error_user_agent.0"));
    EXPECT_EQ(contentsOf("last_exception.0"), report);
    Ref<NSData> last = next->lastExceptionData();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->view(), report);
    next->setUserIsEmployee(false);
}

INSTANTIATE_TEST_SUITE_P(EachWayToDie, HVExceptionHandlerCrashTest, testing::ValuesIn(kCrashes),
    [](const testing::TestParamInfo<Crash>& info) { return std::string(info.param.name); });

// MARK: - Alternate stacks of started threads

// The permissions of the mapping holding `address` ("rw-p"), or "" when
// nothing is mapped there.
std::string protectionAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        char permissions[5] = {};
        if (sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3 && start <= uintptr_t(address) && uintptr_t(address) < end)
            return permissions;
    }
    return "";
}

// What a hook chained above the handler's sees of the thread's alternate
// stack: before the handler's hook at the start, after it at the end.
struct StackObservations {
    stack_t beforeStart {};
    stack_t afterTerminate {};
};
Lock s_observedLock;
std::map<pthread_t, StackObservations> s_observed GUARDED_BY(s_observedLock);
std::atomic<pthread_introspection_hook_t> s_handlerHook;

void observeAroundHandlerHook(unsigned int event, pthread_t thread, void* address, size_t size)
{
    stack_t current {};
    if (event == PTHREAD_INTROSPECTION_THREAD_START) {
        sigaltstack(nullptr, &current);
        Locker locker { s_observedLock };
        s_observed[thread].beforeStart = current;
    }
    if (pthread_introspection_hook_t handlerHook = s_handlerHook.load())
        handlerHook(event, thread, address, size);
    if (event == PTHREAD_INTROSPECTION_THREAD_TERMINATE) {
        sigaltstack(nullptr, &current);
        Locker locker { s_observedLock };
        s_observed[thread].afterTerminate = current;
    }
}

using HVExceptionHandlerThreadStackTest = ExceptionDirectoryTest;

TEST_F(HVExceptionHandlerThreadStackTest, StartedThreadsGetAGuardedStackOfTheirOwnThatIsFreedAtTheirEnd)
{
    installInProcess();
    stack_t installer {};
    ASSERT_EQ(sigaltstack(nullptr, &installer), 0);
    ASSERT_FALSE(installer.ss_flags & SS_DISABLE);

    s_handlerHook = pthread_introspection_hook_install(observeAroundHandlerHook);
    ASSERT_NE(s_handlerHook.load(), nullptr);
    stack_t own[2] {};
    std::string guard[2];
    // Two at once, so each must have its own.
    std::atomic<int> started { 0 };
    pthread_t threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = dispatch_thread_start_joinable([&, i] {
            sigaltstack(nullptr, &own[i]);
            guard[i] = protectionAt(static_cast<char*>(own[i].ss_sp) - 1);
            ++started;
            while (started.load() < 2)
                sched_yield();
        });
    }
    for (pthread_t thread : threads)
        dispatch_thread_join(thread);
    pthread_introspection_hook_install(s_handlerHook.load());

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(own[i].ss_flags & SS_DISABLE);
        EXPECT_GE(own[i].ss_size, 64u * 1024);
        EXPECT_NE(own[i].ss_sp, installer.ss_sp);
        EXPECT_EQ(guard[i], "---p");
        // Unmapped once the thread has ended.
        EXPECT_EQ(protectionAt(own[i].ss_sp), "");
        // Its end put back the stack it had before.
        Locker locker { s_observedLock };
        const StackObservations& observed = s_observed[threads[i]];
        EXPECT_EQ(observed.afterTerminate.ss_flags & SS_DISABLE, observed.beforeStart.ss_flags & SS_DISABLE);
        if (!(observed.beforeStart.ss_flags & SS_DISABLE)) {
            EXPECT_EQ(observed.afterTerminate.ss_sp, observed.beforeStart.ss_sp);
        }
    }
    EXPECT_NE(own[0].ss_sp, own[1].ss_sp);
    // The installing thread keeps its own.
    stack_t now {};
    sigaltstack(nullptr, &now);
    EXPECT_EQ(now.ss_sp, installer.ss_sp);
}

}
