// LoopTestSupport.h: helpers for tests that run a real event loop.
#pragma once

#include <mossbank/io/async/AsyncTimeout.h>
#include <mossbank/io/async/EventBase.h>
#include <mossbank/io/async/EventHandler.h>

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace torvane_test {

/// The loop keeps time with the coarse monotonic clock (libevent's default,
/// in steps of up to 4 ms on Linux), so a timeout may fire up to a step
/// before the precise clock says its time is up.
constexpr int64_t kLoopClockStepMs = 5;

/// A non-blocking pipe, closed on destruction.
struct Pipe {
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        readFd = fds[0];
        writeFd = fds[1];
        fcntl(readFd, F_SETFL, O_NONBLOCK);
        fcntl(writeFd, F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        close(readFd);
        close(writeFd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void writeByte(char c = 'x') const { ASSERT_EQ(write(writeFd, &c, 1), 1); }

    int readFd;
    int writeFd;
};

/// Ends the process when a loop under test runs longer than allowed. It is
/// internal, so it never keeps a loop alive by itself.
class Watchdog : public mossbank::AsyncTimeout {
public:
    explicit Watchdog(mossbank::EventBase* base, std::chrono::milliseconds limit = std::chrono::seconds(10))
        : AsyncTimeout(base, InternalEnum::INTERNAL)
    {
        scheduleTimeout(limit);
    }
    void timeoutExpired() noexcept override { LOG(FATAL) << "event loop under test ran too long"; }
};

/// A normal read handler on a pipe that never becomes readable: keeps a
/// loop running until `release`.
class KeepAlive : public mossbank::EventHandler {
public:
    explicit KeepAlive(mossbank::EventBase* base)
        : EventHandler(base)
    {
        changeHandlerFD(pipe_.readFd);
        registerHandler(READ | PERSIST);
    }
    void release() { unregisterHandler(); }
    void handlerReady(uint16_t) noexcept override {}

private:
    Pipe pipe_;
};

/// Collects glog lines at or above a severity while alive.
class LogCapture : public google::LogSink {
public:
    explicit LogCapture(google::LogSeverity minSeverity = google::GLOG_ERROR)
        : minSeverity_(minSeverity)
    {
        google::AddLogSink(this);
    }
    ~LogCapture() override { google::RemoveLogSink(this); }

    using google::LogSink::send;
    void send(google::LogSeverity severity, const char*, const char*, int, const google::LogMessageTime&,
        const char* message, size_t length) override
    {
        if (severity < minSeverity_)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(message, length);
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

    bool contains(const std::string& text)
    {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    google::LogSeverity minSeverity_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

inline int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace torvane_test
