// RequestContext.h: the current request context of a thread.
//
// The context is opaque to the stack: the event base, the notification
// queue, timeouts and timeout sets save the caller's context when work is
// queued and install it while that work runs, so it follows the work across
// threads and loop iterations.
#pragma once

#include <mossbank/ThreadLocal.h>

#include <memory>

namespace mossbank {

class RequestContext {
public:
    RequestContext() = default;
    virtual ~RequestContext() = default;

    /// The slot holding each thread's current context; created on first use.
    static ThreadLocalSlot<std::shared_ptr<RequestContext>>& staticContext();

    /// The calling thread's current context; empty when none is set or the
    /// mechanism is off.
    static std::shared_ptr<RequestContext> saveContext();

    /// Installs `context` as the calling thread's current context (an empty
    /// one clears it) and returns the previous one. Changes nothing and
    /// returns an empty reference when the mechanism is off.
    static std::shared_ptr<RequestContext> setContext(std::shared_ptr<RequestContext> context);

    /// The process-wide switch; on at start.
    static bool isEnabled();
    static void setEnabled(bool enabled);
};

} // namespace mossbank
