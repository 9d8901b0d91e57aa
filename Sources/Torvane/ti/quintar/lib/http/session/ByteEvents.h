// ByteEvents.h: events that fire once a session has written a given number
// of bytes, and the acknowledgement timeout of a message's last byte.
#pragma once

#include <ti/quintar/lib/http/session/HTTPTransaction.h>
#include <ti/quintar/lib/utils/Time.h>

#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <boost/intrusive/list.hpp>

#include <cstdint>
#include <iosfwd>

namespace halvora::quintar {

class ByteEvent {
public:
    enum EventType : uint8_t {
        FIRST_BYTE = 0,
        LAST_BYTE = 1,
        PING_REPLY_SENT = 2,
        HEADERS_FIRST_BYTE = 3,
        _SENTINEL = 4,
    };

    ByteEvent(uint64_t byteOffset, EventType type)
        : type_(type)
        , byteOffset_(byteOffset)
    {
    }
    virtual ~ByteEvent() = default;
    ByteEvent(const ByteEvent&) = delete;
    ByteEvent& operator=(const ByteEvent&) = delete;

    virtual HTTPTransaction* getTransaction() { return nullptr; }
    virtual int64_t getLatency() { return -1; }

    EventType eventType() const { return type_; }
    uint64_t byteOffset() const { return byteOffset_; }
    void setByteOffset(uint64_t offset) { byteOffset_ = offset; }
    bool trackAck() const { return trackAck_; }
    void setTrackAck(bool track) { trackAck_ = track; }

    using ListHook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
    ListHook listHook;

private:
    EventType type_;
    bool trackAck_ = false;
    // The session's count of written bytes at which the event fires,
    // counted from the first byte the session wrote.
    uint64_t byteOffset_;
};

using ByteEventList = boost::intrusive::list<ByteEvent,
    boost::intrusive::member_hook<ByteEvent, ByteEvent::ListHook, &ByteEvent::listHook>,
    boost::intrusive::constant_time_size<false>>;

/// "(" type name ", " offset ")".
std::ostream& operator<<(std::ostream& os, const ByteEvent& event);

/// A byte event of a transaction; keeps the transaction alive until the
/// event is gone.
class TransactionByteEvent : public ByteEvent {
public:
    TransactionByteEvent(uint64_t byteOffset, EventType type, HTTPTransaction* txn)
        : ByteEvent(byteOffset, type)
        , txn_(txn)
        , guard_(txn)
    {
    }
    HTTPTransaction* getTransaction() override { return txn_; }

private:
    HTTPTransaction* txn_;
    HTTPTransaction::DestructorGuard guard_;
};

/// The write of a ping reply; its latency is the time since the request
/// was received, in milliseconds.
class PingByteEvent : public ByteEvent {
public:
    PingByteEvent(uint64_t byteOffset, TimePoint pingRequestReceivedTime)
        : ByteEvent(byteOffset, PING_REPLY_SENT)
        , pingRequestReceivedTime_(pingRequestReceivedTime)
    {
    }
    int64_t getLatency() override;

private:
    TimePoint pingRequestReceivedTime_;
};

class AckTimeout : public apache::thrift::async::TAsyncTimeoutSet::Callback {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void ackTimeoutExpired(uint32_t byteNo) noexcept = 0;
    };

    AckTimeout(Callback* callback, uint32_t byteNo)
        : callback_(callback)
        , byteNo_(byteNo)
    {
    }
    void timeoutExpired() noexcept override { callback_->ackTimeoutExpired(byteNo_); }

private:
    Callback* callback_;
    uint32_t byteNo_;
};

/// A message's last byte whose acknowledgement by the peer is awaited.
class AckByteEvent : public TransactionByteEvent {
public:
    AckByteEvent(AckTimeout::Callback* callback, uint64_t byteOffset, HTTPTransaction* txn)
        : TransactionByteEvent(byteOffset, LAST_BYTE, txn)
        , timeout(callback, static_cast<uint32_t>(byteOffset))
    {
    }
    AckTimeout timeout;
};

} // namespace halvora::quintar
