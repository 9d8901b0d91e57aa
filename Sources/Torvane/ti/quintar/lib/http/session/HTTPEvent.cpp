#include <ti/quintar/lib/http/session/HTTPEvent.h>

#include <ostream>

namespace halvora::quintar {

std::ostream& operator<<(std::ostream& os, HTTPEvent::Type type)
{
    switch (type) {
    case HTTPEvent::Type::MESSAGE_BEGIN: return os << "message_begin";
    case HTTPEvent::Type::HEADERS_COMPLETE: return os << "headers_complete";
    case HTTPEvent::Type::BODY: return os << "body";
    case HTTPEvent::Type::CHUNK_HEADER: return os << "chunk_header";
    case HTTPEvent::Type::CHUNK_COMPLETE: return os << "chunk_complete";
    case HTTPEvent::Type::TRAILERS_COMPLETE: return os << "trailers_complete";
    case HTTPEvent::Type::MESSAGE_COMPLETE: return os << "message_complete";
    case HTTPEvent::Type::UPGRADE: return os << "uprade";
    }
    return os;
}

} // namespace halvora::quintar
