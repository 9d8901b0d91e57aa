// HVReachability.h: one reachability target (a host name, an address, the
// internet or the local Wi-Fi link), its current flags and a simple status.
//
// Its owner starts and stops observation; each platform callback updates
// the flags (observable under "flags" and "status") and posts
// "kNetworkReachabilityChangedNotification" with the object, on the
// observation queue or run loop. Not locked: it is used from the queue or
// run loop it observes on.
#pragma once

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSString.h>
#include <SystemConfiguration/SCNetworkReachability.h>

#include <cstdint>

struct sockaddr_in;

extern NSString* const kNetworkReachabilityChangedNotification; // "kNetworkReachabilityChangedNotification"

// The status of a target (its own numbering).
enum HVReachabilityStatus : uint32_t {
    HVReachabilityStatusNone = 0,
    HVReachabilityStatusWiFi = 1,
    HVReachabilityStatusCellular = 2,
};

// "none", "wifi", "cell" for 0, 1, 2; "unknown" for any other value.
NSString* HVReachabilityStatusString(uint32_t status);

class HVReachability : public NSObject {
    OBJC_CLASS(HVReachability, NSObject)
public:
    // initWithReachabilityRef: (not null).
    explicit HVReachability(SCNetworkReachability* reachabilityRef, bool localWiFi = false);
    ~HVReachability() override;

    // Nil when the platform gives no reference.
    static Ref<HVReachability> reachabilityWithReachabilityRef(SCNetworkReachability* reachabilityRef);
    static Ref<HVReachability> reachabilityWithHostName(NSString* hostName);
    static Ref<HVReachability> reachabilityWithAddress(const sockaddr_in* address);
    // 0.0.0.0.
    static Ref<HVReachability> reachabilityForInternetConnection();
    // 169.254.0.0, with the local Wi-Fi status rule.
    static Ref<HVReachability> reachabilityForLocalWiFi();

    // Sets the callback and the queue (the main queue when null), then reads
    // the flags once and, when that works, posts the notification.
    bool startObservingOnQueue(dispatch_queue_s* queue);
    // The same on a run loop (the main run loop when null), common modes;
    // the run loop is kept in runLoopRef.
    bool startObservingOnRunLoop(CFRunLoop* runLoop);
    // Removes the queue and, when a run loop is kept, unschedules from it.
    void stopObserving();
    // Reads the flags now; NO when the platform cannot tell them.
    bool updateFlags();

    OBJC_READONLY_PROPERTY(uint32_t, flags)
    OBJC_READONLY_PROPERTY(uint32_t, status)
public:
    bool isLocalWiFi() const { return m_localWiFi; }
    CFRunLoop* runLoopRef() const { return m_runLoopRef.get(); }
    void setRunLoopRef(CFRunLoop* runLoop) { m_runLoopRef = runLoop; }
    SCNetworkReachability* reachabilityRef() const { return m_reachabilityRef.get(); }

    // The status the flags give for this target.
    uint32_t statusForFlags(uint32_t flags) const;
    // What the platform callback does: the flag update and the notification.
    void reachabilityCallback(uint32_t flags);

private:
    void setFlags(uint32_t flags);

    Ref<SCNetworkReachability> m_reachabilityRef;
    Ref<CFRunLoop> m_runLoopRef;
    bool m_localWiFi { false };
};
