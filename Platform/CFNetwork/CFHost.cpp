// CFHost.cpp: lookups with getaddrinfo on a thread of their own each, and
// the delivery of their end to the host's run loops.
#include <CFNetwork/CFHost.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <dispatch/semaphore.h>
#include <dispatch/thread.h>

#include <cerrno>
#include <netdb.h>
#include <string>
#include <sys/socket.h>

OBJC_REGISTER_CLASS(CFHost)

struct CFHost::State {
    Lock lock;
    std::string name GUARDED_BY(lock);
    Ref<NSData> address GUARDED_BY(lock);
    CFHostClientCallBack callback GUARDED_BY(lock) { nullptr };
    CFHostClientContext context GUARDED_BY(lock);
    std::vector<std::pair<Ref<CFRunLoop>, CFRunLoopMode>> schedules GUARDED_BY(lock);
    // Counts resolutions, so that the end of a cancelled one is dropped.
    uint64_t generation GUARDED_BY(lock) { 0 };
    bool resolving GUARDED_BY(lock) { false };
    Ref<NSArray> addresses GUARDED_BY(lock);
    bool resolved GUARDED_BY(lock) { false };
};

namespace {

struct Outcome {
    Ref<NSArray> addresses;
    CFStreamError error;
};

Outcome lookUp(const std::string& name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    Outcome outcome;
    int status = getaddrinfo(name.c_str(), nullptr, &hints, &results);
    if (status) {
        outcome.error = { kCFStreamErrorDomainNetDB, status };
        return outcome;
    }
    Ref<NSMutableArray> addresses = NSMutableArray::array();
    for (addrinfo* entry = results; entry; entry = entry->ai_next)
        addresses->addObject(NSData::dataWithBytes(entry->ai_addr, static_cast<NSUInteger>(entry->ai_addrlen)));
    freeaddrinfo(results);
    outcome.addresses = addresses;
    return outcome;
}

void releaseInfo(const CFHostClientContext& context)
{
    if (context.release && context.info)
        context.release(context.info);
}

}

CFHost::CFHost(NSString* name)
    : m_state(new State)
{
    Locker locker { m_state->lock };
    m_state->name = name ? name->utf8() : std::string();
}

CFHost::CFHost(NSData* address)
    : m_state(new State)
{
    Locker locker { m_state->lock };
    m_state->address = address ? address->copy() : nullptr;
    if (m_state->address) {
        m_state->addresses = NSArray::arrayWithObject(m_state->address);
        m_state->resolved = true;
    }
}

CFHost::~CFHost()
{
    {
        Locker locker { m_state->lock };
        releaseInfo(m_state->context);
    }
    delete m_state;
}

Ref<CFHost> CFHostCreateWithName(CFAllocatorRef, NSString* hostname)
{
    return hostname ? make<CFHost>(hostname) : nullptr;
}

Ref<CFHost> CFHostCreateWithAddress(CFAllocatorRef, NSData* address)
{
    return address && address->length() >= sizeof(sockaddr) ? make<CFHost>(address) : nullptr;
}

bool CFHostSetClient(CFHostRef host, CFHostClientCallBack clientCallback, CFHostClientContext* clientContext)
{
    if (!host)
        return false;
    CFHostClientContext previous;
    {
        CFHost::State& state = host->state();
        Locker locker { state.lock };
        previous = std::exchange(state.context, CFHostClientContext {});
        state.callback = clientCallback;
        if (clientCallback && clientContext) {
            state.context = *clientContext;
            if (state.context.retain && state.context.info)
                state.context.retain(state.context.info);
        }
    }
    releaseInfo(previous);
    return true;
}

void CFHostScheduleWithRunLoop(CFHostRef host, CFRunLoopRef runLoop, const CFRunLoopMode& mode)
{
    if (!host || !runLoop)
        return;
    CFHost::State& state = host->state();
    Locker locker { state.lock };
    state.schedules.emplace_back(Ref<CFRunLoop>(runLoop), mode);
}

void CFHostUnscheduleFromRunLoop(CFHostRef host, CFRunLoopRef runLoop, const CFRunLoopMode& mode)
{
    if (!host)
        return;
    CFHost::State& state = host->state();
    Locker locker { state.lock };
    std::erase_if(state.schedules, [&](const auto& entry) { return entry.first.get() == runLoop && entry.second == mode; });
}

bool CFHostStartInfoResolution(CFHostRef host, CFHostInfoType info, CFStreamError* error)
{
    if (error)
        *error = {};
    if (!host)
        return false;
    CFHost::State& state = host->state();
    if (info != kCFHostAddresses) {
        if (error)
            *error = { kCFStreamErrorDomainPOSIX, ENOTSUP };
        return false;
    }
    std::string name;
    uint64_t generation;
    bool asynchronous;
    {
        Locker locker { state.lock };
        if (state.resolving)
            return false;
        if (state.address) {
            // An address host needs no lookup.
            state.resolved = true;
        } else {
            state.resolving = true;
        }
        name = state.name;
        generation = ++state.generation;
        asynchronous = state.callback;
    }
    if (name.empty() && !asynchronous)
        return true;
    if (!asynchronous) {
        Outcome outcome = lookUp(name);
        Locker locker { state.lock };
        state.resolving = false;
        state.addresses = outcome.addresses;
        state.resolved = outcome.addresses;
        if (error)
            *error = outcome.error;
        return outcome.addresses;
    }
    Ref<CFHost> protectedHost(host);
    dispatch_thread_start([protectedHost, name, generation, info] {
        Outcome outcome = name.empty() ? Outcome {} : lookUp(name);
        CFHost::State& state = protectedHost->state();
        std::vector<std::pair<Ref<CFRunLoop>, CFRunLoopMode>> schedules;
        {
            Locker locker { state.lock };
            if (state.generation != generation)
                return;
            if (!name.empty()) {
                state.addresses = outcome.addresses;
                state.resolved = outcome.addresses;
            }
            schedules = state.schedules;
        }
        // Delivered on the first run loop that serves it.
        auto delivered = std::make_shared<std::atomic<bool>>(false);
        for (const auto& [runLoop, mode] : schedules) {
            CFRunLoopPerformBlock(runLoop.get(), mode, [protectedHost, generation, info, outcome, delivered] {
                CFHost::State& state = protectedHost->state();
                CFHostClientCallBack callback;
                CFHostClientContext context;
                {
                    Locker locker { state.lock };
                    if (state.generation != generation || !state.resolving || delivered->exchange(true))
                        return;
                    state.resolving = false;
                    callback = state.callback;
                    context = state.context;
                    if (context.retain && context.info)
                        context.retain(context.info);
                }
                if (callback)
                    callback(protectedHost.get(), info, &outcome.error, context.info);
                releaseInfo(context);
            });
            CFRunLoopWakeUp(runLoop.get());
        }
        if (schedules.empty()) {
            Locker locker { state.lock };
            state.resolving = false;
        }
    });
    return true;
}

void CFHostCancelInfoResolution(CFHostRef host, CFHostInfoType)
{
    if (!host)
        return;
    CFHost::State& state = host->state();
    Locker locker { state.lock };
    ++state.generation;
    state.resolving = false;
}

Ref<NSArray> CFHostGetAddressing(CFHostRef host, bool* hasBeenResolved)
{
    if (!host)
        return nullptr;
    CFHost::State& state = host->state();
    Locker locker { state.lock };
    if (hasBeenResolved)
        *hasBeenResolved = state.resolved;
    return state.resolved ? state.addresses : nullptr;
}

Ref<NSArray> CFHostGetNames(CFHostRef host, bool* hasBeenResolved)
{
    if (!host)
        return nullptr;
    CFHost::State& state = host->state();
    Locker locker { state.lock };
    if (hasBeenResolved)
        *hasBeenResolved = !state.name.empty();
    return state.name.empty() ? nullptr : NSArray::arrayWithObject(NSString::stringWithUTF8String(state.name));
}
