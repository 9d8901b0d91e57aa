// ScopedHostAddresses.h: name lookups answered as on another machine.
//
// While one lives, getaddrinfo in this process answers the host name with
// the given numeric addresses in the given order, as a machine whose hosts
// file lists them so would: "localhost" as ::1 and then 127.0.0.1 on a
// standard Debian system. Every client that resolves through the C library
// sees it, on any thread; other names resolve as before. It works because
// the test executable defines getaddrinfo, which comes before the C
// library's in the lookup of every shared library of the process.
#pragma once

#include <string>
#include <vector>

namespace Testing {

class ScopedHostAddresses {
public:
    ScopedHostAddresses(std::string host, std::vector<std::string> addresses);
    ~ScopedHostAddresses();
    ScopedHostAddresses(const ScopedHostAddresses&) = delete;
    ScopedHostAddresses& operator=(const ScopedHostAddresses&) = delete;

private:
    std::string m_host;
};

}
