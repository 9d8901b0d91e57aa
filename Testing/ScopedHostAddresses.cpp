// ScopedHostAddresses.cpp: getaddrinfo answering given host names from a
// table, and the C library's for everything else.
#include <Testing/ScopedHostAddresses.h>

#include <ObjC/Lock.h>

#include <cassert>
#include <map>

#include <dlfcn.h>
#include <netdb.h>

namespace {

struct HostTable {
    Lock lock;
    std::map<std::string, std::vector<std::string>> entries GUARDED_BY(lock);
};

HostTable& hostTable()
{
    static HostTable* const table = new HostTable;
    return *table;
}

using GetAddrInfo = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

GetAddrInfo systemGetAddrInfo()
{
    static GetAddrInfo function = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return function;
}

}

namespace Testing {

ScopedHostAddresses::ScopedHostAddresses(std::string host, std::vector<std::string> addresses)
    : m_host(std::move(host))
{
    HostTable& table = hostTable();
    Locker locker { table.lock };
    assert(!table.entries.count(m_host) && "one table entry per host name at a time");
    table.entries[m_host] = std::move(addresses);
}

ScopedHostAddresses::~ScopedHostAddresses()
{
    HostTable& table = hostTable();
    Locker locker { table.lock };
    table.entries.erase(m_host);
}

}

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** results)
{
    std::vector<std::string> addresses;
    bool listed = false;
    if (node) {
        HostTable& table = hostTable();
        Locker locker { table.lock };
        auto found = table.entries.find(node);
        if (found != table.entries.end()) {
            addresses = found->second;
            listed = true;
        }
    }
    if (!listed)
        return systemGetAddrInfo()(node, service, hints, results);

    // Each address through the C library as a numeric host, the lists joined
    // in order: what a hosts file with these lines gives. The joined list is
    // freed by freeaddrinfo like any other, one entry at a time.
    struct addrinfo numeric = hints ? *hints : addrinfo {};
    numeric.ai_flags |= AI_NUMERICHOST;
    struct addrinfo* head = nullptr;
    struct addrinfo** tail = &head;
    int error = EAI_NONAME;
    for (const std::string& address : addresses) {
        struct addrinfo* part = nullptr;
        int partError = systemGetAddrInfo()(address.c_str(), service, &numeric, &part);
        if (partError) {
            error = partError;
            continue;
        }
        *tail = part;
        while (*tail)
            tail = &(*tail)->ai_next;
    }
    if (!head)
        return error;
    *results = head;
    return 0;
}
