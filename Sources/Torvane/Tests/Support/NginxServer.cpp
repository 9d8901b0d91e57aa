// NginxServer.cpp: starting and stopping a private nginx.
#include "Tests/Support/NginxServer.h"

#include "Tests/Support/LoopbackServers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using apache::thrift::transport::TSocketAddress;

namespace torvane_test {

namespace {

// A port nothing listens on right now, on both loopback addresses. Another
// process may take it before nginx binds it; start() then retries with new
// ports.
uint16_t freeLoopbackPort()
{
    uint16_t port = 0;
    for (int fd : listenOnLoopbackAddresses(1, &port))
        close(fd);
    return port;
}

bool accepts(const TSocketAddress& address)
{
    int fd = socket(address.getFamily(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && connect(fd, address.getAddress(), address.getActualSize()) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// nginx accepts on every loopback address the server listens on.
bool accepts(uint16_t port)
{
    TSocketAddress address;
    address.setFromIpPort("127.0.0.1", port);
    if (!accepts(address))
        return false;
    if (!hasIPv6Loopback())
        return true;
    address.setFromIpPort("::1", port);
    return accepts(address);
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool NginxServer::available()
{
    return access(kBinary, X_OK) == 0;
}

NginxServer::NginxServer(Options options)
{
    char pattern[] = "/tmp/torvane-nginx-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    directory_ = pattern;
    documentRoot_ = directory_ + "/html";
    try {
        for (const auto& [path, contents] : options.files)
            writeFile(std::filesystem::path(documentRoot_) / path, contents);
        std::filesystem::create_directories(documentRoot_);
        std::string failure;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (start(options, &failure))
                return;
        }
        throw std::runtime_error("nginx did not start: " + failure);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

NginxServer::~NginxServer()
{
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string NginxServer::errorLog() const
{
    return readFile(directory_ + "/error.log");
}

bool NginxServer::start(const Options& options, std::string* failure)
{
    const bool tls = !options.certificatePath.empty();
    httpPort_ = freeLoopbackPort();
    httpsPort_ = 0;
    while (tls && (httpsPort_ == 0 || httpsPort_ == httpPort_))
        httpsPort_ = freeLoopbackPort();

    const std::string& d = directory_;
    std::ostringstream conf;
    conf << "daemon off;\n"
         << "master_process off;\n"
         << "worker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\n"
         << "error_log " << d << "/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << d << "/body;\n"
         << "  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << options.httpDirectives << "\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << httpPort_ << ";\n";
    // Also where "localhost" may lead first.
    if (hasIPv6Loopback())
        conf << "    listen [::1]:" << httpPort_ << ";\n";
    conf << "    server_name localhost;\n"
         << "    root " << documentRoot_ << ";\n";
    if (tls) {
        conf << "    listen 127.0.0.1:" << httpsPort_ << " ssl;\n";
        if (hasIPv6Loopback())
            conf << "    listen [::1]:" << httpsPort_ << " ssl;\n";
        conf << "    ssl_certificate " << options.certificatePath << ";\n"
             << "    ssl_certificate_key " << options.keyPath << ";\n";
    }
    conf << options.serverDirectives << "\n"
         << "  }\n"
         << "}\n";
    writeFile(d + "/nginx.conf", conf.str());

    std::string prefix = d + "/";
    std::string confPath = d + "/nginx.conf";
    std::string errorPath = d + "/error.log";
    const char* argv[] = { kBinary, "-p", prefix.c_str(), "-c", confPath.c_str(), "-e", errorPath.c_str(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // nginx's own start-up complaints go to its log, not the test output.
    posix_spawn_file_actions_addopen(&actions, 1, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int rc = posix_spawn(&pid_, kBinary, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        *failure = std::string("posix_spawn: ") + strerror(rc);
        return false;
    }

    auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(10)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *failure = errorLog();
            return false;
        }
        if (accepts(httpPort_) && (!tls || accepts(httpsPort_)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *failure = "timed out waiting for the ports; log: " + errorLog();
    stop();
    return false;
}

void NginxServer::stop()
{
    if (pid_ <= 0)
        return;
    // Fast shutdown; then make sure.
    kill(pid_, SIGTERM);
    auto began = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

} // namespace torvane_test
