// HTTPTransactionIngressSM.h: the states of a message a transaction receives.
#pragma once

#include <ti/quintar/lib/utils/StateMachine.h>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace halvora::quintar {

class HTTPTransactionIngressSMData {
public:
    enum class State : uint32_t {
        Start = 0,
        HeadersReceived = 1,
        RegularBodyReceived = 2,
        ChunkHeaderReceived = 3,
        ChunkBodyReceived = 4,
        ChunkCompleted = 5,
        TrailersReceived = 6,
        UpgradeComplete = 7,
        ReceivingDone = 8,
        IngressError = 9,
    };

    enum class Event : uint32_t {
        onHeaders = 0,
        onBody = 1,
        onChunkHeader = 2,
        onChunkComplete = 3,
        onTrailers = 4,
        onUpgrade = 5,
        onEOM = 6,
        onError = 7,
    };

    static State getInitialState() { return State::Start; }
    /// The next state for the pair, or nothing when the table refuses it.
    static std::optional<State> find(State state, Event event);
    /// Printed names; empty for a value outside the enumeration.
    static const char* getStateName(State state);
    static const char* getEventName(Event event);
};

std::ostream& operator<<(std::ostream& os, HTTPTransactionIngressSMData::State state);
std::ostream& operator<<(std::ostream& os, HTTPTransactionIngressSMData::Event event);

using HTTPTransactionIngressSM = StateMachine<HTTPTransactionIngressSMData>;

} // namespace halvora::quintar
