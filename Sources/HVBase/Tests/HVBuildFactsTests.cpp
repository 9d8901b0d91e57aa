#include <HVBase/HVBuildInfo.h>
#include <HVBase/HVIsBeingDebugged.h>
#include <HVBase/HVZODovu.h>
#include <HVBase/NSError+NetworkOrServerError.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A bundle directory whose Info.plist holds the given string entries.
Ref<NSBundle> bundleWithInfo(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    std::string path = NSTemporaryDirectory()->utf8() + "build-info-" + std::to_string(getpid()) + "-" + name;
    ::mkdir(path.c_str(), 0700);
    std::ofstream plist(path + "/Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : entries)
        plist << "<key>" << key << "</key><string>" << value << "</string>";
    plist << "</dict></plist>\n";
    plist.close();
    return NSBundle::bundleWithPath(NSString::stringWithUTF8String(path.c_str()).get());
}

std::string text(const Ref<NSString>& string)
{
    return string ? string->utf8() : "<nil>";
}

} // namespace

TEST(HVBuildInfo, VersionsOfABundle)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> entries;
        const char* version;
        const char* major;
        const char* build;
    } cases[] = {
        { "own", { { "HVAppVersion", "12.0-release-3" }, { "CFBundleShortVersionString", "9.0" }, { "CFBundleVersion", "4711" } }, "12.0-release-3", "12.0", "4711" },
        { "empty-own", { { "HVAppVersion", "" }, { "CFBundleShortVersionString", "9.0.1" } }, "9.0.1", "9.0.1", "<nil>" },
        { "short", { { "CFBundleShortVersionString", "3.2.1-release" } }, "3.2.1-release", "3.2.1", "<nil>" },
        { "twice", { { "CFBundleShortVersionString", "5-release-release" } }, "5-release-release", "5", "<nil>" },
        { "none", {}, "<nil>", "<nil>", "<nil>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSBundle> bundle = bundleWithInfo(c.name, c.entries);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(text(HVBuildInfo::appVersionForBundle(bundle.get())), c.version);
        EXPECT_EQ(text(HVBuildInfo::appMajorVersionForBundle(bundle.get())), c.major);
        EXPECT_EQ(text(HVBuildInfo::buildVersionForBundle(bundle.get())), c.build);
    }
}

TEST(HVZODovu, OnlyTheExactLaunchArgumentCounts)
{
    struct Case {
        Ref<NSArray> arguments;
        bool inLab;
    } cases[] = {
        { NSArray::arrayWithObjects({ NSSTR("/bin/app"), NSSTR("perfLab") }), true },
        { NSArray::arrayWithObjects({ NSSTR("/bin/app"), NSSTR("perfLabX") }), false },
        { NSArray::arrayWithObjects({ NSSTR("/bin/app"), NSSTR("-perfLab") }), false },
        { NSArray::arrayWithObjects({ NSSTR("/bin/app") }), false },
        { nullptr, false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HVZODovu::argumentsRequestZODovu(cases[i].arguments.get()), cases[i].inLab);
    }
    EXPECT_FALSE(HVZODovu::inZODovu()); // the test program is not started in the lab
    EXPECT_FALSE(HVDemoApp::enabled());
}

TEST(HVIsBeingDebugged, FollowsTheKernelsTracer)
{
    // This process: the answer agrees with the tracer the kernel names.
    std::ifstream status("/proc/self/status");
    std::string line;
    bool tracedNow = false;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            tracedNow = std::stol(line.substr(10)) != 0;
    }
    EXPECT_EQ(HVIsBeingDebugged(), tracedNow);

    // A child that asks to be traced by this test, seen from both sides.
    // (The child inherits this process's cached answer, so it asks for its
    // own id directly.)
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        raise(SIGSTOP);
        _exit(HVProcessIsTraced(getpid()) ? 1 : 2);
    }
    int result = 0;
    ASSERT_EQ(waitpid(child, &result, 0), child);
    if (WIFEXITED(result) && WEXITSTATUS(result) == 3)
        GTEST_SKIP() << "tracing is not permitted here";
    ASSERT_TRUE(WIFSTOPPED(result));
    EXPECT_TRUE(HVProcessIsTraced(child));
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &result, 0), child);
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 1);

    // A child nobody traces, asked about from here; then a missing process.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        close(pipeFds[1]);
        (void)!read(pipeFds[0], &byte, 1);
        _exit(0);
    }
    close(pipeFds[0]);
    EXPECT_FALSE(HVProcessIsTraced(child));
    close(pipeFds[1]);
    ASSERT_EQ(waitpid(child, &result, 0), child);
    EXPECT_FALSE(HVProcessIsTraced(child));
}

TEST(NSErrorNetworkOrServerError, KindsOfFailure)
{
    struct Case {
        NSString* domain;
        NSInteger code;
        bool network, retryable;
    } cases[] = {
        { NSURLErrorDomain, -1001, true, true },
        { NSURLErrorDomain, -1003, true, true },
        { NSURLErrorDomain, -1009, true, true },
        { NSURLErrorDomain, -1019, true, true },
        { NSURLErrorDomain, -1200, false, true },
        { NSURLErrorDomain, -1008, false, true },
        { NSURLErrorDomain, -1002, false, false },
        { NSSTR("SpdyErrorDomain"), 1, true, true },
        { NSSTR("SpdyErrorDomain"), 2, false, false },
        { NSSTR("SpdyErrorDomain"), 4, true, true },
        { NSSTR("OpenSSLErrorDomain"), 12345, true, true },
        { NSSTR("kCFStreamErrorDomainNetDB"), 8, true, true },
        { NSPOSIXErrorDomain, 54, true, true },
        { NSPOSIXErrorDomain, 61, true, true },
        { NSPOSIXErrorDomain, 2, false, false },
        { NSSTR("OtherDomain"), -1001, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.domain->utf8() << " " << c.code);
        Ref<NSError> error = NSError::errorWithDomain(c.domain, c.code, nullptr);
        EXPECT_EQ(hv::isNetworkError(error.get()), c.network);
        EXPECT_EQ(hv::isRetryableNetworkError(error.get()), c.retryable);
    }
    EXPECT_FALSE(hv::isNetworkError(nullptr));
    EXPECT_FALSE(hv::isRetryableNetworkError(nullptr));
}

TEST(NSErrorNetworkOrServerError, RootUnderlyingError)
{
    Ref<NSError> inner = NSError::errorWithDomain(NSPOSIXErrorDomain, 54, nullptr);
    Ref<NSError> middle = NSError::errorWithDomain(NSURLErrorDomain, -1005, NSDictionary::dictionaryWithObject(inner.get(), NSUnderlyingErrorKey));
    Ref<NSError> outer = NSError::errorWithDomain(NSSTR("App"), 1, NSDictionary::dictionaryWithObject(middle.get(), NSUnderlyingErrorKey));
    EXPECT_EQ(hv::hv_rootUnderlyingError(outer.get()), inner.get());
    EXPECT_EQ(hv::hv_rootUnderlyingError(inner.get()), inner.get());
    EXPECT_EQ(hv::hv_rootUnderlyingError(nullptr), nullptr);
    // Not an error under the key: the chain ends there.
    Ref<NSError> odd = NSError::errorWithDomain(NSSTR("App"), 2, NSDictionary::dictionaryWithObject(NSSTR("text"), NSUnderlyingErrorKey));
    EXPECT_EQ(hv::hv_rootUnderlyingError(odd.get()), odd.get());
}
