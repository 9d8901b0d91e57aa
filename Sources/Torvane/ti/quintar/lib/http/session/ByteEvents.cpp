#include <ti/quintar/lib/http/session/ByteEvents.h>

#include <ostream>

namespace halvora::quintar {

namespace {
const char* eventTypeName(ByteEvent::EventType type)
{
    switch (type) {
    case ByteEvent::FIRST_BYTE: return "FIRST_BYTE";
    case ByteEvent::LAST_BYTE: return "LAST_BYTE";
    case ByteEvent::PING_REPLY_SENT: return "PING_REPLY_SENT";
    default: return "";
    }
}
} // namespace

std::ostream& operator<<(std::ostream& os, const ByteEvent& event)
{
    return os << "(" << eventTypeName(event.eventType()) << ", " << event.byteOffset() << ")";
}

int64_t PingByteEvent::getLatency()
{
    auto elapsed = getCurrentTime() - pingRequestReceivedTime_;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 1000;
}

} // namespace halvora::quintar
