// EventHandler: registration rules, persistence, pending state, misuse.
#include <mossbank/io/async/EventHandler.h>

#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

using mossbank::EventBase;
using mossbank::EventHandler;
using namespace torvane_test;

namespace {

class TestHandler : public EventHandler {
public:
    using EventHandler::EventHandler;
    void handlerReady(uint16_t events) noexcept override
    {
        ++calls;
        lastEvents = events;
        if (onReady)
            onReady(events);
    }
    int calls = 0;
    uint16_t lastEvents = 0;
    std::function<void(uint16_t)> onReady;
};

} // namespace

TEST(EventHandlerTest, ReRegistersOnlyWhenBitsOrKindChange)
{
    EventBase base;
    Pipe pipe;
    TestHandler handler(&base, pipe.readFd);
    EXPECT_FALSE(handler.isHandlerRegistered());

    struct Step {
        uint16_t events;
        bool internal;
    } steps[] = {
        {EventHandler::READ | EventHandler::PERSIST, false},
        {EventHandler::READ | EventHandler::PERSIST, false}, // unchanged
        {EventHandler::READ, false},                         // other bits
        {EventHandler::READ, true},                          // other kind
    };
    for (const auto& step : steps) {
        bool ok = step.internal ? handler.registerInternalHandler(step.events) : handler.registerHandler(step.events);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(handler.isHandlerRegistered());
        EXPECT_EQ(handler.getRegisteredEvents(), step.events);
    }
    // Internal now: the loop has nothing that keeps it running.
    Watchdog watchdog(&base);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(handler.calls, 0);
    EXPECT_TRUE(handler.isHandlerRegistered());

    handler.unregisterHandler();
    EXPECT_FALSE(handler.isHandlerRegistered());
    handler.unregisterHandler();
}

TEST(EventHandlerTest, PersistentHandlerStaysAndOneShotHandlerGoes)
{
    for (bool persist : {true, false}) {
        SCOPED_TRACE(persist);
        EventBase base;
        Watchdog watchdog(&base);
        Pipe pipe;
        TestHandler handler(&base, pipe.readFd);
        handler.onReady = [&](uint16_t) {
            char c;
            EXPECT_EQ(read(pipe.readFd, &c, 1), 1);
            EXPECT_EQ(handler.isHandlerRegistered(), persist);
            if (handler.calls < 3)
                pipe.writeByte();
            else
                handler.unregisterHandler();
        };
        handler.registerHandler(EventHandler::READ | (persist ? EventHandler::PERSIST : 0));
        pipe.writeByte();
        EXPECT_TRUE(base.loop());
        EXPECT_EQ(handler.calls, persist ? 3 : 1);
        EXPECT_EQ(handler.lastEvents & EventHandler::READ, EventHandler::READ);
    }
}

TEST(EventHandlerTest, PendingMeansFiredForReadingAndNotYetRun)
{
    EventBase base;
    Watchdog watchdog(&base);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    Pipe readable;
    readable.writeByte();
    TestHandler reader(&base, readable.readFd);
    TestHandler writer(&base, sockets[0]); // a socket is always writable here
    std::vector<std::string> order;
    reader.onReady = [&](uint16_t) {
        order.push_back("reader");
        // The writer fired for writing only: never pending.
        EXPECT_FALSE(writer.isPending());
        EXPECT_FALSE(reader.isPending());
    };
    writer.onReady = [&](uint16_t events) {
        order.push_back("writer");
        EXPECT_EQ(events & EventHandler::WRITE, EventHandler::WRITE);
        // The reader fired in this pass; pending until its handler ran.
        EXPECT_EQ(reader.isPending(), reader.calls == 0);
    };
    reader.registerHandler(EventHandler::READ);
    writer.registerHandler(EventHandler::WRITE);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(order.size(), 2u);
    close(sockets[0]);
    close(sockets[1]);
}

TEST(EventHandlerTest, HandlerMayDestroyItselfWhenReady)
{
    EventBase base;
    Watchdog watchdog(&base);
    Pipe pipe;
    pipe.writeByte();
    auto* handler = new TestHandler(&base, pipe.readFd);
    bool ran = false;
    handler->onReady = [&](uint16_t) {
        ran = true;
        delete handler;
    };
    handler->registerHandler(EventHandler::READ | EventHandler::PERSIST);
    EXPECT_TRUE(base.loop());
    EXPECT_TRUE(ran);
}

TEST(EventHandlerTest, AttachChangeAndDetachOnUnregisteredHandler)
{
    EventBase base;
    Watchdog watchdog(&base);
    Pipe first, second;
    TestHandler handler;
    EXPECT_EQ(handler.getEventBase(), nullptr);
    handler.attachEventBase(&base);
    handler.changeHandlerFD(first.readFd);
    handler.changeHandlerFD(second.readFd);
    EXPECT_EQ(handler.getFD(), second.readFd);
    handler.onReady = [&](uint16_t) { handler.unregisterHandler(); };
    second.writeByte();
    ASSERT_TRUE(handler.registerHandler(EventHandler::READ | EventHandler::PERSIST));
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(handler.calls, 1);
    handler.detachEventBase();
    EXPECT_EQ(handler.getEventBase(), &base);
}

TEST(EventHandlerTest, FailedRegistrationIsReportedAndLeavesHandlerUnregistered)
{
    EventBase base;
    int fd = dup(0);
    close(fd); // a descriptor number that is not open
    TestHandler handler(&base, fd);
    LogCapture logs;
    EXPECT_FALSE(handler.registerHandler(EventHandler::READ));
    EXPECT_FALSE(handler.isHandlerRegistered());
    EXPECT_TRUE(logs.contains("EventBase: failed to register event handler for fd " + std::to_string(fd) + ": "));
}

TEST(EventHandlerDeathTest, ChangingRegisteredHandlerIsFatal)
{
    struct Case {
        const char* name;
        std::function<void(TestHandler&, EventBase&)> change;
    } cases[] = {
        {"initHandler", [](TestHandler& h, EventBase& b) { h.initHandler(&b, 0); }},
        {"changeHandlerFD", [](TestHandler& h, EventBase&) { h.changeHandlerFD(0); }},
        {"detachEventBase", [](TestHandler& h, EventBase&) { h.detachEventBase(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                EventBase base;
                Pipe pipe;
                TestHandler handler(&base, pipe.readFd);
                handler.registerHandler(EventHandler::READ);
                c.change(handler, base);
            },
            std::string(c.name) + " called on registered handler; aborting");
    }
}
