// SocketTestSupport.h: callback recorders for the socket tests.
#pragma once

#include "Tests/LoopTestSupport.h"
#include "mossbank/io/async/EventBase.h"
#include "thrift/lib/cpp/async/TAsyncSSLSocket.h"
#include "thrift/lib/cpp/async/TAsyncSocket.h"
#include "thrift/lib/cpp/transport/TTransportException.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace torvane_test {

using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncSSLSocket;
using apache::thrift::async::TAsyncTransport;
using apache::thrift::transport::TTransportException;

/// The order in which a socket's callbacks ran, one line each:
/// "<who> ok", "<who> eof", "<who> error <kind> <message>" or
/// "<who> error <bytes> <kind> <message>" for writes.
using EventLog = std::vector<std::string>;

inline std::string describeError(const TTransportException& ex)
{
    return std::to_string(ex.getType()) + " " + ex.what();
}

class ConnectRecorder : public TAsyncSocket::ConnectCallback {
public:
    ConnectRecorder(EventLog& log, std::string name = "connect")
        : log_(log)
        , name_(std::move(name))
    {
    }
    void connectSuccess() noexcept override
    {
        log_.push_back(name_ + " ok");
        if (onDone)
            onDone();
    }
    void connectError(const TTransportException& ex) noexcept override
    {
        error = ex;
        log_.push_back(name_ + " error " + describeError(ex));
        if (onDone)
            onDone();
    }

    TTransportException error;
    std::function<void()> onDone;

private:
    EventLog& log_;
    std::string name_;
};

class WriteRecorder : public TAsyncTransport::WriteCallback {
public:
    WriteRecorder(EventLog& log, std::string name = "write")
        : log_(log)
        , name_(std::move(name))
    {
    }
    void writeSuccess() noexcept override
    {
        log_.push_back(name_ + " ok");
        if (onDone)
            onDone();
    }
    void writeError(uint32_t bytesWritten, const TTransportException& ex) noexcept override
    {
        error = ex;
        this->bytesWritten = bytesWritten;
        log_.push_back(name_ + " error " + std::to_string(bytesWritten) + " " + describeError(ex));
        if (onDone)
            onDone();
    }

    TTransportException error;
    uint32_t bytesWritten { 0 };
    std::function<void()> onDone;

private:
    EventLog& log_;
    std::string name_;
};

/// Collects what it reads; `onData` may act on the socket after each read.
class ReadRecorder : public TAsyncTransport::ReadCallback {
public:
    ReadRecorder(EventLog& log, std::string name = "read")
        : log_(log)
        , name_(std::move(name))
    {
    }
    void getReadBuffer(void** buf, size_t* len) override
    {
        *buf = buffer_;
        *len = bufferSize;
    }
    void readDataAvailable(size_t len) noexcept override
    {
        data.append(buffer_, len);
        if (onData)
            onData();
    }
    void readEOF() noexcept override
    {
        log_.push_back(name_ + " eof");
        if (onDone)
            onDone();
    }
    void readError(const TTransportException& ex) noexcept override
    {
        error = ex;
        log_.push_back(name_ + " error " + describeError(ex));
        if (onDone)
            onDone();
    }

    std::string data;
    size_t bufferSize { sizeof(buffer_) };
    TTransportException error;
    std::function<void()> onData;
    std::function<void()> onDone;

private:
    EventLog& log_;
    std::string name_;
    char buffer_[65536];
};

// Waits (bounded) until the test lets go; a peer that must not read.
struct Gate {
    void wait() const
    {
        auto start = std::chrono::steady_clock::now();
        while (!open.load() && elapsedMs(start) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atomic<bool> open { false };
};


inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace torvane_test
