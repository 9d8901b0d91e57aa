// HalvoraServer.cpp: starting, steering and stopping a local Halvora server.
#include <Testing/HalvoraServer.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef TRELLION_HALVORA_SERVER
#error "TRELLION_HALVORA_SERVER names the server's script"
#endif

namespace Testing {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kReadyPrefix = "HALVORA-READY ";
// Starting makes certificates and starts the broker; a loaded machine may be slow.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kStopLimit = std::chrono::seconds(20);

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint16_t portOf(const rapidjson::Document& document, const char* name)
{
    auto found = document.FindMember(name);
    if (found == document.MemberEnd() || !found->value.IsUint())
        return 0;
    return static_cast<uint16_t>(found->value.GetUint());
}

std::string textOf(const rapidjson::Value& value);

// The members of a JSON object as text (an index walk: C++20 finds the
// library's iterator comparisons ambiguous).
void copyMembers(const rapidjson::Value& object, std::map<std::string, std::string>& into)
{
    if (!object.IsObject())
        return;
    for (rapidjson::SizeType i = 0; i < object.MemberCount(); ++i) {
        const auto& member = *(object.MemberBegin() + i);
        into[member.name.GetString()] = textOf(member.value);
    }
}

std::string textOf(const rapidjson::Value& value)
{
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Reads the child's standard output until the ready line, the child's end
// or the time limit.
std::string awaitReadyLine(int fd, pid_t pid)
{
    std::string buffer;
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (line.rfind(kReadyPrefix, 0) == 0)
                return line.substr(strlen(kReadyPrefix));
        }
        pollfd item { fd, POLLIN, 0 };
        int ready = poll(&item, 1, 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            char chunk[4096];
            ssize_t count = read(fd, chunk, sizeof(chunk));
            if (count > 0) {
                buffer.append(chunk, size_t(count));
                continue;
            }
            if (count == 0)
                break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
    }
    return {};
}

} // namespace

HalvoraServer::HalvoraServer()
    : HalvoraServer(Options {})
{
}

HalvoraServer::HalvoraServer(Options options)
{
    const char* temporary = getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/halvora-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    m_directory = pattern;
    try {
        start(options);
    } catch (...) {
        stop();
        throw;
    }
}

HalvoraServer::~HalvoraServer()
{
    stop();
}

void HalvoraServer::start(const Options& options)
{
    m_stateDirectory = m_directory + "/state";
    std::vector<std::string> arguments { kPython, TRELLION_HALVORA_SERVER, "--state-dir", m_stateDirectory };
    if (!options.fixture.empty()) {
        writeFile(m_directory + "/fixture.json", options.fixture);
        arguments.insert(arguments.end(), { "--fixture", m_directory + "/fixture.json" });
    }
    if (!options.faults.empty()) {
        writeFile(m_directory + "/faults.json", options.faults);
        arguments.insert(arguments.end(), { "--faults", m_directory + "/faults.json" });
    }
    if (options.plainHTTP)
        arguments.emplace_back("--plain-http");
    if (!options.broker)
        arguments.emplace_back("--no-broker");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    std::string errorPath = m_directory + "/server.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int rc = posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start ") + kPython + ": " + strerror(rc));
    }
    m_endpoint = awaitReadyLine(pipeFds[0], m_pid);
    close(pipeFds[0]);
    if (m_endpoint.empty())
        throw std::runtime_error("the Halvora server did not start: " + readFile(errorPath));

    rapidjson::Document document;
    document.Parse(m_endpoint.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("ca_file"))
        throw std::runtime_error("unreadable ready line: " + m_endpoint);
    m_httpsPort = portOf(document, "https_port");
    m_httpPort = portOf(document, "http_port");
    m_mqttPort = portOf(document, "mqtt_port");
    m_controlPort = portOf(document, "control_port");
    m_authorityFile = textOf(document["ca_file"]);
    m_requestsFile = textOf(document["requests_file"]);
}

void HalvoraServer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
    if (!m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
        m_directory.clear();
    }
}

std::string HalvoraServer::url(const std::string& path) const
{
    return "https://localhost:" + std::to_string(m_httpsPort) + "/" + (path.empty() || path[0] != '/' ? path : path.substr(1));
}

std::vector<HalvoraServer::ReceivedRequest> HalvoraServer::received() const
{
    std::vector<ReceivedRequest> requests;
    std::istringstream lines(readFile(m_requestsFile));
    std::string line;
    while (std::getline(lines, line)) {
        rapidjson::Document document;
        document.Parse(line.c_str());
        if (document.HasParseError() || !document.IsObject())
            continue;
        ReceivedRequest request;
        request.method = textOf(document["method"]);
        request.path = textOf(document["path"]);
        request.listener = textOf(document["listener"]);
        copyMembers(document["params"], request.params);
        copyMembers(document["headers"], request.headers);
        requests.push_back(std::move(request));
    }
    return requests;
}

std::string HalvoraServer::control(const std::string& method, const std::string& path, const std::string& body) const
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_controlPort);
    timeval limit { 30, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("cannot reach the control port");
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        ssize_t count = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            close(fd);
            throw std::runtime_error("cannot write to the control port");
        }
        sent += size_t(count);
    }
    std::string answer;
    char chunk[4096];
    ssize_t count;
    while ((count = recv(fd, chunk, sizeof(chunk), 0)) > 0)
        answer.append(chunk, size_t(count));
    close(fd);
    size_t end = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || end == std::string::npos)
        throw std::runtime_error("control " + path + " refused: " + answer);
    return answer.substr(end + 4);
}

void HalvoraServer::setFaults(const std::string& planJSON)
{
    control("POST", "/faults", planJSON);
}

} // namespace Testing
