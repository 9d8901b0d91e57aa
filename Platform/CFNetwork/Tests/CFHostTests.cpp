// Host-name resolution: asynchronous on the run loop with the resolver's
// order kept, synchronous without a client, failures in the NetDB domain,
// and cancellation.
#include <CFNetwork/CFHost.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedHostAddresses.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

std::vector<std::string> addressTexts(NSArray* addresses)
{
    std::vector<std::string> texts;
    if (!addresses)
        return texts;
    for (NSObject* object : *addresses) {
        auto* data = cast<NSData>(object);
        auto* address = static_cast<const sockaddr*>(data->bytes());
        char text[INET6_ADDRSTRLEN] = {};
        if (address->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
        else
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof(text));
        texts.push_back(text);
    }
    return texts;
}

struct Answer {
    int calls { 0 };
    CFHostInfoType type { kCFHostNames };
    CFStreamError error;
    bool mainThread { false };
    int retains { 0 };
};

void callback(CFHostRef, CFHostInfoType type, const CFStreamError* error, void* info)
{
    auto* answer = static_cast<Answer*>(info);
    ++answer->calls;
    answer->type = type;
    answer->error = *error;
    answer->mainThread = NSThread::isMainThread();
}

CFHostClientContext contextFor(Answer* answer)
{
    CFHostClientContext context;
    context.info = answer;
    context.retain = [](const void* info) -> const void* {
        ++static_cast<Answer*>(const_cast<void*>(info))->retains;
        return info;
    };
    context.release = [](const void* info) { --static_cast<Answer*>(const_cast<void*>(info))->retains; };
    return context;
}

TEST(CFHost, ResolvesOnTheRunLoopInTheResolversOrder)
{
    Testing::ScopedHostAddresses addresses("resolved.test", { "10.1.2.3", "2001:db8::7", "93.184.216.34" });
    Ref<CFHost> host = CFHostCreateWithName(kCFAllocatorDefault, NSSTR("resolved.test"));
    Answer answer;
    CFHostClientContext context = contextFor(&answer);
    ASSERT_TRUE(CFHostSetClient(host, callback, &context));
    EXPECT_EQ(answer.retains, 1);
    CFHostScheduleWithRunLoop(host, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    CFStreamError error;
    ASSERT_TRUE(CFHostStartInfoResolution(host, kCFHostAddresses, &error));
    EXPECT_FALSE(CFHostStartInfoResolution(host, kCFHostAddresses, &error)) << "one resolution at a time";
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return answer.calls > 0; }));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.mainThread);
    EXPECT_EQ(answer.type, kCFHostAddresses);
    EXPECT_EQ(answer.error.domain, 0);
    bool resolved = false;
    Ref<NSArray> found = CFHostGetAddressing(host, &resolved);
    EXPECT_TRUE(resolved);
    EXPECT_EQ(addressTexts(found), (std::vector<std::string> { "10.1.2.3", "2001:db8::7", "93.184.216.34" }));
    CFHostSetClient(host, nullptr, nullptr);
    EXPECT_EQ(answer.retains, 0);
}

TEST(CFHost, WithoutAClientTheResolutionBlocksAndFailuresAreNetDBErrors)
{
    Testing::ScopedHostAddresses addresses("sync.test", { "127.0.0.1" });
    Ref<CFHost> host = CFHostCreateWithName(kCFAllocatorDefault, NSSTR("sync.test"));
    CFStreamError error;
    ASSERT_TRUE(CFHostStartInfoResolution(host, kCFHostAddresses, &error));
    EXPECT_EQ(addressTexts(CFHostGetAddressing(host, nullptr)), (std::vector<std::string> { "127.0.0.1" }));
    EXPECT_EQ(str(cast<NSString>(CFHostGetNames(host, nullptr)->objectAtIndex(0))), "sync.test");

    Ref<CFHost> missing = CFHostCreateWithName(kCFAllocatorDefault, NSSTR("no-such-host.invalid"));
    Answer answer;
    CFHostClientContext context = contextFor(&answer);
    CFHostSetClient(missing, callback, &context);
    CFHostScheduleWithRunLoop(missing, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    ASSERT_TRUE(CFHostStartInfoResolution(missing, kCFHostAddresses, &error));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return answer.calls > 0; }, 20));
    EXPECT_EQ(answer.error.domain, kCFStreamErrorDomainNetDB);
    EXPECT_NE(answer.error.error, 0);
    bool resolved = true;
    EXPECT_FALSE(CFHostGetAddressing(missing, &resolved));
    EXPECT_FALSE(resolved);
    EXPECT_FALSE(CFHostStartInfoResolution(missing, kCFHostReachability, &error));
    EXPECT_EQ(error.domain, kCFStreamErrorDomainPOSIX);
}

TEST(CFHost, ACancelledResolutionNeverCallsBack)
{
    Testing::ScopedHostAddresses addresses("cancelled.test", { "10.9.9.9" });
    Ref<CFHost> host = CFHostCreateWithName(kCFAllocatorDefault, NSSTR("cancelled.test"));
    Answer answer;
    CFHostClientContext context = contextFor(&answer);
    CFHostSetClient(host, callback, &context);
    CFHostScheduleWithRunLoop(host, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    ASSERT_TRUE(CFHostStartInfoResolution(host, kCFHostAddresses, nullptr));
    // Cancelled before the main run loop could serve the end.
    CFHostCancelInfoResolution(host, kCFHostAddresses);
    // A new resolution after the cancelled one is delivered, once.
    ASSERT_TRUE(CFHostStartInfoResolution(host, kCFHostAddresses, nullptr));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return answer.calls > 0; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(answer.calls, 1);
}

} // namespace
