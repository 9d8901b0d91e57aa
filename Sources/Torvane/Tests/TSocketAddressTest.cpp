// TSocketAddressTest.cpp
#include "thrift/lib/cpp/transport/TSocketAddress.h"

#include "thrift/lib/cpp/transport/TTransportException.h"

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include <arpa/inet.h>
#include <netdb.h>
#include <gtest/gtest.h>
#include <sys/un.h>
#include <unistd.h>

using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace {

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TTransportException& ex) {
        return ex.what();
    }
    return "(no exception)";
}

TSocketAddress ipv6(const char* text, uint16_t port, uint32_t flow = 0, uint32_t scope = 0)
{
    struct sockaddr_in6 raw;
    memset(&raw, 0, sizeof(raw));
    raw.sin6_family = AF_INET6;
    raw.sin6_port = htons(port);
    raw.sin6_flowinfo = flow;
    raw.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &raw.sin6_addr);
    TSocketAddress address;
    address.setFromSockaddr(reinterpret_cast<sockaddr*>(&raw), sizeof(raw));
    return address;
}

TSocketAddress unixAddress(const char* path, size_t pathBytes)
{
    struct sockaddr_un raw;
    memset(&raw, 0, sizeof(raw));
    raw.sun_family = AF_UNIX;
    memcpy(raw.sun_path, path, pathBytes);
    TSocketAddress address;
    address.setFromSockaddr(reinterpret_cast<sockaddr*>(&raw), static_cast<socklen_t>(2 + pathBytes));
    return address;
}

} // namespace

TEST(TSocketAddress, UninitializedAddress)
{
    TSocketAddress address;
    EXPECT_EQ(address.describe(), "<uninitialized address>");
    EXPECT_EQ(address.getActualSize(), sizeof(sockaddr_in));
    EXPECT_EQ(messageOf([&] { address.getPort(); }), "TSocketAddress::getPort() called on non-IP address");
    TSocketAddress other;
    EXPECT_EQ(messageOf([&] { (void)(address == other); }),
        "TSocketAddress: unsupported address family for comparison");
    TSocketAddress ipv4;
    ipv4.setFromIpPort("127.0.0.1", 1);
    EXPECT_FALSE(address == ipv4);
}

TEST(TSocketAddress, NumericAddressesAndDescriptions)
{
    TSocketAddress any;
    any.setFromIpPort("0.0.0.0", 0);
    EXPECT_EQ(any.getFamily(), AF_INET);
    EXPECT_EQ(any.describe(), "0.0.0.0:0");

    TSocketAddress v4;
    v4.setFromIpPort("192.0.2.1", 443);
    EXPECT_EQ(v4.describe(), "192.0.2.1:443");
    EXPECT_EQ(v4.getPort(), 443);
    std::ostringstream stream;
    stream << v4;
    EXPECT_EQ(stream.str(), "192.0.2.1:443");

    TSocketAddress v6;
    v6.setFromIpPort("2001:db8::1", 443);
    EXPECT_EQ(v6.describe(), "[2001:db8::1]:443");
    EXPECT_EQ(v6.getActualSize(), sizeof(sockaddr_in6));

    // Numeric only: a name is a resolution error, without any lookup.
    std::string message = messageOf([] {
        TSocketAddress named;
        named.setFromIpPort("localhost", 80);
    });
    EXPECT_EQ(message.rfind("Failed to resolve address for \"localhost\": ", 0), 0u) << message;
    EXPECT_NE(message.find(" (error="), std::string::npos);
}

TEST(TSocketAddress, ResolvesNamesAndReportsFailures)
{
    TSocketAddress local;
    local.setFromHostPort("localhost", 8080);
    EXPECT_EQ(local.getPort(), 8080);
    EXPECT_TRUE(local.getFamily() == AF_INET || local.getFamily() == AF_INET6);

    // ".invalid" is reserved never to resolve.
    TSocketAddress kept;
    kept.setFromIpPort("192.0.2.7", 7);
    std::string message = messageOf([&] { kept.setFromHostPort("no-such-host.invalid", 80); });
    EXPECT_EQ(message.rfind("Failed to resolve address for \"no-such-host.invalid\": ", 0), 0u) << message;
    EXPECT_EQ(kept.describe(), "192.0.2.7:7");
}

// Numeric hosts are read without asking the resolver; every form must give
// what the resolver gives.
TEST(TSocketAddress, NumericHostsGiveWhatTheResolverGives)
{
    for (const char* host : { "127.0.0.1", "192.0.2.200", "0.0.0.0", "::1", "2001:db8::7", "::ffff:192.0.2.1",
             "fe80::1%1", "127.1", "0x7f.1", "017.0.0.1" }) {
        SCOPED_TRACE(host);
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        struct addrinfo* results = nullptr;
        ASSERT_EQ(getaddrinfo(host, "8443", &hints, &results), 0);
        TSocketAddress expected;
        expected.setFromSockaddr(results->ai_addr, results->ai_addrlen);
        freeaddrinfo(results);

        TSocketAddress address;
        address.setFromHostPort(host, 8443);
        EXPECT_EQ(address.describe(), expected.describe());
        EXPECT_EQ(address.getActualSize(), expected.getActualSize());
        EXPECT_EQ(memcmp(address.getAddress(), expected.getAddress(), expected.getActualSize()), 0);
    }
}

TEST(TSocketAddress, ConvertsMappedIPv6ToIPv4)
{
    TSocketAddress mapped = ipv6("::ffff:192.0.2.1", 80);
    EXPECT_TRUE(mapped.tryConvertToIPv4());
    EXPECT_EQ(mapped.getFamily(), AF_INET);
    EXPECT_EQ(mapped.describe(), "192.0.2.1:80");

    TSocketAddress loopback = ipv6("::1", 80);
    EXPECT_FALSE(loopback.tryConvertToIPv4());
    EXPECT_EQ(loopback.describe(), "[::1]:80");
}

TEST(TSocketAddress, Equality)
{
    EXPECT_TRUE(ipv6("2001:db8::1", 1, 5) == ipv6("2001:db8::1", 1, 9)) << "flow information is ignored";
    EXPECT_FALSE(ipv6("2001:db8::1", 1, 0, 1) == ipv6("2001:db8::1", 1, 0, 2)) << "scope ids differ";
    EXPECT_FALSE(ipv6("2001:db8::1", 1) == ipv6("2001:db8::1", 2));

    TSocketAddress a;
    a.setFromIpPort("10.0.0.1", 5);
    TSocketAddress b;
    b.setFromIpPort("10.0.0.1", 5);
    EXPECT_TRUE(a == b);
    b.setFromIpPort("10.0.0.2", 5);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == ipv6("::ffff:10.0.0.1", 5)) << "families differ";
}

TEST(TSocketAddress, UnixDomainForms)
{
    TSocketAddress anonymous = unixAddress("", 0);
    EXPECT_EQ(anonymous.describe(), "<anonymous unix address>");
    EXPECT_FALSE(anonymous == anonymous) << "anonymous addresses equal nothing";

    // Zero bytes after the path within the given length are cut off.
    TSocketAddress padded = unixAddress("/tmp/sock\0\0\0", 12);
    EXPECT_EQ(padded.getActualSize(), 2u + 9u);
    EXPECT_EQ(padded.describe(), "/tmp/sock");
    EXPECT_TRUE(padded == unixAddress("/tmp/sock", 9));
    EXPECT_FALSE(padded == unixAddress("/tmp/socx", 9));

    TSocketAddress abstract = unixAddress("\0abc", 4);
    EXPECT_EQ(abstract.getActualSize(), 6u);
    EXPECT_EQ(abstract.describe(), "<abstract unix address>");

    // Copies own their storage: the copy outlives the original intact.
    auto copy = std::make_unique<TSocketAddress>(padded);
    TSocketAddress assigned;
    assigned = *copy;
    copy.reset();
    EXPECT_EQ(assigned.describe(), "/tmp/sock");

    // Unix to IPv4 and back releases and rebuilds the storage (the
    // sanitizer checks for leaks and stale reads).
    TSocketAddress v4;
    v4.setFromIpPort("127.0.0.1", 9);
    assigned = v4;
    EXPECT_EQ(assigned.describe(), "127.0.0.1:9");
    assigned = padded;
    EXPECT_EQ(assigned.describe(), "/tmp/sock");
}

TEST(TSocketAddress, RejectsBadSockaddrs)
{
    struct sockaddr_storage raw;
    memset(&raw, 0, sizeof(raw));
    auto* generic = reinterpret_cast<sockaddr*>(&raw);
    struct Case {
        sa_family_t family;
        socklen_t length;
        const char* message;
    };
    const Case cases[] = {
        { AF_INET, 1, "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr" },
        { AF_INET, sizeof(sockaddr_in) - 1,
            "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr_in" },
        { AF_INET6, sizeof(sockaddr_in) + 4,
            "TSocketAddress::setFromSockaddr() called with length too short for a sockaddr_in6" },
        { AF_UNIX, sizeof(sockaddr_un) + 1,
            "TSocketAddress::setFromSockaddr() called with length too long for a sockaddr_un" },
        { AF_APPLETALK, 16, "TSocketAddress::setFromSockaddr() called with unsupported address type" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        raw.ss_family = c.family;
        TSocketAddress address;
        address.setFromIpPort("192.0.2.9", 9);
        EXPECT_EQ(messageOf([&] { address.setFromSockaddr(generic, c.length); }), c.message);
        EXPECT_EQ(address.describe(), "192.0.2.9:9") << "a rejected address keeps its content";
    }
}

TEST(TSocketAddress, ReadsTheAddressesOfADescriptor)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TSocketAddress peer;
    peer.setFromPeerAddress(fds[0]);
    EXPECT_EQ(peer.getFamily(), AF_UNIX);
    EXPECT_EQ(peer.describe(), "<anonymous unix address>");
    close(fds[0]);
    close(fds[1]);

    TSocketAddress failed;
    std::string message = messageOf([&] { failed.setFromLocalAddress(-1); });
    EXPECT_EQ(message.rfind("getsockname() failed: ", 0), 0u) << message;
    message = messageOf([&] { failed.setFromPeerAddress(-1); });
    EXPECT_EQ(message.rfind("getpeername() failed: ", 0), 0u) << message;
}
