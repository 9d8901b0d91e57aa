// CFHost.h: host-name resolution, asynchronous on a run loop.
//
// A host is made for a name (or an address); CFHostStartInfoResolution
// looks its addresses up with the system's resolver (getaddrinfo) on a
// worker thread. With a client set, the call returns at once and the
// client's callback runs on the run loops the host is scheduled in, in
// their modes, once the lookup ends; without one, the call blocks until it
// ends. The results stay with the host (CFHostGetAddressing). The
// callback is not called once the resolution was cancelled or the client
// cleared. Any thread may call these functions; a host runs one resolution
// at a time.
#pragma once

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <vector>

class NSArray;
class NSData;

enum CFHostInfoType : int32_t {
    kCFHostAddresses = 0,
    kCFHostNames = 1,
    kCFHostReachability = 2,
};

// Errors of the resolver: getaddrinfo's EAI_ codes in the NetDB domain.
inline constexpr CFIndex kCFStreamErrorDomainPOSIX = 1;
inline constexpr CFIndex kCFStreamErrorDomainNetDB = 12;
struct CFStreamError {
    CFIndex domain { 0 };
    int32_t error { 0 };
};

struct CFHostClientContext {
    CFIndex version { 0 };
    void* info { nullptr };
    const void* (*retain)(const void* info) { nullptr };
    void (*release)(const void* info) { nullptr };
    const void* (*copyDescription)(const void* info) { nullptr };
};

class CFHost;
using CFHostRef = CFHost*;
using CFHostClientCallBack = void (*)(CFHostRef host, CFHostInfoType typeInfo, const CFStreamError* error, void* info);

class CFHost : public NSObject {
    OBJC_CLASS(CFHost, NSObject)
public:
    explicit CFHost(NSString* name);
    explicit CFHost(NSData* address);
    ~CFHost() override;

    // The internals of the functions below.
    struct State;
    State& state() const { return *m_state; }

private:
    State* m_state;
};

Ref<CFHost> CFHostCreateWithName(CFAllocatorRef allocator, NSString* hostname);
// `address` holds a struct sockaddr (IPv4 or IPv6).
Ref<CFHost> CFHostCreateWithAddress(CFAllocatorRef allocator, NSData* address);
// A null callback clears the client (its info is released).
bool CFHostSetClient(CFHostRef host, CFHostClientCallBack clientCallback, CFHostClientContext* clientContext);
void CFHostScheduleWithRunLoop(CFHostRef host, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
void CFHostUnscheduleFromRunLoop(CFHostRef host, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
// Only kCFHostAddresses is resolved; other kinds answer NO with an error
// of the POSIX domain (ENOTSUP). NO when a resolution runs already.
bool CFHostStartInfoResolution(CFHostRef host, CFHostInfoType info, CFStreamError* error);
void CFHostCancelInfoResolution(CFHostRef host, CFHostInfoType info);
// The addresses (NSData of a struct sockaddr each) in the resolver's
// order; nil before a successful resolution.
Ref<NSArray> CFHostGetAddressing(CFHostRef host, bool* hasBeenResolved);
// The name the host was made with.
Ref<NSArray> CFHostGetNames(CFHostRef host, bool* hasBeenResolved);
