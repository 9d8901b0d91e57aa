#include <ti/quintar/lib/http/session/HTTPTransactionIngressSM.h>

#include <map>
#include <ostream>
#include <utility>

namespace halvora::quintar {

namespace {

using State = HTTPTransactionIngressSMData::State;
using Event = HTTPTransactionIngressSMData::Event;
using TransitionTable = std::map<std::pair<State, Event>, State>;

TransitionTable buildTable()
{
    TransitionTable table {
        { { State::Start, Event::onHeaders }, State::HeadersReceived },
        { { State::HeadersReceived, Event::onHeaders }, State::HeadersReceived },
        { { State::HeadersReceived, Event::onBody }, State::RegularBodyReceived },
        { { State::HeadersReceived, Event::onChunkHeader }, State::ChunkHeaderReceived },
        { { State::HeadersReceived, Event::onTrailers }, State::TrailersReceived },
        { { State::HeadersReceived, Event::onUpgrade }, State::UpgradeComplete },
        { { State::HeadersReceived, Event::onEOM }, State::ReceivingDone },
        { { State::RegularBodyReceived, Event::onBody }, State::RegularBodyReceived },
        { { State::RegularBodyReceived, Event::onEOM }, State::ReceivingDone },
        { { State::ChunkHeaderReceived, Event::onBody }, State::ChunkBodyReceived },
        { { State::ChunkBodyReceived, Event::onBody }, State::ChunkBodyReceived },
        { { State::ChunkBodyReceived, Event::onChunkComplete }, State::ChunkCompleted },
        { { State::ChunkCompleted, Event::onChunkHeader }, State::ChunkHeaderReceived },
        { { State::ChunkCompleted, Event::onTrailers }, State::TrailersReceived },
        { { State::ChunkCompleted, Event::onEOM }, State::ReceivingDone },
        { { State::TrailersReceived, Event::onEOM }, State::ReceivingDone },
        { { State::UpgradeComplete, Event::onBody }, State::UpgradeComplete },
        { { State::UpgradeComplete, Event::onEOM }, State::ReceivingDone },
    };
    // An error is accepted everywhere, and the error state absorbs the rest.
    for (uint32_t s = 0; s <= static_cast<uint32_t>(State::IngressError); ++s)
        table.emplace(std::make_pair(static_cast<State>(s), Event::onError), State::IngressError);
    for (uint32_t e = 0; e < static_cast<uint32_t>(Event::onError); ++e)
        table.emplace(std::make_pair(State::IngressError, static_cast<Event>(e)), State::IngressError);
    return table;
}

const TransitionTable& transitions()
{
    static const TransitionTable table = buildTable();
    return table;
}

} // namespace

std::optional<State> HTTPTransactionIngressSMData::find(State state, Event event)
{
    const TransitionTable& table = transitions();
    auto it = table.find({ state, event });
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

const char* HTTPTransactionIngressSMData::getStateName(State state)
{
    switch (state) {
    case State::Start: return "Start";
    case State::HeadersReceived: return "HeadersReceived";
    case State::RegularBodyReceived: return "RegularBodyReceived";
    case State::ChunkHeaderReceived: return "ChunkHeaderReceived";
    case State::ChunkBodyReceived: return "ChunkBodyReceived";
    case State::ChunkCompleted: return "ChunkCompleted";
    case State::TrailersReceived: return "TrailersReceived";
    case State::UpgradeComplete: return "UpgradeComplete";
    case State::ReceivingDone: return "ReceivingDone";
    case State::IngressError: return "IngressError";
    }
    return "";
}

const char* HTTPTransactionIngressSMData::getEventName(Event event)
{
    switch (event) {
    case Event::onHeaders: return "onHeaders";
    case Event::onBody: return "onBody";
    case Event::onChunkHeader: return "onChunkHeader";
    case Event::onChunkComplete: return "onChunkComplete";
    case Event::onTrailers: return "onTrailers";
    case Event::onUpgrade: return "onUpgrade";
    case Event::onEOM: return "onEOM";
    case Event::onError: return "onError";
    }
    return "";
}

std::ostream& operator<<(std::ostream& os, HTTPTransactionIngressSMData::State state)
{
    return os << HTTPTransactionIngressSMData::getStateName(state);
}

std::ostream& operator<<(std::ostream& os, HTTPTransactionIngressSMData::Event event)
{
    return os << HTTPTransactionIngressSMData::getEventName(event);
}

} // namespace halvora::quintar
