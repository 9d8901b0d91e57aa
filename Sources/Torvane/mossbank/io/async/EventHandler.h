// EventHandler.h: an object that owns one libevent I/O event on one
// descriptor and is told when it fires.
//
// Lives on its event base's thread. The handler may destroy itself inside
// `handlerReady`. Destruction unregisters the event.
#pragma once

#include <cstddef>
#include <cstdint>

struct event;

namespace mossbank {

class EventBase;

class EventHandler {
public:
    enum EventFlags : uint16_t {
        NONE = 0,
        READ = 0x02,
        WRITE = 0x04,
        READ_WRITE = READ | WRITE,
        PERSIST = 0x10, // stay registered after firing
    };

    explicit EventHandler(EventBase* eventBase = nullptr, int fd = -1);
    virtual ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    /// Called on the loop thread with the bits that fired. Must not throw.
    virtual void handlerReady(uint16_t events) noexcept = 0;

    /// Registers for `events` (READ, WRITE, PERSIST); true on success.
    /// Registering again with the same bits and kind does nothing.
    bool registerHandler(uint16_t events) { return registerImpl(events, false); }
    /// As registerHandler, but the event does not keep the loop running.
    bool registerInternalHandler(uint16_t events) { return registerImpl(events, true); }
    void unregisterHandler();
    bool isHandlerRegistered() const;
    /// True when the event fired for reading and its handler has not run yet.
    bool isPending() const;
    /// The bits registered last (meaningful while registered).
    uint16_t getRegisteredEvents() const;

    /// Binds a handler that has no base and is not registered.
    void attachEventBase(EventBase* eventBase);
    /// Unbinds the libevent event; fatal when registered.
    void detachEventBase();
    /// Switches to another descriptor; fatal when registered.
    void changeHandlerFD(int fd);
    /// Prepares for `fd` on `eventBase`; fatal when registered.
    void initHandler(EventBase* eventBase, int fd);

    EventBase* getEventBase() const { return eventBase_; }
    int getFD() const;

private:
    bool registerImpl(uint16_t events, bool internal);
    void ensureNotRegistered(const char* operation);
    struct event* ev();
    const struct event* ev() const;
    static void libeventCallback(int fd, short events, void* arg);

    // libevent's event record, kept opaque here.
    static constexpr size_t kEventSize = 128;
    alignas(8) unsigned char event_[kEventSize];
    EventBase* eventBase_ = nullptr;
};

} // namespace mossbank
