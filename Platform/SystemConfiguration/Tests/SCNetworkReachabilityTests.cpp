// Reachability flags from the platform settings and the kernel, and the
// reports of their changes on queues and run loops.
#include <SystemConfiguration/SCNetworkReachability.h>

#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedHostAddresses.h>
#include <UIKit/PlatformSettings.h>
#include <ObjC/Lock.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

Ref<SCNetworkReachability> forAddress(const char* text)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<sockaddr*>(&address));
}

SCNetworkReachabilityFlags flagsOf(SCNetworkReachability* target)
{
    SCNetworkReachabilityFlags flags = 0xFFFFFFFF;
    EXPECT_TRUE(SCNetworkReachabilityGetFlags(target, &flags));
    return flags;
}

struct Reports {
    Lock lock;
    std::vector<SCNetworkReachabilityFlags> flags GUARDED_BY(lock);
    std::vector<bool> onMain GUARDED_BY(lock);
    size_t count()
    {
        Locker locker { lock };
        return flags.size();
    }
};

void record(SCNetworkReachabilityRef, SCNetworkReachabilityFlags flags, void* info)
{
    auto* reports = static_cast<Reports*>(info);
    Locker locker { reports->lock };
    reports->flags.push_back(flags);
    reports->onMain.push_back(NSThread::isMainThread());
}

class SCNetworkReachabilityTest : public testing::Test {
protected:
    void TearDown() override { SCNetworkReachabilitySetSimulatedFlags(std::nullopt); }
};

constexpr SCNetworkReachabilityFlags kLocal = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsLocalAddress | kSCNetworkReachabilityFlagsIsDirect;

TEST_F(SCNetworkReachabilityTest, LoopbackIsAlwaysReachableAndSimulatedFlagsStandForTheRest)
{
    EXPECT_EQ(flagsOf(forAddress("127.0.0.1")), kLocal);
    SCNetworkReachabilitySetSimulatedFlags(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    EXPECT_EQ(flagsOf(forAddress("0.0.0.0")), kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    EXPECT_EQ(flagsOf(forAddress("169.254.0.0")), kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    EXPECT_EQ(*PlatformSettings::current().networkReachabilityFlags, kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    EXPECT_EQ(flagsOf(forAddress("127.0.0.1")), kLocal);
    {
        Testing::ScopedHostAddresses names("reach.test", { "127.0.0.2" });
        EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, "reach.test")), kLocal);
    }
    EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, "no-such-host.invalid")), 0u);
    EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, "10.20.30.40")), kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    EXPECT_FALSE(SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, nullptr));
}

TEST_F(SCNetworkReachabilityTest, TheKernelsWordWithoutSimulation)
{
    // Whatever this machine's routes are, the all-zero address and an
    // address through the same default route agree, and an answer is
    // consistent with itself.
    SCNetworkReachabilityFlags network = flagsOf(forAddress("0.0.0.0"));
    SCNetworkReachabilityFlags remote = flagsOf(forAddress("192.0.2.1"));
    EXPECT_EQ(network & kSCNetworkReachabilityFlagsReachable, remote & kSCNetworkReachabilityFlagsReachable);
    EXPECT_EQ(network & ~(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN), 0u);
}

TEST_F(SCNetworkReachabilityTest, ChangesAreReportedOnTheQueueOrRunLoopOncePerChange)
{
    SCNetworkReachabilitySetSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    Reports onQueue, onRunLoop;
    Ref<SCNetworkReachability> queued = forAddress("0.0.0.0");
    Ref<SCNetworkReachability> looped = forAddress("0.0.0.0");
    SCNetworkReachabilityContext queueContext { 0, &onQueue, nullptr, nullptr, nullptr };
    SCNetworkReachabilityContext loopContext { 0, &onRunLoop, nullptr, nullptr, nullptr };
    ASSERT_TRUE(SCNetworkReachabilitySetCallback(queued, record, &queueContext));
    Ref<dispatch_queue_s> queue = dispatch_queue_create("reachability.test", DISPATCH_QUEUE_SERIAL);
    ASSERT_TRUE(SCNetworkReachabilitySetDispatchQueue(queued, queue));
    ASSERT_TRUE(SCNetworkReachabilitySetCallback(looped, record, &loopContext));
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(looped, CFRunLoopGetMain(), kCFRunLoopDefaultMode));

    SCNetworkReachabilitySetSimulatedFlags(kSCNetworkReachabilityFlagsReachable); // no change
    SCNetworkReachabilitySetSimulatedFlags(0);
    SCNetworkReachabilitySetSimulatedFlags(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return onQueue.count() == 2 && onRunLoop.count() == 2; })) << onQueue.count() << " " << onRunLoop.count();
    dispatch_sync(queue, [] {});
    const std::vector<SCNetworkReachabilityFlags> expected { 0, kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN };
    {
        Locker locker { onQueue.lock };
        EXPECT_EQ(onQueue.flags, expected);
        EXPECT_EQ(onQueue.onMain, (std::vector<bool> { false, false }));
    }
    {
        Locker locker { onRunLoop.lock };
        EXPECT_EQ(onRunLoop.flags, expected);
        EXPECT_EQ(onRunLoop.onMain, (std::vector<bool> { true, true }));
    }

    // Unobserved targets hear nothing more.
    SCNetworkReachabilitySetDispatchQueue(queued, nullptr);
    SCNetworkReachabilityUnscheduleFromRunLoop(looped, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    SCNetworkReachabilitySetSimulatedFlags(0);
    Testing::pumpMainRunLoop(0.05);
    dispatch_sync(queue, [] {});
    EXPECT_EQ(onQueue.count(), 2u);
    EXPECT_EQ(onRunLoop.count(), 2u);
}

TEST_F(SCNetworkReachabilityTest, AnObservedNameReportsItsFlagsOnceResolved)
{
    Testing::ScopedHostAddresses names("observed.test", { "127.0.0.1" });
    Reports reports;
    Ref<SCNetworkReachability> target = SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, "observed.test");
    SCNetworkReachabilityContext context { 0, &reports, nullptr, nullptr, nullptr };
    SCNetworkReachabilitySetCallback(target, record, &context);
    SCNetworkReachabilityScheduleWithRunLoop(target, CFRunLoopGetMain(), kCFRunLoopDefaultMode);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return reports.count() == 1; }));
    Locker locker { reports.lock };
    EXPECT_EQ(reports.flags.front(), kLocal);
}

} // namespace
