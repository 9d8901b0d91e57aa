// HalvoraServer.h: a local Halvora server (Tools/HalvoraServer) for one test.
//
// Each instance is its own server process with its own state directory
// (certificates, broker, received requests), started with a fixture and a
// fault plan, listening on loopback ports that the OS picks. The
// constructor returns once the server printed its ready line; the
// destructor stops it and removes the directory. Plain C++; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Testing {

class HalvoraServer {
public:
    struct Options {
        // JSON text of a fixture; empty: the server's default fixture.
        std::string fixture;
        // JSON text of a fault plan ({"rules": [...], "certificate": ...}); empty: none.
        std::string faults;
        // Also listen for plain HTTP.
        bool plainHTTP { false };
        // Start the MQTT broker beside the server.
        bool broker { true };
    };

    // One request the server received (in arrival order).
    struct ReceivedRequest {
        std::string method;
        std::string path; // without the leading "/"
        std::map<std::string, std::string> params; // list values as JSON text
        std::map<std::string, std::string> headers; // lower-case names
        std::string listener; // "https" or "http"
    };

    // Starts the server and waits for its ready line. Throws
    // std::runtime_error with the server's complaint when it cannot start.
    explicit HalvoraServer(Options options);
    HalvoraServer();
    ~HalvoraServer();
    HalvoraServer(const HalvoraServer&) = delete;
    HalvoraServer& operator=(const HalvoraServer&) = delete;

    uint16_t httpsPort() const { return m_httpsPort; }
    // 0 without plainHTTP.
    uint16_t httpPort() const { return m_httpPort; }
    // 0 without a broker.
    uint16_t mqttPort() const { return m_mqttPort; }
    uint16_t controlPort() const { return m_controlPort; }
    // The test authority that signed the server's certificate (PEM).
    const std::string& authorityFile() const { return m_authorityFile; }
    const std::string& stateDirectory() const { return m_stateDirectory; }
    // The server's endpoint description (the port file's JSON text).
    const std::string& endpoint() const { return m_endpoint; }
    // "https://localhost:<port>/<path>"
    std::string url(const std::string& path) const;

    // What the server received so far.
    std::vector<ReceivedRequest> received() const;
    // Replaces the fault plan. Throws std::runtime_error when refused.
    void setFaults(const std::string& planJSON);
    // A control request ("GET", "/objects/1"); answers the body, throws
    // std::runtime_error on a status other than 200.
    std::string control(const std::string& method, const std::string& path, const std::string& body = {}) const;

    // Stops the server (the destructor does too).
    void stop();

private:
    void start(const Options& options);

    std::string m_directory;
    std::string m_stateDirectory;
    std::string m_endpoint;
    std::string m_authorityFile;
    std::string m_requestsFile;
    uint16_t m_httpsPort { 0 };
    uint16_t m_httpPort { 0 };
    uint16_t m_mqttPort { 0 };
    uint16_t m_controlPort { 0 };
    pid_t m_pid { -1 };
};

} // namespace Testing
