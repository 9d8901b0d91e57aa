// HTTPTransactionEgressSM.h: the states of a message a transaction sends.
#pragma once

#include <ti/quintar/lib/utils/StateMachine.h>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace halvora::quintar {

class HTTPTransactionEgressSMData {
public:
    enum class State : uint32_t {
        Start = 0,
        HeadersSent = 1,
        RegularBodySent = 2,
        ChunkHeaderSent = 3,
        ChunkBodySent = 4,
        ChunkTerminatorSent = 5,
        TrailersSent = 6,
        SendingDone = 7,
    };

    enum class Event : uint32_t {
        sendHeaders = 0,
        sendBody = 1,
        sendChunkHeader = 2,
        sendChunkTerminator = 3,
        sendTrailers = 4,
        sendEOM = 5,
    };

    static State getInitialState() { return State::Start; }
    /// The next state for the pair, or nothing when the table refuses it.
    static std::optional<State> find(State state, Event event);
    /// Printed names; empty for a value outside the enumeration.
    static const char* getStateName(State state);
    static const char* getEventName(Event event);
};

std::ostream& operator<<(std::ostream& os, HTTPTransactionEgressSMData::State state);
std::ostream& operator<<(std::ostream& os, HTTPTransactionEgressSMData::Event event);

using HTTPTransactionEgressSM = StateMachine<HTTPTransactionEgressSMData>;

} // namespace halvora::quintar
