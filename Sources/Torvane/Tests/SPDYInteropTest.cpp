// The SPDY codec against an independent peer: the `spdy` package of the npm
// registry, run by Node in plain (non-TLS) mode with a fixed protocol.
// TRELLION_SPDY_PEER_DIR names a directory whose node_modules holds that
// package (Tools/install-spdy-peer.sh, run by `make test`); without it the
// test skips, which fails under CI.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include "SPDYTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace halvora::quintar;
using namespace spdy_test;

namespace {

const char kServerScript[] = R"JS(
const spdy = require('spdy');
const proto = process.argv[2];
// spdy/2 carries the host inside the absolute URL only; Node's HTTP layer
// under the peer would otherwise refuse a request without a Host header.
const server = spdy.createServer({ requireHostHeader: false,
                                   spdy: { plain: true, ssl: false, protocols: [proto] } }, (req, res) => {
  let body = '';
  req.on('data', d => body += d);
  req.on('end', () => {
    res.setHeader('x-echo-method', req.method);
    res.setHeader('x-echo-url', req.url);
    res.setHeader('x-echo-ua', req.headers['user-agent'] || '');
    res.setHeader('x-echo-host', req.headers['host'] || '');
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('body=' + body);
  });
});
server.listen(0, '127.0.0.1', () => { console.log(server.address().port); });
)JS";

// The Node peer as a child process, stopped on destruction.
class NodePeer {
public:
    NodePeer(const std::string& dir, const std::string& protocol)
    {
        std::string script = dir + "/trellion-spdy-peer.js";
        std::ofstream(script) << kServerScript;
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("node", "node", script.c_str(), protocol.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        pollfd p { out[0], POLLIN, 0 };
        std::string line;
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buf[64];
            ssize_t n = read(out[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~NodePeer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

int connectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

} // namespace

TEST(SPDYInteropTest, RequestsAgainstNodeSpdyPeer)
{
    const char* dir = std::getenv("TRELLION_SPDY_PEER_DIR");
    struct stat st;
    if (!dir || stat((std::string(dir) + "/node_modules/spdy").c_str(), &st) != 0)
        GTEST_SKIP() << "no SPDY peer: set TRELLION_SPDY_PEER_DIR to a directory with node_modules/spdy (Tools/install-spdy-peer.sh)";

    for (SPDYVersion version : { SPDY3_1, SPDY3, SPDY2 }) {
        const char* protocol = version == SPDY2 ? "spdy/2" : version == SPDY3 ? "spdy/3" : "spdy/3.1";
        SCOPED_TRACE(protocol);
        NodePeer peer(dir, protocol);
        ASSERT_GT(peer.port(), 0);
        int fd = connectTo(peer.port());
        ASSERT_GE(fd, 0);

        SPDYCodec codec(TransportDirection::UPSTREAM, version);
        RecordingCallback cb;
        codec.setCallback(&cb);
        mossbank::IOBufQueue out;
        codec.generateSettings(out);
        // Three requests on one connection: the header streams continue.
        std::vector<HTTPCodec::StreamID> streams;
        for (int i = 0; i < 3; ++i) {
            HTTPMessage request;
            request.setMethod(i == 1 ? "POST" : "GET");
            request.setURL("/path/" + std::to_string(i) + "?q=" + std::to_string(i));
            request.getHeaders().add("Host", "127.0.0.1");
            request.getHeaders().add("User-Agent", "trellion/" + std::to_string(i));
            HTTPCodec::StreamID stream = codec.createStream();
            streams.push_back(stream);
            codec.generateHeader(stream, out, request);
            if (i == 1)
                codec.generateBody(stream, out, toIOBuf("posted"), false);
            codec.generateEOM(stream, out);
        }
        codec.generatePingRequest(out);
        sendAll(fd, drain(out));

        Feeder feeder(codec);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto done = [&] {
            for (auto s : streams) {
                if (std::find(cb.events.begin(), cb.events.end(), "eom " + std::to_string(s)) == cb.events.end())
                    return false;
            }
            return std::find(cb.events.begin(), cb.events.end(), "pong 1") != cb.events.end();
        };
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            pollfd p { fd, POLLIN, 0 };
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            feeder.feed(std::string(buf, static_cast<size_t>(n)));
            // Answer the peer's pings and keep its windows open.
            for (const auto& e : cb.events) {
                if (e.rfind("ping ", 0) == 0)
                    codec.generatePingReply(out, std::stoull(e.substr(5)));
            }
            cb.events.erase(std::remove_if(cb.events.begin(), cb.events.end(),
                                [](const std::string& e) { return e.rfind("ping ", 0) == 0; }),
                cb.events.end());
            if (!out.empty())
                sendAll(fd, drain(out));
        }
        close(fd);
        ASSERT_TRUE(done()) << cb.joined();
        EXPECT_TRUE(cb.errors.empty()) << cb.joined();
        if (version == SPDY2) {
            // The peer takes our spdy/2 frames and header blocks (it answers
            // every stream and the ping) but its HTTP/1 layer refuses the
            // requests, whose host travels only in the absolute URL: it
            // answers with a bare "HTTP/1.1 400" as stream data.
            for (auto s : streams)
                EXPECT_EQ(0u, cb.bodies[s].rfind("HTTP/1.1 400", 0)) << cb.bodies[s];
            continue;
        }
        for (size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(cb.messages[streams[i]]) << cb.joined();
            const HTTPMessage& response = *cb.messages[streams[i]];
            EXPECT_EQ(200, response.getStatusCode());
            EXPECT_EQ("text/plain", response.getHeaders().getSingleValue(HEADER_CONTENT_TYPE));
            std::string method, url, ua;
            response.getHeaders().forEach([&](HeaderCode, const std::string& name, const std::string& value) {
                if (name == "x-echo-method")
                    method = value;
                if (name == "x-echo-url")
                    url = value;
                if (name == "x-echo-ua")
                    ua = value;
            });
            EXPECT_EQ(i == 1 ? "POST" : "GET", method);
            EXPECT_EQ("/path/" + std::to_string(i) + "?q=" + std::to_string(i), url);
            EXPECT_EQ("trellion/" + std::to_string(i), ua);
            EXPECT_EQ(i == 1 ? "body=posted" : "body=", cb.bodies[streams[i]]);
        }
    }
}
