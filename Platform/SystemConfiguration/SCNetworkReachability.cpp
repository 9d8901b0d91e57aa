// SCNetworkReachability.cpp: flags from the kernel's interfaces and routes
// (or the platform settings), name targets resolved on worker threads, and
// a netlink thread that re-judges the observed targets on every change.
#include <SystemConfiguration/SCNetworkReachability.h>

#include <UIKit/PlatformSettings.h>
#include <ObjC/Lock.h>
#include <dispatch/thread.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

OBJC_REGISTER_CLASS(SCNetworkReachability)

struct SCNetworkReachability::State {
    Lock lock;
    bool isName GUARDED_BY(lock) { false };
    std::string name GUARDED_BY(lock);
    sockaddr_storage address GUARDED_BY(lock) {};
    bool hasAddress GUARDED_BY(lock) { false };
    bool resolving GUARDED_BY(lock) { false };
    SCNetworkReachabilityCallBack callback GUARDED_BY(lock) { nullptr };
    SCNetworkReachabilityContext context GUARDED_BY(lock);
    Ref<dispatch_queue_s> queue GUARDED_BY(lock);
    std::vector<std::pair<Ref<CFRunLoop>, CFRunLoopMode>> runLoops GUARDED_BY(lock);
    std::optional<SCNetworkReachabilityFlags> lastFlags GUARDED_BY(lock);
};

namespace {

// The library's lock: the observed targets and the simulated flags of the
// platform settings.
Lock& registryLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

std::vector<Weak<SCNetworkReachability>>& observedTargets() REQUIRES(registryLock())
{
    static auto* const targets = new std::vector<Weak<SCNetworkReachability>>;
    return *targets;
}

std::optional<SCNetworkReachabilityFlags> simulatedFlags()
{
    Locker locker { registryLock() };
    return PlatformSettings::current().networkReachabilityFlags;
}

bool isLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return false;
}

bool isAny(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == 0;
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return false;
}

bool isLinkLocalNetwork(const sockaddr_storage& address)
{
    return address.ss_family == AF_INET && ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) == 0xA9FE0000u;
}

bool isCellularInterface(const std::string& name)
{
    return name.starts_with("wwan") || name.starts_with("rmnet") || name.starts_with("ppp") || name.starts_with("ccmni");
}

// The interface of a default route of the family, or empty.
std::string defaultRouteInterface(int family)
{
    if (family == AF_INET) {
        std::ifstream routes("/proc/net/route");
        std::string line;
        std::getline(routes, line); // header
        while (std::getline(routes, line)) {
            std::istringstream fields(line);
            std::string interface, destination, gateway, flags;
            fields >> interface >> destination >> gateway >> flags;
            unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
            if (destination == "00000000" && (bits & 0x1) && interface != "lo")
                return interface;
        }
        return {};
    }
    std::ifstream routes("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string destination, prefixLength, source, sourceLength, nextHop, metric, references, use, flags, interface;
        fields >> destination >> prefixLength >> source >> sourceLength >> nextHop >> metric >> references >> use >> flags >> interface;
        unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == std::string(32, '0') && prefixLength == "00" && (bits & 0x1) && interface != "lo" && !(bits & 0x0200)) // not RTF_REJECT
            return interface;
    }
    return {};
}

bool sameAddress(const sockaddr* a, const sockaddr_storage& b)
{
    if (a->sa_family != b.ss_family)
        return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr == reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, 16) == 0;
}

bool inSubnet(const sockaddr* interface, const sockaddr* mask, const sockaddr_storage& address)
{
    if (!interface || !mask || interface->sa_family != address.ss_family)
        return false;
    const uint8_t* a;
    const uint8_t* m;
    const uint8_t* t;
    size_t length;
    if (address.ss_family == AF_INET) {
        a = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(interface)->sin_addr);
        m = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
        t = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr);
        length = 4;
    } else {
        a = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(interface)->sin6_addr);
        m = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
        t = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
        length = 16;
    }
    for (size_t i = 0; i < length; ++i) {
        if ((a[i] & m[i]) != (t[i] & m[i]))
            return false;
    }
    return true;
}

SCNetworkReachabilityFlags flagsThroughDefaultRoute(int family)
{
    std::string interface = defaultRouteInterface(family);
    if (interface.empty())
        return 0;
    return kSCNetworkReachabilityFlagsReachable | (isCellularInterface(interface) ? kSCNetworkReachabilityFlagsIsWWAN : 0u);
}

SCNetworkReachabilityFlags flagsForAddress(const sockaddr_storage& address)
{
    if (isLoopback(address))
        return kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsLocalAddress | kSCNetworkReachabilityFlagsIsDirect;
    if (std::optional<SCNetworkReachabilityFlags> simulated = simulatedFlags())
        return *simulated;
    if (isAny(address))
        return flagsThroughDefaultRoute(address.ss_family);
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return 0;
    SCNetworkReachabilityFlags flags = 0;
    bool linkLocal = isLinkLocalNetwork(address);
    for (ifaddrs* entry = interfaces; entry && !flags; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (linkLocal) {
            if (entry->ifa_addr->sa_family == AF_INET)
                flags = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
            continue;
        }
        if (sameAddress(entry->ifa_addr, address))
            flags = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsLocalAddress | kSCNetworkReachabilityFlagsIsDirect;
        else if (inSubnet(entry->ifa_addr, entry->ifa_netmask, address))
            flags = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect
                | (isCellularInterface(entry->ifa_name) ? kSCNetworkReachabilityFlagsIsWWAN : 0u);
    }
    freeifaddrs(interfaces);
    if (!flags && !linkLocal)
        flags = flagsThroughDefaultRoute(address.ss_family);
    return flags;
}

std::optional<sockaddr_storage> resolve(const std::string& name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || !results)
        return std::nullopt;
    sockaddr_storage address {};
    std::memcpy(&address, results->ai_addr, std::min<size_t>(results->ai_addrlen, sizeof(address)));
    freeaddrinfo(results);
    return address;
}

// The flags of a target, or nullopt while its name is not resolved.
std::optional<SCNetworkReachabilityFlags> currentFlags(SCNetworkReachability* target)
{
    SCNetworkReachability::State& state = target->state();
    sockaddr_storage address;
    {
        Locker locker { state.lock };
        if (!state.hasAddress)
            return std::nullopt;
        address = state.address;
    }
    return flagsForAddress(address);
}

void deliver(SCNetworkReachability* target, SCNetworkReachabilityFlags flags)
{
    SCNetworkReachability::State& state = target->state();
    Ref<SCNetworkReachability> protectedTarget(target);
    auto call = [protectedTarget, flags] {
        SCNetworkReachability::State& state = protectedTarget->state();
        SCNetworkReachabilityCallBack callback;
        void* info;
        {
            Locker locker { state.lock };
            callback = state.callback;
            info = state.context.info;
            if (state.context.retain && info)
                state.context.retain(info);
        }
        if (callback)
            callback(protectedTarget.get(), flags, info);
        Locker locker { state.lock };
        if (state.context.release && info)
            state.context.release(info);
    };
    Locker locker { state.lock };
    if (state.queue)
        dispatch_async(state.queue.get(), call);
    for (const auto& [runLoop, mode] : state.runLoops) {
        CFRunLoopPerformBlock(runLoop.get(), mode, call);
        CFRunLoopWakeUp(runLoop.get());
    }
}

// Tells the target when its flags differ from the last ones it was told.
void reevaluate(SCNetworkReachability* target)
{
    std::optional<SCNetworkReachabilityFlags> flags = currentFlags(target);
    if (!flags)
        return;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        if (state.lastFlags == flags)
            return;
        state.lastFlags = flags;
    }
    deliver(target, *flags);
}

void reevaluateObserved()
{
    std::vector<Ref<SCNetworkReachability>> targets;
    {
        Locker locker { registryLock() };
        std::erase_if(observedTargets(), [&](const Weak<SCNetworkReachability>& weak) {
            Ref<SCNetworkReachability> target = weak.lock();
            if (!target)
                return true;
            targets.push_back(std::move(target));
            return false;
        });
    }
    for (const Ref<SCNetworkReachability>& target : targets)
        reevaluate(target.get());
}

// The thread that waits for the kernel's reports of address, link and route
// changes; started with the first observed target, it lives for the process.
void startWatchingTheKernel()
{
    static const bool started = [] {
        int descriptor = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (descriptor < 0)
            return false;
        sockaddr_nl local {};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            close(descriptor);
            return false;
        }
        dispatch_thread_start([descriptor] {
            char buffer[8192];
            for (;;) {
                ssize_t received = recv(descriptor, buffer, sizeof(buffer), 0);
                if (received < 0 && errno != EINTR && errno != ENOBUFS)
                    return;
                // A burst of messages is one change: take them all first.
                while (recv(descriptor, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
                }
                reevaluateObserved();
            }
        });
        return true;
    }();
    (void)started;
}

// A target that has a callback and somewhere to deliver is observed.
void updateObservation(SCNetworkReachability* target)
{
    bool observed;
    bool needsName;
    std::string name;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        observed = state.callback && (state.queue || !state.runLoops.empty());
        needsName = observed && state.isName && !state.hasAddress && !state.resolving;
        if (needsName) {
            state.resolving = true;
            name = state.name;
        }
        if (!observed)
            state.lastFlags.reset();
    }
    {
        Locker locker { registryLock() };
        auto& targets = observedTargets();
        std::erase_if(targets, [&](const Weak<SCNetworkReachability>& weak) { return !weak.lock() || weak.lock().get() == target; });
        if (observed)
            targets.push_back(Weak<SCNetworkReachability>(target));
    }
    if (!observed)
        return;
    startWatchingTheKernel();
    // Only changes from here on are reported.
    if (std::optional<SCNetworkReachabilityFlags> flags = currentFlags(target)) {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        if (!state.lastFlags)
            state.lastFlags = flags;
    }
    if (needsName) {
        Ref<SCNetworkReachability> protectedTarget(target);
        dispatch_thread_start([protectedTarget, name] {
            std::optional<sockaddr_storage> address = resolve(name);
            {
                SCNetworkReachability::State& state = protectedTarget->state();
                Locker locker { state.lock };
                state.resolving = false;
                if (address) {
                    state.address = *address;
                    state.hasAddress = true;
                }
            }
            if (address)
                reevaluate(protectedTarget.get());
            else
                deliver(protectedTarget.get(), 0);
        });
    }
}

}

SCNetworkReachability::SCNetworkReachability()
    : m_state(new State)
{
}

SCNetworkReachability::~SCNetworkReachability()
{
    {
        Locker locker { m_state->lock };
        if (m_state->context.release && m_state->context.info)
            m_state->context.release(m_state->context.info);
    }
    delete m_state;
}

Ref<SCNetworkReachability> SCNetworkReachabilityCreateWithAddress(CFAllocatorRef, const sockaddr* address)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return nullptr;
    auto target = make<SCNetworkReachability>();
    SCNetworkReachability::State& state = target->state();
    Locker locker { state.lock };
    std::memcpy(&state.address, address, address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    state.hasAddress = true;
    return target;
}

Ref<SCNetworkReachability> SCNetworkReachabilityCreateWithName(CFAllocatorRef, const char* nodename)
{
    if (!nodename)
        return nullptr;
    auto target = make<SCNetworkReachability>();
    SCNetworkReachability::State& state = target->state();
    Locker locker { state.lock };
    state.isName = true;
    state.name = nodename;
    // A numeric name is its own address.
    sockaddr_in ipv4 {};
    sockaddr_in6 ipv6 {};
    if (inet_pton(AF_INET, nodename, &ipv4.sin_addr) == 1) {
        ipv4.sin_family = AF_INET;
        std::memcpy(&state.address, &ipv4, sizeof(ipv4));
        state.hasAddress = true;
    } else if (inet_pton(AF_INET6, nodename, &ipv6.sin6_addr) == 1) {
        ipv6.sin6_family = AF_INET6;
        std::memcpy(&state.address, &ipv6, sizeof(ipv6));
        state.hasAddress = true;
    }
    return target;
}

bool SCNetworkReachabilityGetFlags(SCNetworkReachabilityRef target, SCNetworkReachabilityFlags* flags)
{
    if (!target || !flags)
        return false;
    SCNetworkReachability::State& state = target->state();
    std::string name;
    {
        Locker locker { state.lock };
        if (!state.hasAddress)
            name = state.name;
    }
    if (!name.empty()) {
        std::optional<sockaddr_storage> address = resolve(name);
        if (!address) {
            *flags = 0;
            return true;
        }
        Locker locker { state.lock };
        state.address = *address;
        state.hasAddress = true;
    }
    *flags = currentFlags(target).value_or(0);
    return true;
}

bool SCNetworkReachabilitySetCallback(SCNetworkReachabilityRef target, SCNetworkReachabilityCallBack callout, SCNetworkReachabilityContext* context)
{
    if (!target)
        return false;
    SCNetworkReachabilityContext previous;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        previous = std::exchange(state.context, SCNetworkReachabilityContext {});
        state.callback = callout;
        if (callout && context) {
            state.context = *context;
            if (state.context.retain && state.context.info)
                state.context.retain(state.context.info);
        }
    }
    if (previous.release && previous.info)
        previous.release(previous.info);
    updateObservation(target);
    return true;
}

bool SCNetworkReachabilityScheduleWithRunLoop(SCNetworkReachabilityRef target, CFRunLoopRef runLoop, const CFRunLoopMode& mode)
{
    if (!target || !runLoop)
        return false;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        state.runLoops.emplace_back(Ref<CFRunLoop>(runLoop), mode);
    }
    updateObservation(target);
    return true;
}

bool SCNetworkReachabilityUnscheduleFromRunLoop(SCNetworkReachabilityRef target, CFRunLoopRef runLoop, const CFRunLoopMode& mode)
{
    if (!target)
        return false;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        std::erase_if(state.runLoops, [&](const auto& entry) { return entry.first.get() == runLoop && entry.second == mode; });
    }
    updateObservation(target);
    return true;
}

bool SCNetworkReachabilitySetDispatchQueue(SCNetworkReachabilityRef target, dispatch_queue_s* queue)
{
    if (!target)
        return false;
    {
        SCNetworkReachability::State& state = target->state();
        Locker locker { state.lock };
        state.queue = queue;
    }
    updateObservation(target);
    return true;
}

void SCNetworkReachabilitySetSimulatedFlags(std::optional<SCNetworkReachabilityFlags> flags)
{
    {
        Locker locker { registryLock() };
        PlatformSettings::current().networkReachabilityFlags = flags;
    }
    reevaluateObserved();
}
