// EventUtil.h: helpers over libevent's event record (private to the loop).
#pragma once

#include <event2/event.h>
#include <event2/event_struct.h>

namespace mossbank {
namespace event_util {

// libevent's list flags that mean an event is registered somewhere.
constexpr short kRegisteredFlags = EVLIST_TIMEOUT | EVLIST_INSERTED | EVLIST_SIGNAL | EVLIST_ACTIVE;

inline short listFlags(const struct event* ev)
{
    return ev->ev_evcallback.evcb_flags;
}

inline bool isRegistered(const struct event* ev)
{
    return (listFlags(ev) & kRegisteredFlags) != 0;
}

inline bool isInternal(const struct event* ev)
{
    return (listFlags(ev) & EVLIST_INTERNAL) != 0;
}

inline void setInternal(struct event* ev)
{
    ev->ev_evcallback.evcb_flags |= EVLIST_INTERNAL;
}

inline void clearInternal(struct event* ev)
{
    ev->ev_evcallback.evcb_flags &= ~EVLIST_INTERNAL;
}

// Binds an unregistered event to a base (or to none). Unlike
// event_base_set this also works after the event carried other flags.
inline void setBase(struct event* ev, struct event_base* base)
{
    ev->ev_base = base;
    ev->ev_evcallback.evcb_pri = 0;
}

inline struct event_base* base(const struct event* ev)
{
    return ev->ev_base;
}

} // namespace event_util
} // namespace mossbank
