// SCNetworkReachability.h: whether a host, an address or the network is
// reachable, and the reports of changes.
//
// A target's flags follow the kernel's interfaces and routes: a loopback
// address is reachable, local and direct; the all-zero address (the
// network at large) is reachable while a default route exists, and WWAN
// when that route leaves through a cellular interface; 169.254.0.0 (the
// local link) is reachable and direct while an interface has an IPv4
// address; another address is reachable and direct inside a subnet of an
// interface, and reachable through a default route. A name target is
// resolved on a worker thread and then judged by its first address.
// PlatformSettings::networkReachabilityFlags, when set, stands for all of
// this for every target but the loopback addresses (tests and simulation).
//
// A target with a callback and a dispatch queue or run loop is told of each
// change of its flags there; the changes are watched with a netlink socket
// on a thread of the library. Targets may be used from any thread.
#pragma once

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <cstdint>
#include <optional>

struct sockaddr;

using SCNetworkReachabilityFlags = uint32_t;
enum : SCNetworkReachabilityFlags {
    kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
    kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
    kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

class SCNetworkReachability;
using SCNetworkReachabilityRef = SCNetworkReachability*;

struct SCNetworkReachabilityContext {
    CFIndex version { 0 };
    void* info { nullptr };
    const void* (*retain)(const void* info) { nullptr };
    void (*release)(const void* info) { nullptr };
    const void* (*copyDescription)(const void* info) { nullptr };
};
using SCNetworkReachabilityCallBack = void (*)(SCNetworkReachabilityRef target, SCNetworkReachabilityFlags flags, void* info);

class SCNetworkReachability : public NSObject {
    OBJC_CLASS(SCNetworkReachability, NSObject)
public:
    SCNetworkReachability();
    ~SCNetworkReachability() override;

    // The internals of the functions below.
    struct State;
    State& state() const { return *m_state; }

private:
    State* m_state;
};

// Nil for an address that is neither IPv4 nor IPv6, or a null name.
Ref<SCNetworkReachability> SCNetworkReachabilityCreateWithAddress(CFAllocatorRef allocator, const sockaddr* address);
Ref<SCNetworkReachability> SCNetworkReachabilityCreateWithName(CFAllocatorRef allocator, const char* nodename);
// The current flags (a name is resolved first, blocking). NO when they
// cannot be told.
bool SCNetworkReachabilityGetFlags(SCNetworkReachabilityRef target, SCNetworkReachabilityFlags* flags);
// A null callout clears the client (its info is released).
bool SCNetworkReachabilitySetCallback(SCNetworkReachabilityRef target, SCNetworkReachabilityCallBack callout, SCNetworkReachabilityContext* context);
bool SCNetworkReachabilityScheduleWithRunLoop(SCNetworkReachabilityRef target, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
bool SCNetworkReachabilityUnscheduleFromRunLoop(SCNetworkReachabilityRef target, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
// A null queue stops the deliveries on a queue.
bool SCNetworkReachabilitySetDispatchQueue(SCNetworkReachabilityRef target, dispatch_queue_s* queue);

// The device's side, for tests and simulation: stores the flags in
// PlatformSettings (nullopt: back to the kernel's word) and tells every
// observed target whose flags change.
void SCNetworkReachabilitySetSimulatedFlags(std::optional<SCNetworkReachabilityFlags> flags);
