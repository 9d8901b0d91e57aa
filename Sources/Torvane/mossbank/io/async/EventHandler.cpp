// EventHandler.cpp: registering one descriptor's event with libevent.
#include <mossbank/io/async/EventHandler.h>

#include <mossbank/io/async/EventBase.h>
#include <mossbank/io/async/EventUtil.h>

#include <glog/logging.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mossbank {

static_assert(sizeof(struct event) <= 128, "libevent's event record does not fit");
static_assert(alignof(struct event) <= 8, "libevent's event record is over-aligned");

struct event* EventHandler::ev()
{
    return reinterpret_cast<struct event*>(event_);
}

const struct event* EventHandler::ev() const
{
    return reinterpret_cast<const struct event*>(event_);
}

EventHandler::EventHandler(EventBase* eventBase, int fd)
{
    event_assign(ev(), nullptr, fd, 0, &EventHandler::libeventCallback, this);
    event_util::setBase(ev(), eventBase != nullptr ? eventBase->getLibeventBase() : nullptr);
    eventBase_ = eventBase;
}

EventHandler::~EventHandler()
{
    unregisterHandler();
}

bool EventHandler::registerImpl(uint16_t events, bool internal)
{
    if (isHandlerRegistered()) {
        if (events == static_cast<uint16_t>(ev()->ev_events) && event_util::isInternal(ev()) == internal)
            return true;
        event_del(ev());
    }

    // Re-preparing clears the base; keep it.
    struct event_base* libeventBase = event_util::base(ev());
    event_assign(ev(), nullptr, ev()->ev_fd, static_cast<short>(events), &EventHandler::libeventCallback, this);
    event_util::setBase(ev(), libeventBase);
    if (internal)
        event_util::setInternal(ev());

    if (event_add(ev(), nullptr) < 0) {
        LOG(ERROR) << "EventBase: failed to register event handler for fd " << ev()->ev_fd << ": "
                   << strerror(errno);
        event_del(ev());
        return false;
    }
    return true;
}

void EventHandler::unregisterHandler()
{
    if (isHandlerRegistered())
        event_del(ev());
}

bool EventHandler::isHandlerRegistered() const
{
    return event_util::isRegistered(ev());
}

bool EventHandler::isPending() const
{
    return (event_util::listFlags(ev()) & EVLIST_ACTIVE) != 0 && (ev()->ev_res & EV_READ) != 0;
}

uint16_t EventHandler::getRegisteredEvents() const
{
    return isHandlerRegistered() ? static_cast<uint16_t>(ev()->ev_events) : 0;
}

int EventHandler::getFD() const
{
    return ev()->ev_fd;
}

void EventHandler::attachEventBase(EventBase* eventBase)
{
    // Detaching keeps eventBase_; only the libevent binding must be gone.
    DCHECK(event_util::base(ev()) == nullptr);
    DCHECK(!isHandlerRegistered());
    event_util::setBase(ev(), eventBase->getLibeventBase());
    eventBase_ = eventBase;
}

void EventHandler::ensureNotRegistered(const char* operation)
{
    if (isHandlerRegistered()) {
        LOG(ERROR) << operation << " called on registered handler; aborting";
        abort();
    }
}

void EventHandler::detachEventBase()
{
    ensureNotRegistered("detachEventBase");
    event_util::setBase(ev(), nullptr);
}

void EventHandler::changeHandlerFD(int fd)
{
    ensureNotRegistered("changeHandlerFD");
    struct event_base* libeventBase = event_util::base(ev());
    event_assign(ev(), nullptr, fd, 0, &EventHandler::libeventCallback, this);
    event_util::setBase(ev(), libeventBase);
}

void EventHandler::initHandler(EventBase* eventBase, int fd)
{
    ensureNotRegistered("initHandler");
    event_assign(ev(), nullptr, fd, 0, &EventHandler::libeventCallback, this);
    event_util::setBase(ev(), eventBase->getLibeventBase());
    eventBase_ = eventBase;
}

void EventHandler::libeventCallback(int, short events, void* arg)
{
    auto* handler = static_cast<EventHandler*>(arg);
    if (handler->eventBase_ != nullptr)
        handler->eventBase_->bumpHandlingTime();
    // The handler may destroy itself in there: nothing touches it after.
    handler->handlerReady(static_cast<uint16_t>(events));
}

} // namespace mossbank
