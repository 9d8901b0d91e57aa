// BridgeTestSupport.h: a real event loop on a thread of its own, a flag to
// wait for across threads, and an object that reports where it died.
#pragma once

#include <HVTorvaneBridge/HVTorvaneHandOff.h>

#include <ObjC/Lock.h>
#include <dispatch/thread.h>
#include <mossbank/io/async/AsyncTimeout.h>
#include <mossbank/io/async/EventBase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

namespace BridgeTest {

// A flag set on one thread and waited for on another, with a time limit.
class Flag {
public:
    void set() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_isSet = true;
        m_changed.notifyAll();
    }
    bool isSet() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_isSet;
    }
    // Whether it is set within `seconds` of real time.
    bool waitFor(double seconds = 10) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_changed.waitFor(m_lock, std::chrono::duration<double>(seconds), [&]() REQUIRES(m_lock) { return m_isSet; });
    }

private:
    Lock m_lock;
    Condition m_changed;
    bool m_isSet GUARDED_BY(m_lock) { false };
};

// Move-only; calls its block when the last holder destroys it.
class DestructionProbe {
public:
    explicit DestructionProbe(std::function<void()> onDestruction) : m_onDestruction(std::move(onDestruction)) { }
    DestructionProbe(DestructionProbe&& other) noexcept : m_onDestruction(std::exchange(other.m_onDestruction, nullptr)) { }
    DestructionProbe& operator=(DestructionProbe&&) = delete;
    ~DestructionProbe()
    {
        if (m_onDestruction)
            m_onDestruction();
    }

private:
    std::function<void()> m_onDestruction;
};

// An event base whose loop runs on a platform thread until stop() or the
// end of the object. A timer far in the future keeps the loop running.
class EventLoopThread {
public:
    EventLoopThread()
    {
        m_keepRunning.scheduleTimeout(std::chrono::hours(1));
        m_thread = dispatch_thread_start_joinable([this] { m_base.loop(); });
        Flag running;
        HVRunInEventBaseThread(m_base, [&running] { running.set(); });
        EXPECT_TRUE(running.waitFor());
    }
    ~EventLoopThread() { stop(); }
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

    mossbank::EventBase& base() { return m_base; }

    // Lets the loop run out of work and waits for its thread to end.
    void stop()
    {
        if (m_isStopped)
            return;
        m_isStopped = true;
        HVRunInEventBaseThread(m_base, [this] { m_keepRunning.cancelTimeout(); });
        dispatch_thread_join(m_thread);
    }

private:
    class KeepRunning : public mossbank::AsyncTimeout {
    public:
        using AsyncTimeout::AsyncTimeout;
        void timeoutExpired() noexcept override { }
    };

    mossbank::EventBase m_base;
    KeepRunning m_keepRunning { &m_base };
    pthread_t m_thread {};
    bool m_isStopped { false };
};

}
