// URLTestServer.cpp
#include "URLTestServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace URLTests {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test server: ") + what);
}

}

std::string ReceivedRequest::field(const std::string& name) const
{
    for (const auto& [fieldName, value] : fields) {
        if (equalsIgnoringCase(fieldName, name))
            return value;
    }
    return {};
}

bool ReceivedRequest::hasField(const std::string& name) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

// One accepted connection, served on its own thread.
class ServerConnection {
public:
    ServerConnection(TestHTTPServer& server, int socket) : m_server(server), m_socket(socket) { }
    ~ServerConnection()
    {
        if (m_tls)
            SSL_free(m_tls);
    }

    bool handshake()
    {
        if (!m_server.tlsContext())
            return true;
        m_tls = SSL_new(static_cast<SSL_CTX*>(m_server.tlsContext()));
        SSL_set_fd(m_tls, m_socket);
        return SSL_accept(m_tls) == 1;
    }

    void serve()
    {
        if (!handshake())
            return;
        while (!m_closed && !m_server.stopping()) {
            ReceivedRequest request;
            if (!readRequest(request))
                return;
            m_server.record(request);
            Exchange exchange(*this);
            m_server.handler()(request, exchange);
            if (equalsIgnoringCase(request.field("Connection"), "close"))
                return;
        }
    }

    void send(const std::string& bytes)
    {
        size_t sent = 0;
        while (!m_closed && sent < bytes.size()) {
            long n = m_tls ? SSL_write(m_tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                           : ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                m_closed = true;
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

    void close()
    {
        m_closed = true;
        shutdown(m_socket, SHUT_RDWR);
    }

    TestHTTPServer& server() { return m_server; }

private:
    // Waits for bytes, polling so that a stopping server is noticed.
    bool receive()
    {
        char buffer[16384];
        for (;;) {
            if (m_server.stopping() || m_closed)
                return false;
            if (!m_tls || SSL_pending(m_tls) == 0) {
                pollfd descriptor { m_socket, POLLIN, 0 };
                int ready = poll(&descriptor, 1, 100);
                if (ready == 0)
                    continue;
                if (ready < 0 && errno == EINTR)
                    continue;
            }
            long n = m_tls ? SSL_read(m_tls, buffer, sizeof(buffer)) : recv(m_socket, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            m_buffer.append(buffer, static_cast<size_t>(n));
            return true;
        }
    }

    bool readRequest(ReceivedRequest& request)
    {
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!receive())
                return false;
        }
        std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        size_t firstSpace = requestLine.find(' ');
        size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.fields.emplace_back(line.substr(0, colon), value);
        }
        size_t length = request.hasField("Content-Length") ? std::stoul(request.field("Content-Length")) : 0;
        while (m_buffer.size() < length) {
            if (!receive())
                return false;
        }
        request.body = m_buffer.substr(0, length);
        m_buffer.erase(0, length);
        return true;
    }

    TestHTTPServer& m_server;
    int m_socket;
    SSL* m_tls { nullptr };
    std::string m_buffer;
    bool m_closed { false };
};

void Exchange::send(const std::string& bytes)
{
    m_connection.send(bytes);
}

void Exchange::respond(int status, const std::vector<std::pair<std::string, std::string>>& fields, const std::string& body)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const auto& [name, value] : fields)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    send(text);
}

bool Exchange::sleep(double seconds)
{
    return !m_connection.server().waitForStop(seconds);
}

void Exchange::close()
{
    m_connection.close();
}

TestHTTPServer::TestHTTPServer(Handler handler, std::optional<TLSIdentity> tls)
    : m_handler(std::move(handler))
{
    // TLS writes to a peer that went away must fail, not end the process.
    signal(SIGPIPE, SIG_IGN);
    if (tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        check(context, "SSL_CTX_new");
        check(SSL_CTX_use_certificate_chain_file(context, tls->certificateChainFile.c_str()) == 1, "certificate");
        check(SSL_CTX_use_PrivateKey_file(context, tls->keyFile.c_str(), SSL_FILETYPE_PEM) == 1, "key");
        m_tlsContext = context;
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    check(m_listener >= 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && listen(m_listener, 64) == 0 && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
        "listen");
    m_port = ntohs(address.sin_port);
    check(pipe2(m_wakePipe, O_CLOEXEC) == 0, "pipe");
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestHTTPServer::~TestHTTPServer()
{
    {
        Locker locker { m_lock };
        m_stopping = true;
        for (int socket : m_connectionSockets)
            shutdown(socket, SHUT_RDWR);
    }
    m_stopCondition.notifyAll();
    char byte = 0;
    [[maybe_unused]] ssize_t written = write(m_wakePipe[1], &byte, 1);
    m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        Locker locker { m_lock };
        threads.swap(m_connectionThreads);
    }
    for (std::thread& thread : threads)
        thread.join();
    ::close(m_listener);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
}

std::string TestHTTPServer::url(const std::string& path) const
{
    return (m_tlsContext ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

std::vector<ReceivedRequest> TestHTTPServer::requests() const
{
    Locker locker { m_lock };
    return m_requests;
}

bool TestHTTPServer::waitForStop(double seconds)
{
    Locker locker { m_lock };
    return m_stopCondition.waitFor(m_lock, std::chrono::duration<double>(seconds), [this] { return m_stopping.load(); });
}

void TestHTTPServer::record(const ReceivedRequest& request)
{
    Locker locker { m_lock };
    m_requests.push_back(request);
    ++m_requestCount;
}

void TestHTTPServer::acceptLoop()
{
    for (;;) {
        pollfd descriptors[2] = { { m_listener, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (poll(descriptors, 2, -1) < 0 && errno != EINTR)
            return;
        if (m_stopping || descriptors[1].revents)
            return;
        if (!(descriptors[0].revents & POLLIN))
            continue;
        int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        Locker locker { m_lock };
        if (m_stopping) {
            ::close(socket);
            return;
        }
        m_connectionSockets.push_back(socket);
        m_connectionThreads.emplace_back([this, socket] {
            {
                ServerConnection connection(*this, socket);
                connection.serve();
            }
            Locker locker { m_lock };
            std::erase(m_connectionSockets, socket);
            ::close(socket);
        });
    }
}

// MARK: - Certificates

namespace {

EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key, "EVP_EC_gen");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* newCertificate(EVP_PKEY* key, const std::string& name, long serial, long notBefore, long notAfter)
{
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    return certificate;
}

void writePEM(const std::string& path, const std::vector<X509*>& certificates, EVP_PKEY* key)
{
    FILE* file = fopen(path.c_str(), "w");
    check(file, "fopen");
    for (X509* certificate : certificates)
        PEM_write_X509(file, certificate);
    if (key)
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(file);
}

struct Authority {
    EVP_PKEY* key;
    X509* certificate;
    long serial { 2 };

    explicit Authority(const std::string& name)
        : key(newKey())
        , certificate(newCertificate(key, name, 1, -86400, 10 * 86400))
    {
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
        check(X509_sign(certificate, key, EVP_sha256()) > 0, "sign");
    }
    ~Authority()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    TestHTTPServer::TLSIdentity issue(const std::string& directory, const std::string& name, const std::string& alternativeNames,
        long notBefore = -3600, long notAfter = 86400)
    {
        EVP_PKEY* leafKey = newKey();
        X509* leaf = newCertificate(leafKey, name, serial++, notBefore, notAfter);
        X509_set_issuer_name(leaf, X509_get_subject_name(certificate));
        addExtension(leaf, certificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(leaf, certificate, NID_ext_key_usage, "serverAuth");
        addExtension(leaf, certificate, NID_subject_alt_name, alternativeNames);
        addExtension(leaf, certificate, NID_authority_key_identifier, "keyid");
        check(X509_sign(leaf, key, EVP_sha256()) > 0, "sign");
        static int files = 0;
        std::string prefix = directory + "/" + name + "-" + std::to_string(++files);
        TestHTTPServer::TLSIdentity identity { prefix + "-chain.pem", prefix + "-key.pem" };
        writePEM(identity.certificateChainFile, { leaf, certificate }, nullptr);
        writePEM(identity.keyFile, {}, leafKey);
        X509_free(leaf);
        EVP_PKEY_free(leafKey);
        return identity;
    }
};

}

TestCertificates::TestCertificates()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "url-certificates-XXXXXX").string();
    check(mkdtemp(pattern.data()), "mkdtemp");
    m_directory = pattern;
    Authority trusted("URL Tests Root");
    Authority stranger("URL Tests Stranger");
    m_authorityFile = m_directory + "/authority.pem";
    writePEM(m_authorityFile, { trusted.certificate }, nullptr);
    m_good = trusted.issue(m_directory, "localhost", "DNS:localhost,IP:127.0.0.1");
    m_expired = trusted.issue(m_directory, "localhost", "DNS:localhost,IP:127.0.0.1", -7 * 86400, -86400);
    m_otherHost = trusted.issue(m_directory, "other.example", "DNS:other.example");
    m_untrusted = stranger.issue(m_directory, "localhost", "DNS:localhost,IP:127.0.0.1");
}

TestCertificates::~TestCertificates()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

const TestCertificates& TestCertificates::shared()
{
    static const TestCertificates certificates;
    return certificates;
}

uint16_t unusedLoopbackPort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    check(socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0,
        "bind");
    ::close(socket); // bound but never listening: connections are refused
    return ntohs(address.sin_port);
}

}
