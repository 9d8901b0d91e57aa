// TSocketAddress.cpp
#include "thrift/lib/cpp/transport/TSocketAddress.h"

#include "thrift/lib/cpp/transport/TTransportException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include <arpa/inet.h>
#include <netdb.h>

namespace apache::thrift::transport {

namespace {

struct AddrInfoDeleter {
    void operator()(struct addrinfo* info) const { freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<struct addrinfo, AddrInfoDeleter>;

AddrInfoPtr resolveAddress(const char* host, const char* port, int extraFlags)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | extraFlags;

    struct addrinfo* results = nullptr;
    int error = getaddrinfo(host, port, &hints, &results);
    if (error) {
        std::string message = "Failed to resolve address for \"";
        message += host ? host : "";
        message += "\": ";
        message += gai_strerror(error);
        message += " (error=" + std::to_string(error) + ")";
        throw TTransportException(TTransportException::INTERNAL_ERROR, message);
    }
    return AddrInfoPtr(results);
}

} // namespace

TSocketAddress::TSocketAddress()
{
    memset(&storage_, 0, sizeof(storage_));
    storage_.addr.sa_family = AF_UNSPEC;
}

TSocketAddress::TSocketAddress(const TSocketAddress& other)
    : TSocketAddress()
{
    *this = other;
}

TSocketAddress::~TSocketAddress()
{
    releaseUnixStorage();
}

void TSocketAddress::releaseUnixStorage()
{
    if (getFamily() != AF_UNIX)
        return;
    delete storage_.un.unixAddr.addr;
    storage_.un.unixAddr.addr = nullptr;
    storage_.un.unixAddr.len = 0;
    storage_.addr.sa_family = AF_UNSPEC;
}

TSocketAddress& TSocketAddress::operator=(const TSocketAddress& other)
{
    if (this == &other)
        return *this;
    if (getFamily() == AF_UNIX && other.getFamily() == AF_UNIX) {
        storage_.un.unixAddr.len = other.storage_.un.unixAddr.len;
        memcpy(storage_.un.unixAddr.addr, other.storage_.un.unixAddr.addr, other.storage_.un.unixAddr.len);
        memset(reinterpret_cast<char*>(storage_.un.unixAddr.addr) + other.storage_.un.unixAddr.len, 0,
            sizeof(struct sockaddr_un) - other.storage_.un.unixAddr.len);
        return *this;
    }
    releaseUnixStorage();
    storage_ = other.storage_;
    if (other.getFamily() == AF_UNIX) {
        storage_.un.unixAddr.addr = new struct sockaddr_un;
        memset(storage_.un.unixAddr.addr, 0, sizeof(struct sockaddr_un));
        memcpy(storage_.un.unixAddr.addr, other.storage_.un.unixAddr.addr, other.storage_.un.unixAddr.len);
    }
    return *this;
}

// An address in the plain dotted or colon form, which the resolver would
// give back unchanged; false for anything else (names, scoped IPv6, the
// older numeric forms), which goes to the resolver.
bool TSocketAddress::setFromPlainNumericHost(const char* host, uint16_t port)
{
    struct sockaddr_in v4 {};
    struct sockaddr_in6 v6 {};
    if (host && inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        setFromSockaddr(reinterpret_cast<const struct sockaddr*>(&v4), sizeof(v4));
    } else if (host && inet_pton(AF_INET6, host, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        setFromSockaddr(reinterpret_cast<const struct sockaddr*>(&v6), sizeof(v6));
    } else {
        return false;
    }
    return true;
}

void TSocketAddress::setFromHostPort(const char* host, uint16_t port)
{
    if (setFromPlainNumericHost(host, port))
        return;
    char portText[6];
    snprintf(portText, sizeof(portText), "%hu", port);
    AddrInfoPtr results = resolveAddress(host, portText, 0);
    setFromSockaddr(results->ai_addr, results->ai_addrlen);
}

void TSocketAddress::setFromIpPort(const char* ip, uint16_t port)
{
    char portText[6];
    snprintf(portText, sizeof(portText), "%hu", port);
    AddrInfoPtr results = resolveAddress(ip, portText, AI_NUMERICHOST);
    setFromSockaddr(results->ai_addr, results->ai_addrlen);
}

void TSocketAddress::prepFamilyChange(sa_family_t newFamily)
{
    if (newFamily == AF_UNIX) {
        if (getFamily() != AF_UNIX) {
            storage_.un.unixAddr.addr = new struct sockaddr_un;
            memset(storage_.un.unixAddr.addr, 0, sizeof(struct sockaddr_un));
            storage_.un.unixAddr.len = 0;
        }
    } else {
        releaseUnixStorage();
    }
    storage_.addr.sa_family = newFamily;
}

void TSocketAddress::setFromSockaddr(const struct sockaddr* address, socklen_t addrlen)
{
    if (addrlen < static_cast<socklen_t>(sizeof(sa_family_t))) {
        throw TTransportException(TTransportException::BAD_ARGS,
            "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr");
    }
    switch (address->sa_family) {
    case AF_UNIX: {
        if (addrlen > static_cast<socklen_t>(sizeof(struct sockaddr_un))) {
            throw TTransportException(TTransportException::BAD_ARGS,
                "TSocketAddress::setFromSockaddr() called with length too long for a sockaddr_un");
        }
        prepFamilyChange(AF_UNIX);
        memcpy(storage_.un.unixAddr.addr, address, addrlen);
        updateUnixAddressLength(addrlen);
        return;
    }
    case AF_INET6:
        if (addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in6))) {
            throw TTransportException(TTransportException::BAD_ARGS,
                "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr_in6");
        }
        prepFamilyChange(AF_INET6);
        memcpy(&storage_.ipv6, address, sizeof(struct sockaddr_in6));
        return;
    case AF_INET:
        if (addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in))) {
            throw TTransportException(TTransportException::BAD_ARGS,
                "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr_in");
        }
        prepFamilyChange(AF_INET);
        memcpy(&storage_.ipv4, address, sizeof(struct sockaddr_in));
        return;
    default:
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            "TSocketAddress::setFromSockaddr() called with unsupported address type");
    }
}

void TSocketAddress::setUnixAddressLength(socklen_t length)
{
    if (length < static_cast<socklen_t>(sizeof(sa_family_t))) {
        throw TTransportException(TTransportException::BAD_ARGS,
            "TSocketAddress: attempted to set a Unix socket with a length too short for a sockaddr_un");
    }
    storage_.un.unixAddr.len = length;
    if (length == sizeof(sa_family_t))
        return; // anonymous
    const char* path = storage_.un.unixAddr.addr->sun_path;
    if (path[0] == '\0')
        return; // abstract: the length is what the caller gave
    size_t maxPath = length - sizeof(sa_family_t);
    size_t pathLength = strnlen(path, maxPath);
    storage_.un.unixAddr.len = static_cast<socklen_t>(sizeof(sa_family_t) + pathLength);
}

// Sets the used length and keeps the bytes past it zero.
void TSocketAddress::updateUnixAddressLength(socklen_t length)
{
    setUnixAddressLength(length);
    socklen_t used = storage_.un.unixAddr.len;
    memset(reinterpret_cast<char*>(storage_.un.unixAddr.addr) + used, 0, sizeof(struct sockaddr_un) - used);
}

void TSocketAddress::setFromPeerAddress(int socket)
{
    setFromSocket(socket, getpeername, "getpeername");
}

void TSocketAddress::setFromLocalAddress(int socket)
{
    setFromSocket(socket, getsockname, "getsockname");
}

void TSocketAddress::setFromSocket(int socket, int (*fn)(int, struct sockaddr*, socklen_t*), const char* fnName)
{
    releaseUnixStorage();
    socklen_t length = sizeof(struct sockaddr_in6);
    if (fn(socket, &storage_.addr, &length) != 0) {
        throw TTransportException(TTransportException::INTERNAL_ERROR, std::string(fnName) + "() failed", errno);
    }
    if (storage_.addr.sa_family != AF_UNIX)
        return;

    // The Unix path does not fit in the inline storage: ask again into the
    // separate sockaddr_un.
    storage_.addr.sa_family = AF_UNSPEC;
    prepFamilyChange(AF_UNIX);
    length = sizeof(struct sockaddr_un);
    if (fn(socket, reinterpret_cast<struct sockaddr*>(storage_.un.unixAddr.addr), &length) != 0) {
        int errnoCopy = errno;
        releaseUnixStorage();
        throw TTransportException(TTransportException::INTERNAL_ERROR, std::string(fnName) + "() failed", errnoCopy);
    }
    updateUnixAddressLength(length);
}

const struct sockaddr* TSocketAddress::getAddress() const
{
    if (getFamily() == AF_UNIX)
        return reinterpret_cast<const struct sockaddr*>(storage_.un.unixAddr.addr);
    return &storage_.addr;
}

socklen_t TSocketAddress::getActualSize() const
{
    switch (getFamily()) {
    case AF_UNSPEC:
    case AF_INET:
        return sizeof(struct sockaddr_in);
    case AF_INET6:
        return sizeof(struct sockaddr_in6);
    case AF_UNIX:
        return storage_.un.unixAddr.len;
    default:
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            "TSocketAddress::getActualSize() called with unrecognized address family");
    }
}

void TSocketAddress::getIpString(char* buffer, size_t bufLen, int flags) const
{
    if (getFamily() != AF_INET && getFamily() != AF_INET6) {
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            "TSocketAddress: attempting to get IP address for a non-IP address");
    }
    int error = getnameinfo(&storage_.addr, sizeof(struct sockaddr_in6), buffer, bufLen, nullptr, 0, flags);
    if (error) {
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            std::string("getnameinfo() failed in getIpString() error = ") + gai_strerror(error));
    }
}

void TSocketAddress::getAddressString(char* buffer, size_t bufLen) const
{
    if (getFamily() != AF_INET) {
        getIpString(buffer, bufLen, NI_NUMERICHOST);
        return;
    }
    // Dotted decimal written by hand: cheaper than getnameinfo for the common case.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&storage_.ipv4.sin_addr.s_addr);
    char text[16];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    size_t length = strlen(text);
    if (bufLen == 0)
        return;
    if (length >= bufLen)
        length = bufLen - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

uint16_t TSocketAddress::getPort() const
{
    switch (getFamily()) {
    case AF_INET:
        return ntohs(storage_.ipv4.sin_port);
    case AF_INET6:
        return ntohs(storage_.ipv6.sin6_port);
    default:
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            "TSocketAddress::getPort() called on non-IP address");
    }
}

bool TSocketAddress::tryConvertToIPv4()
{
    if (getFamily() != AF_INET6)
        return false;
    static const uint8_t kMappedPrefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    const uint8_t* bytes = storage_.ipv6.sin6_addr.s6_addr;
    if (memcmp(bytes, kMappedPrefix, sizeof(kMappedPrefix)) != 0)
        return false;

    struct sockaddr_in ipv4;
    memset(&ipv4, 0, sizeof(ipv4));
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = storage_.ipv6.sin6_port;
    memcpy(&ipv4.sin_addr.s_addr, bytes + 12, 4);
    memset(&storage_, 0, sizeof(storage_));
    storage_.ipv4 = ipv4;
    return true;
}

std::string TSocketAddress::describe() const
{
    switch (getFamily()) {
    case AF_UNSPEC:
        return "<uninitialized address>";
    case AF_UNIX: {
        socklen_t length = storage_.un.unixAddr.len;
        if (length == sizeof(sa_family_t))
            return "<anonymous unix address>";
        const char* path = storage_.un.unixAddr.addr->sun_path;
        if (path[0] == '\0')
            return "<abstract unix address>";
        return std::string(path, strnlen(path, length - sizeof(sa_family_t)));
    }
    case AF_INET: {
        char text[NI_MAXHOST + 8];
        getAddressString(text, sizeof(text));
        size_t used = strlen(text);
        snprintf(text + used, sizeof(text) - used, ":%hu", getPort());
        return text;
    }
    case AF_INET6: {
        char text[NI_MAXHOST + 10];
        text[0] = '[';
        getAddressString(text + 1, sizeof(text) - 1);
        size_t used = strlen(text);
        snprintf(text + used, sizeof(text) - used, "]:%hu", getPort());
        return text;
    }
    default: {
        char text[64];
        snprintf(text, sizeof(text), "<unknown address family %d>", getFamily());
        return text;
    }
    }
}

bool TSocketAddress::operator==(const TSocketAddress& other) const
{
    if (getFamily() != other.getFamily())
        return false;
    switch (getFamily()) {
    case AF_INET:
        return storage_.ipv4.sin_addr.s_addr == other.storage_.ipv4.sin_addr.s_addr
            && storage_.ipv4.sin_port == other.storage_.ipv4.sin_port;
    case AF_INET6:
        return storage_.ipv6.sin6_port == other.storage_.ipv6.sin6_port
            && storage_.ipv6.sin6_scope_id == other.storage_.ipv6.sin6_scope_id
            && memcmp(storage_.ipv6.sin6_addr.s6_addr, other.storage_.ipv6.sin6_addr.s6_addr, 16) == 0;
    case AF_UNIX: {
        socklen_t length = storage_.un.unixAddr.len;
        // Anonymous addresses never compare equal, not even to themselves.
        if (length == sizeof(sa_family_t) || other.storage_.un.unixAddr.len == sizeof(sa_family_t))
            return false;
        if (length != other.storage_.un.unixAddr.len)
            return false;
        return memcmp(storage_.un.unixAddr.addr->sun_path, other.storage_.un.unixAddr.addr->sun_path,
                   length - sizeof(sa_family_t))
            == 0;
    }
    default:
        throw TTransportException(TTransportException::INTERNAL_ERROR,
            "TSocketAddress: unsupported address family for comparison");
    }
}

std::ostream& operator<<(std::ostream& os, const TSocketAddress& address)
{
    os << address.describe();
    return os;
}

} // namespace apache::thrift::transport
