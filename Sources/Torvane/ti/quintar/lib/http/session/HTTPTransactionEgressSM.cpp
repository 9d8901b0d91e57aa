#include <ti/quintar/lib/http/session/HTTPTransactionEgressSM.h>

#include <map>
#include <ostream>
#include <utility>

namespace halvora::quintar {

namespace {

using State = HTTPTransactionEgressSMData::State;
using Event = HTTPTransactionEgressSMData::Event;
using TransitionTable = std::map<std::pair<State, Event>, State>;

const TransitionTable& transitions()
{
    static const TransitionTable table {
        { { State::Start, Event::sendHeaders }, State::HeadersSent },
        { { State::HeadersSent, Event::sendHeaders }, State::HeadersSent },
        { { State::HeadersSent, Event::sendBody }, State::RegularBodySent },
        { { State::HeadersSent, Event::sendChunkHeader }, State::ChunkHeaderSent },
        { { State::HeadersSent, Event::sendEOM }, State::SendingDone },
        { { State::RegularBodySent, Event::sendBody }, State::RegularBodySent },
        { { State::RegularBodySent, Event::sendEOM }, State::SendingDone },
        { { State::ChunkHeaderSent, Event::sendBody }, State::ChunkBodySent },
        { { State::ChunkBodySent, Event::sendBody }, State::ChunkBodySent },
        { { State::ChunkBodySent, Event::sendChunkTerminator }, State::ChunkTerminatorSent },
        { { State::ChunkTerminatorSent, Event::sendChunkHeader }, State::ChunkHeaderSent },
        { { State::ChunkTerminatorSent, Event::sendTrailers }, State::TrailersSent },
        { { State::ChunkTerminatorSent, Event::sendEOM }, State::SendingDone },
        { { State::TrailersSent, Event::sendEOM }, State::SendingDone },
    };
    return table;
}

} // namespace

std::optional<State> HTTPTransactionEgressSMData::find(State state, Event event)
{
    const TransitionTable& table = transitions();
    auto it = table.find({ state, event });
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

const char* HTTPTransactionEgressSMData::getStateName(State state)
{
    switch (state) {
    case State::Start: return "Start";
    case State::HeadersSent: return "HeadersSent";
    case State::RegularBodySent: return "RegularBodySent";
    case State::ChunkHeaderSent: return "ChunkHeaderSent";
    case State::ChunkBodySent: return "ChunkBodySent";
    case State::ChunkTerminatorSent: return "ChunkTerminatorSent";
    case State::TrailersSent: return "TrailersSent";
    case State::SendingDone: return "SendingDone";
    }
    return "";
}

const char* HTTPTransactionEgressSMData::getEventName(Event event)
{
    switch (event) {
    case Event::sendHeaders: return "sendHeaders";
    case Event::sendBody: return "sendBody";
    case Event::sendChunkHeader: return "sendChunkHeader";
    case Event::sendChunkTerminator: return "sendChunkTerminator";
    case Event::sendTrailers: return "sendTrailers";
    case Event::sendEOM: return "sendEOM";
    }
    return "";
}

std::ostream& operator<<(std::ostream& os, HTTPTransactionEgressSMData::State state)
{
    return os << HTTPTransactionEgressSMData::getStateName(state);
}

std::ostream& operator<<(std::ostream& os, HTTPTransactionEgressSMData::Event event)
{
    return os << HTTPTransactionEgressSMData::getEventName(event);
}

} // namespace halvora::quintar
