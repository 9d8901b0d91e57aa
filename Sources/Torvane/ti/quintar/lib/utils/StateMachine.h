// StateMachine.h: table-driven state machines.
//
// A description T supplies the `State` and `Event` enumerations and
// `find(state, event)`, which gives the next state or nothing when the
// table has no entry for the pair; printing a state or an event must give
// its name. `transit` applies one event to a state variable.
#pragma once

#include <glog/logging.h>

#include <optional>

namespace halvora::quintar {

template <typename T>
class StateMachine {
public:
    using State = typename T::State;
    using Event = typename T::Event;

    /// Moves `state` to the table's next state for `event` and returns
    /// true; a pair missing from the table is logged as an error and
    /// leaves `state` unchanged.
    static bool transit(State& state, Event event)
    {
        std::optional<State> next = T::find(state, event);
        if (!next) {
            LOG(ERROR) << "Invalid transition tried: " << state << " " << event;
            return false;
        }
        VLOG(6) << "Transitioning from " << state << " to " << *next;
        state = *next;
        return true;
    }
};

} // namespace halvora::quintar
