#include <ti/quintar/lib/http/session/ConnectionManager.h>
#include <ti/quintar/lib/http/session/ManagedConnection.h>
#include <ti/quintar/lib/http/session/TransportInfo.h>

#include "Tests/LoopTestSupport.h"

#include <mossbank/io/async/EventBase.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace halvora::quintar;
using apache::thrift::async::TAsyncTimeoutSet;

namespace {

class TestConnection : public ManagedConnection {
public:
    explicit TestConnection(std::string name, int* destroyed = nullptr)
        : name_(std::move(name))
        , destroyed_(destroyed)
    {
    }
    void timeoutExpired() noexcept override { ++timeouts; }
    void describe(std::ostream& os) const override { os << "[" << name_ << "]"; }
    bool isBusy() const override { return false; }
    void notifyPendingShutdown() override {}
    void dropConnection() override {}
    void dumpConnectionState(uint8_t) override {}

    int timeouts = 0;

protected:
    ~TestConnection() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }

private:
    std::string name_;
    int* destroyed_;
};

class RecordingObserver : public ConnectionManager::Callback {
public:
    void onEmpty(const ConnectionManager& cm) override { events.push_back("empty " + std::to_string(cm.getNumConnections())); }
    void onConnectionAdded(const ConnectionManager& cm) override { events.push_back("added"); }
    void onConnectionRemoved(const ConnectionManager& cm) override
    {
        events.push_back("removed " + std::to_string(cm.getNumConnections()));
    }
    std::vector<std::string> events;
};

} // namespace

TEST(ManagedConnectionTest, UnmanagedResetTimeoutDoesNothingAndPrintsDescribe)
{
    mossbank::EventBase base;
    TAsyncTimeoutSet::UniquePtr timeouts(new TAsyncTimeoutSet(&base, std::chrono::milliseconds(10)));
    auto* conn = new TestConnection("a");
    conn->resetTimeout();
    EXPECT_FALSE(conn->isScheduled());
    std::ostringstream os;
    os << *conn;
    EXPECT_EQ(os.str(), "[a]");
    conn->destroy();
}

TEST(ManagedConnectionTest, RemovalUnlinksAndNotifiesRemovalBeforeEmpty)
{
    mossbank::EventBase base;
    TAsyncTimeoutSet::UniquePtr timeouts(new TAsyncTimeoutSet(&base, std::chrono::milliseconds(10000)));
    RecordingObserver observer;
    ConnectionManager cm(timeouts.get(), &observer);
    auto* a = new TestConnection("a");
    auto* b = new TestConnection("b");
    auto* c = new TestConnection("c");
    cm.addConnection(a);
    cm.addConnection(b);
    cm.addConnection(c);
    EXPECT_EQ(cm.getNumConnections(), 3u);
    EXPECT_TRUE(b->isScheduled());
    observer.events.clear();

    // Removing the middle one while the idle sweep points at it.
    cm.setIdleIterator(b);
    cm.removeConnection(b);
    EXPECT_FALSE(b->isScheduled());
    EXPECT_EQ(b->getConnectionManager(), nullptr);
    EXPECT_EQ(cm.idleIterator(), a);
    EXPECT_EQ(cm.front(), c);
    // A second removal, or one from a foreign manager, does nothing.
    cm.removeConnection(b);
    ConnectionManager other(timeouts.get(), nullptr);
    other.removeConnection(a);
    EXPECT_EQ(a->getConnectionManager(), &cm);
    EXPECT_EQ(cm.getNumConnections(), 2u);

    // Destroying a managed connection removes it first.
    c->destroy();
    EXPECT_EQ(cm.front(), a);
    cm.removeConnection(a);
    EXPECT_EQ(cm.front(), nullptr);
    EXPECT_EQ(observer.events, (std::vector<std::string> { "removed 2", "removed 1", "removed 0", "empty 0" }));
    a->destroy();
    b->destroy();
}

TEST(ManagedConnectionTest, ResetTimeoutReschedulesInManagerSet)
{
    mossbank::EventBase base;
    torvane_test::Watchdog watchdog(&base);
    TAsyncTimeoutSet::UniquePtr timeouts(new TAsyncTimeoutSet(&base, std::chrono::milliseconds(20)));
    ConnectionManager cm(timeouts.get(), nullptr);
    auto* conn = new TestConnection("a");
    cm.addConnection(conn);
    conn->cancelTimeout();
    conn->resetTimeout();
    EXPECT_TRUE(conn->isScheduled());
    base.loop();
    EXPECT_EQ(conn->timeouts, 1);
    conn->destroy();
    EXPECT_EQ(cm.getNumConnections(), 0u);
}

TEST(ManagedConnectionTest, TransportInfoDefaultsAndSocketFigures)
{
    TransportInfo info;
    EXPECT_EQ(info.socketRtt, 0);
    EXPECT_FALSE(info.secure);
    EXPECT_EQ(info.sslVersion, 2);
    EXPECT_EQ(info.socketInfo[0], 0xff);
    EXPECT_EQ(info.socketInfo[71], 0xff);
    EXPECT_TRUE(info.initWithSocket(nullptr));
    EXPECT_EQ(info.socketRtt, -1);
    EXPECT_EQ(info.socketInfoErrno, 22);

    TransportInfo setup;
    setup.secure = true;
    setup.connectionValue = 77;
    setup.sslError = 5;
    setup.sslCipher = "cipher";
    setup.totalBytes = 1000;
    info.copySetupFields(setup);
    EXPECT_TRUE(info.secure);
    EXPECT_EQ(info.connectionValue, 77u);
    EXPECT_EQ(info.sslError, 5);
    EXPECT_EQ(info.sslCipher, "cipher");
    EXPECT_EQ(info.totalBytes, 0u);
}
