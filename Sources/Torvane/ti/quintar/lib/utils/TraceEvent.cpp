// TraceEvent.cpp
#include <ti/quintar/lib/utils/TraceEvent.h>

#include <ostream>
#include <sstream>

namespace halvora::quintar {

namespace {

// Milliseconds since the epoch, narrowed to the low 32 bits as the printed
// form has always shown them.
int32_t printedMilliseconds(TimePoint time)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(millisecondsSinceEpoch(time))));
}

} // namespace

TraceEvent::TraceEvent(std::string name, uint32_t id, uint32_t parentID)
    : name_(std::move(name))
    , id_(id)
    , parentID_(parentID)
{
}

void TraceEvent::addMeta(const std::string& key, mossbank::dynamic value)
{
    metaData_[key] = std::move(value);
}

std::string TraceEvent::toString() const
{
    std::ostringstream out;
    out << "TraceEvent(name='" << name_ << "', id='" << id_ << "', parentID='" << parentID_ << "', start='"
        << printedMilliseconds(start_) << "', end='" << printedMilliseconds(end_) << "', metaData='{";
    for (const auto& [key, value] : metaData_)
        out << key << ": " << value.getString() << ", ";
    out << "}')";
    return out.str();
}

std::ostream& operator<<(std::ostream& os, const TraceEvent& event)
{
    return os << event.toString();
}

} // namespace halvora::quintar
