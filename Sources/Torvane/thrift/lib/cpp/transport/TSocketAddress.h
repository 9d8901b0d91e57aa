// TSocketAddress.h: an IPv4, IPv6 or Unix-domain socket address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace apache::thrift::transport {

/// A socket address in the system's own layout, ready for connect, bind,
/// getpeername and getsockname. A new address is uninitialized (AF_UNSPEC).
/// Unix-domain addresses keep their sockaddr_un in separate storage owned by
/// the address. Errors are thrown as TTransportException. A plain value: use
/// one instance from one thread at a time.
class TSocketAddress {
public:
    TSocketAddress();
    TSocketAddress(const TSocketAddress& other);
    TSocketAddress& operator=(const TSocketAddress& other);
    ~TSocketAddress();

    /// Resolves host (a name or a numeric address) and port; the first
    /// result of the resolver wins.
    void setFromHostPort(const char* host, uint16_t port);
    void setFromHostPort(const std::string& host, uint16_t port) { setFromHostPort(host.c_str(), port); }
    /// Like setFromHostPort, but only numeric addresses are accepted.
    void setFromIpPort(const char* ip, uint16_t port);
    void setFromIpPort(const std::string& ip, uint16_t port) { setFromIpPort(ip.c_str(), port); }
    void setFromSockaddr(const struct sockaddr* address, socklen_t addrlen);
    void setFromPeerAddress(int socket);
    void setFromLocalAddress(int socket);

    sa_family_t getFamily() const { return storage_.addr.sa_family; }
    bool isInitialized() const { return getFamily() != AF_UNSPEC; }

    /// The storage as a system socket address (for AF_UNIX the separate sockaddr_un).
    const struct sockaddr* getAddress() const;
    socklen_t getActualSize() const;

    void getIpString(char* buffer, size_t bufLen, int flags) const;
    void getAddressString(char* buffer, size_t bufLen) const;
    uint16_t getPort() const;

    /// Turns an IPv4-mapped IPv6 address into the IPv4 address; true when it did.
    bool tryConvertToIPv4();

    std::string describe() const;

    /// Throws for families other than AF_INET, AF_INET6 and AF_UNIX.
    bool operator==(const TSocketAddress& other) const;
    bool operator!=(const TSocketAddress& other) const { return !(*this == other); }

private:
    bool setFromPlainNumericHost(const char* host, uint16_t port);

    struct UnixAddrStorage {
        struct sockaddr_un* addr;
        socklen_t len;
    };
    // The family sits at the same place in every form, so the Unix form keeps
    // a family header of its own in front of the pointer.
    struct UnixForm {
        sa_family_t family;
        UnixAddrStorage unixAddr;
    };
    union Storage {
        struct sockaddr addr;
        struct sockaddr_in ipv4;
        struct sockaddr_in6 ipv6;
        UnixForm un;
    };

    void prepFamilyChange(sa_family_t newFamily);
    void setUnixAddressLength(socklen_t length);
    void updateUnixAddressLength(socklen_t length);
    void releaseUnixStorage();
    void setFromSocket(int socket, int (*fn)(int, struct sockaddr*, socklen_t*), const char* fnName);

    Storage storage_;
};

std::ostream& operator<<(std::ostream& os, const TSocketAddress& address);

} // namespace apache::thrift::transport
