// URLTestServer.h: a scripted HTTP/1.1 server on loopback, plain or TLS,
// and the certificates its TLS tests use (made at test time with OpenSSL).
#pragma once

#include <ObjC/Lock.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace URLTests {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;

    // The first field of that name (any case); empty when absent.
    std::string field(const std::string& name) const;
    bool hasField(const std::string& name) const;
};

class ServerConnection;

// What a handler does with one request.
class Exchange {
public:
    explicit Exchange(ServerConnection& connection) : m_connection(connection) { }
    // Raw bytes.
    void send(const std::string& bytes);
    // A complete response with Content-Length.
    void respond(int status, const std::vector<std::pair<std::string, std::string>>& fields, const std::string& body);
    // Waits, cut short when the server stops; false then.
    bool sleep(double seconds);
    // Ends the connection without another byte.
    void close();

private:
    ServerConnection& m_connection;
};

using Handler = std::function<void(const ReceivedRequest&, Exchange&)>;

class TestHTTPServer {
public:
    struct TLSIdentity {
        std::string certificateChainFile; // PEM, leaf first
        std::string keyFile;
    };

    explicit TestHTTPServer(Handler handler, std::optional<TLSIdentity> tls = std::nullopt);
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port><path>", or "https://localhost:<port><path>".
    std::string url(const std::string& path) const;
    // Requests read completely so far.
    int requestCount() const { return m_requestCount.load(); }
    std::vector<ReceivedRequest> requests() const;

    // Internals shared with the connection threads.
    bool stopping() const { return m_stopping.load(); }
    bool waitForStop(double seconds);
    void record(const ReceivedRequest& request);
    const Handler& handler() const { return m_handler; }
    void* tlsContext() const { return m_tlsContext; }

private:
    void acceptLoop();

    Handler m_handler;
    void* m_tlsContext { nullptr }; // SSL_CTX
    int m_listener { -1 };
    int m_wakePipe[2] { -1, -1 };
    uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_requestCount { 0 };
    mutable Lock m_lock;
    Condition m_stopCondition;
    std::vector<ReceivedRequest> m_requests GUARDED_BY(m_lock);
    std::vector<std::thread> m_connectionThreads GUARDED_BY(m_lock);
    std::vector<int> m_connectionSockets GUARDED_BY(m_lock);
    std::thread m_acceptThread;
};

// A test certificate authority and the certificates issued from it, in a
// temporary directory removed at exit.
class TestCertificates {
public:
    static const TestCertificates& shared();

    const std::string& authorityFile() const { return m_authorityFile; }
    // Valid for "localhost" and 127.0.0.1, issued by the authority.
    const TestHTTPServer::TLSIdentity& good() const { return m_good; }
    const TestHTTPServer::TLSIdentity& expired() const { return m_expired; }
    // Valid, but only for "other.example".
    const TestHTTPServer::TLSIdentity& otherHost() const { return m_otherHost; }
    // For "localhost", issued by an authority nobody trusts.
    const TestHTTPServer::TLSIdentity& untrusted() const { return m_untrusted; }

    TestCertificates();
    ~TestCertificates();

private:
    std::string m_directory;
    std::string m_authorityFile;
    TestHTTPServer::TLSIdentity m_good;
    TestHTTPServer::TLSIdentity m_expired;
    TestHTTPServer::TLSIdentity m_otherHost;
    TestHTTPServer::TLSIdentity m_untrusted;
};

// A loopback port nothing listens on.
uint16_t unusedLoopbackPort();

}
