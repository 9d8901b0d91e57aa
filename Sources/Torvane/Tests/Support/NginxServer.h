// NginxServer.h: a real nginx on loopback for interoperability tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

namespace torvane_test {

/// Runs /usr/sbin/nginx as a child process (no daemon, no master process)
/// with its own configuration, document root, logs and temporary paths in a
/// temporary directory, on free loopback ports (on 127.0.0.1 and, where the
/// machine has it, ::1): one plain HTTP, one TLS with the given certificate.
/// Stops it and removes the directory on destruction.
class NginxServer {
public:
    struct Options {
        /// PEM chain and key for the TLS listener; none: no TLS listener.
        std::string certificatePath;
        std::string keyPath;
        /// Files of the document root, by relative path.
        std::map<std::string, std::string> files;
        /// Extra directives inside the server blocks (both listeners).
        std::string serverDirectives;
        /// Extra directives inside the http block.
        std::string httpDirectives;
    };

    static constexpr const char* kBinary = "/usr/sbin/nginx";

    /// Whether the nginx binary exists here.
    static bool available();

    /// Starts nginx and waits until both ports accept connections. Throws
    /// std::runtime_error (with the end of nginx's error log) when it
    /// cannot start.
    explicit NginxServer(Options options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    uint16_t httpPort() const { return httpPort_; }
    /// 0 without a TLS listener.
    uint16_t httpsPort() const { return httpsPort_; }
    const std::string& documentRoot() const { return documentRoot_; }
    /// The nginx process (one process: no master).
    pid_t pid() const { return pid_; }
    /// nginx's error log so far.
    std::string errorLog() const;

private:
    bool start(const Options& options, std::string* failure);
    void stop();

    std::string directory_;
    std::string documentRoot_;
    uint16_t httpPort_ { 0 };
    uint16_t httpsPort_ { 0 };
    pid_t pid_ { -1 };
};

} // namespace torvane_test
