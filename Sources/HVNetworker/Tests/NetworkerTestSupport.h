// NetworkerTestSupport.h: what several networker tests share.
#pragma once

#include <HVNetworker/HVNetworker.h>
#include <HVNetworker/HVNetworkerRequestQueue.h>
#include <HVNetworker/HVNetworkerSlots.h>
#include <HVNetworker/HVSpdyCallbackHandler.h>

#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Testing/Strings.h>

#include <functional>
#include <string>

namespace NetworkerTesting {

// The reason of the exception the action raises; "" when it raises none.
inline std::string reasonRaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ObjCException& e) {
        return str(e.exception()->reason());
    }
    return "";
}

// The name of the exception the action raises; "" when it raises none.
inline std::string nameRaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ObjCException& e) {
        return str(e.exception()->name());
    }
    return "";
}

// A networker of its own parts, its own notification center and a
// reachability announcer without a platform reference.
inline Ref<HVNetworker> makeNetworker(NSNotificationCenter* center)
{
    auto announcer = make<HVReachabilityAnnouncer>(nullptr);
    auto networker = make<HVNetworker>(make<HVRequesterCallbackHandler>().get(), make<HVNetworkerRequestQueue>().get(), 0.8f,
        make<HVNetworkerSlots>(0.8f, 10).get(), make<HVSpdyCallbackHandler>().get(), announcer.get(),
        dispatch_queue_create("com.halvora.networker", DISPATCH_QUEUE_SERIAL).get(), center);
    // The subscription made at creation hears the announcer's state first;
    // once that arrived, transitions given to the networker come after it.
    networker->isSuspended();
    announcer->flushInternalDispatchQueue();
    networker->isSuspended();
    return networker;
}

// The networker hears of the network and has taken it in.
inline void setNetwork(HVNetworker* networker, uint32_t state)
{
    networker->reachabilityStateChanged(make<HVReachabilityStateTransition>(0, state, 0).get());
    networker->isSuspended();
}

} // namespace NetworkerTesting
