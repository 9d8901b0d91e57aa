// CircularLogSink.h: a ring of the most recent log messages of the
// networking stack, read out as formatted lines (for bug reports).
//
// No lock: every writer and reader runs on the networking stack's event base
// thread.
#pragma once

#include <ti/quintar/lib/utils/Time.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace halvora::quintar {

class CircularLogSink {
public:
    /// One message slot; the text is written into the stream.
    class LogMessage : public std::ostringstream {
    public:
        TimePoint time_ {};
    };

    /// The process-wide ring: 100 slots, built at start-up.
    static CircularLogSink& get();

    /// A ring of `size` slots timed by `timeUtil`.
    CircularLogSink(std::unique_ptr<TimeUtil> timeUtil, uint32_t size);
    ~CircularLogSink();

    CircularLogSink(const CircularLogSink&) = delete;
    CircularLogSink& operator=(const CircularLogSink&) = delete;

    /// Replaces the ring by `size` empty slots; 0 does nothing.
    void resize(uint32_t size);

    /// Takes the next slot (overwriting the oldest message when the ring is
    /// full), stamps it with the current time and returns its emptied
    /// stream; write the message into it at once. The ring must have slots.
    std::ostream& nextMessage();

    /// The messages held, oldest first, as "HH:MM:SS.mmm <text>" (UTC).
    std::vector<std::string> formattedMessages() const;

    uint32_t size() const { return size_; }
    uint32_t count() const { return count_; }

private:
    std::unique_ptr<TimeUtil> timeUtil_;
    uint32_t nextIndex_ {0};
    uint32_t size_ {0};
    uint32_t count_ {0};
    std::unique_ptr<LogMessage[]> messages_;
};

} // namespace halvora::quintar
