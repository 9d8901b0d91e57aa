// HTTPClientBenchmark.cpp: small GETs on loopback, a new connection per
// request, through the HTTP client and through libcurl (a new easy handle per
// request), plain and over TLS (1.2, nginx's default ceiling here, and 1.3),
// against a private nginx. Both clients run in this process in alternating
// rounds (Testing/SideBySide.h); the ratio is the median of the rounds' curl
// time over ours.
//
// TLS is fully verified on both sides (chain against the test authority, host
// name) and session resumption is off on both: our client never resumes, curl
// gets a new easy handle (and so an empty session cache) per request and is
// told not to cache sessions; nginx issues no tickets. Before measuring, the
// benchmark checks that both negotiate the same protocol, cipher suite and key
// exchange group, that neither resumed, and that both refuse a server their
// trust store does not name and an address the certificate does not name.
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/NginxServer.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"
#include "ti/quintar/httpclient/RequestHandler.h"

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

using namespace halvora::quintar::httpclient;

namespace {

const std::string kBody(64, 'x');

// What a benchmark talks to: plain HTTP, or TLS capped at 1.2 (nginx's
// default here) or allowing 1.3.
enum class Wire { plain, tls12, tls13 };

// One private nginx per TLS ceiling, started on first use.
torvane_test::NginxServer* server(bool tls13)
{
    auto start = [](bool allow13) {
        std::unique_ptr<torvane_test::NginxServer> made;
        if (!torvane_test::NginxServer::available())
            return made;
        torvane_test::NginxServer::Options options;
        options.certificatePath = torvane_test::TestPki::shared().good().certificatePath;
        options.keyPath = torvane_test::TestPki::shared().good().keyPath;
        options.files = { { "small.txt", kBody } };
        // One request per connection; no session tickets or cache, so no
        // client could resume.
        options.httpDirectives = "  keepalive_timeout 0;\n  ssl_session_tickets off;\n  ssl_session_cache off;";
        if (allow13)
            options.httpDirectives += "\n  ssl_protocols TLSv1.2 TLSv1.3;";
        made = std::make_unique<torvane_test::NginxServer>(options);
        return made;
    };
    static std::unique_ptr<torvane_test::NginxServer> upTo12 = start(false);
    if (!tls13)
        return upTo12.get();
    static std::unique_ptr<torvane_test::NginxServer> upTo13 = start(true);
    return upTo13.get();
}

torvane_test::NginxServer* server(Wire wire) { return server(wire == Wire::tls13); }

std::string url(Wire wire, const std::string& host)
{
    bool tls = wire != Wire::plain;
    return std::string(tls ? "https" : "http") + "://" + host + ":"
        + std::to_string(tls ? server(wire)->httpsPort() : server(wire)->httpPort()) + "/small.txt";
}

double nanoseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// CPU time of this process and of a server.
double clientCpuNs() { return nanoseconds(CLOCK_PROCESS_CPUTIME_ID); }
double serverCpuNs(const torvane_test::NginxServer* nginx)
{
    clockid_t clock;
    if (clock_getcpuclockid(nginx->pid(), &clock) != 0)
        return 0;
    return nanoseconds(clock);
}

// What a handshake settled, read when it is done.
struct Handshake {
    std::string protocol;
    std::string cipher;
    std::string group;
    bool resumed { false };
    bool verifyPeer { false };

    std::string text() const
    {
        return protocol + " " + cipher + " " + group + (resumed ? " resumed" : " full handshake")
            + (verifyPeer ? ", peer verified" : ", peer NOT verified");
    }
};

Handshake& lastHandshake()
{
    static Handshake handshake;
    return handshake;
}

void recordHandshake(const SSL* ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_DONE))
        return;
    Handshake& h = lastHandshake();
    h.protocol = SSL_get_version(ssl);
    h.cipher = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
    const char* group = SSL_group_to_name(const_cast<SSL*>(ssl), SSL_get_negotiated_group(const_cast<SSL*>(ssl)));
    h.group = group ? group : "?";
    h.resumed = SSL_session_reused(ssl);
    h.verifyPeer = SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER;
}

class Recorder : public ResponseHandler {
public:
    void setRequestHandler(RequestHandler* handler) override { requestHandler = handler; }
    void onHeaders(Response& response) override { status = response.statusCode; }
    void onBody(std::unique_ptr<mossbank::IOBuf> body) override { bytes += body->chainDataLength(); }
    void onEOM(const TransactionInfo&, std::vector<halvora::quintar::TraceEvent>&&) override { ok = true; }
    void onError(std::exception_ptr, const TransactionInfo&, std::vector<halvora::quintar::TraceEvent>&&) override
    {
        ok = false;
    }

    RequestHandler* requestHandler { nullptr };
    uint16_t status { 0 };
    uint64_t bytes { 0 };
    bool ok { false };
};

// The default factory (chain and host name verified against its trust store)
// with the test authority added to the system's ones, unless told otherwise.
class TestFactory : public DefaultsHTTPTransactionAdaptorFactory {
public:
    TestFactory(mossbank::EventBase* evb, bool trustTestAuthority)
        : DefaultsHTTPTransactionAdaptorFactory(evb, true)
        , trustTestAuthority_(trustTestAuthority)
    {
    }
    void initDefaults() override
    {
        bool fresh = !sslContext_;
        DefaultsHTTPTransactionAdaptorFactory::initDefaults();
        if (fresh && trustTestAuthority_)
            sslContext_->loadTrustedCertificates(torvane_test::TestPki::shared().trustedCaPath().c_str());
    }

private:
    bool trustTestAuthority_;
};

// Our client as an application holds it: one event base and factory for
// every request.
class OurClient {
public:
    explicit OurClient(bool trustTestAuthority = true)
        : factory_(&evb_, trustTestAuthority)
    {
        factory_.initDefaults();
    }

    bool get(const std::string& target)
    {
        Recorder recorder;
        factory_.newHandler(&recorder);
        Request request { "GET", target, {} };
        if (recorder.requestHandler->sendHeaders(request))
            recorder.requestHandler->sendEOM();
        evb_.loop();
        return recorder.ok && recorder.status == 200 && recorder.bytes == kBody.size();
    }

    SSL_CTX* sslContext() const { return factory_.sslContext()->getSSLCtx(); }

private:
    mossbank::EventBase evb_;
    TestFactory factory_;
};

size_t discard(char*, size_t size, size_t count, void* userdata)
{
    *static_cast<size_t*>(userdata) += size * count;
    return size * count;
}

CURLcode watchHandshakes(CURL*, void* context, void*)
{
    SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), recordHandshake);
    return CURLE_OK;
}

// libcurl with a new easy handle per request, verifying the chain against
// `ca` (the system's store when empty) and the host name.
bool curlGet(const std::string& target, const std::string& ca, bool watch = false)
{
    CURL* curl = curl_easy_init();
    size_t bytes = 0;
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (watch)
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, watchHandshakes);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && status == 200 && bytes == kBody.size();
}

// The checks that make the TLS comparison fair; an empty answer when they hold.
std::string checkTlsFairness(OurClient& ours, Wire wire, const std::string& host, const std::string& ca)
{
    const std::string target = url(wire, host);
    lastHandshake() = {};
    SSL_CTX_set_info_callback(ours.sslContext(), recordHandshake);
    bool oursOk = ours.get(target);
    SSL_CTX_set_info_callback(ours.sslContext(), nullptr);
    Handshake oursHandshake = lastHandshake();
    lastHandshake() = {};
    bool curlOk = curlGet(target, ca, true);
    Handshake curlHandshake = lastHandshake();
    if (!oursOk || !curlOk)
        return "a request failed";
    std::printf("%s: ours %s; curl %s\n", target.c_str(), oursHandshake.text().c_str(), curlHandshake.text().c_str());
    if (oursHandshake.protocol != curlHandshake.protocol || oursHandshake.cipher != curlHandshake.cipher
        || oursHandshake.group != curlHandshake.group)
        return "the clients negotiated different parameters";
    if (oursHandshake.resumed || curlHandshake.resumed)
        return "a session was resumed";
    if (!oursHandshake.verifyPeer || !curlHandshake.verifyPeer)
        return "a client does not verify the server";

    // The chain: neither accepts the server with the system's authorities only.
    OurClient untrusting(false);
    if (untrusting.get(target) || curlGet(target, ""))
        return "a client accepted a certificate from an authority it does not trust";
    // The name: the certificate names localhost and 127.0.0.1, not ::1.
    if (torvane_test::hasIPv6Loopback() && (ours.get(url(wire, "[::1]")) || curlGet(url(wire, "[::1]"), ca)))
        return "a client accepted a certificate that does not name the host";
    return {};
}

// CPU used per request by each side's process and by the server.
struct Costs {
    double requests { 0 };
    double clientCpuNs { 0 };
    double serverCpuNs { 0 };
    double wallNs { 0 };
};

std::function<void(size_t)> accounted(std::function<bool()> get, const torvane_test::NginxServer* nginx, Costs& costs,
    bool& failed)
{
    return [get = std::move(get), nginx, &costs, &failed](size_t count) {
        double client = clientCpuNs();
        double srv = serverCpuNs(nginx);
        double wall = nanoseconds(CLOCK_MONOTONIC);
        for (size_t i = 0; i < count; ++i)
            failed |= !get();
        costs.requests += double(count);
        costs.clientCpuNs += clientCpuNs() - client;
        costs.serverCpuNs += serverCpuNs(nginx) - srv;
        costs.wallNs += nanoseconds(CLOCK_MONOTONIC) - wall;
    };
}

void GetVersusCurl(benchmark::State& state, Wire wire, const char* host)
{
    if (!server(wire)) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    const std::string target = url(wire, host);
    const std::string ca = torvane_test::TestPki::shared().trustedCaPath();
    OurClient ours;
    if (wire != Wire::plain) {
        std::string unfair = checkTlsFairness(ours, wire, host, ca);
        if (!unfair.empty()) {
            state.SkipWithError(unfair.c_str());
            return;
        }
    }
    Costs oursCosts, curlCosts;
    bool failed = false;
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            accounted([&] { return ours.get(target); }, server(wire), oursCosts, failed),
            accounted([&] { return curlGet(target, ca); }, server(wire), curlCosts, failed),
            wire == Wire::plain ? 200 : 50, 25);
        reportSideBySide(state, result);
    }
    if (failed) {
        state.SkipWithError("a request failed");
        return;
    }
    // Per request, microseconds: each client's own CPU and the server's CPU
    // while serving it; and the server's share of the wall time (below 1:
    // it waits for the clients).
    state.counters["ours_cpu_us"] = oursCosts.clientCpuNs / oursCosts.requests / 1e3;
    state.counters["peer_cpu_us"] = curlCosts.clientCpuNs / curlCosts.requests / 1e3;
    state.counters["server_ours_us"] = oursCosts.serverCpuNs / oursCosts.requests / 1e3;
    state.counters["server_peer_us"] = curlCosts.serverCpuNs / curlCosts.requests / 1e3;
    state.counters["server_busy"]
        = (oursCosts.serverCpuNs + curlCosts.serverCpuNs) / (oursCosts.wallNs + curlCosts.wallNs);
}

// The clients compared without a name to look up...
BENCHMARK_CAPTURE(GetVersusCurl, plain_ip, Wire::plain, "127.0.0.1")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetVersusCurl, tls12_ip, Wire::tls12, "127.0.0.1")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetVersusCurl, tls13_ip, Wire::tls13, "127.0.0.1")->Iterations(1)->Unit(benchmark::kMillisecond);
// ...and with "localhost", which our client asks the system's resolver for
// on every request, while libcurl answers it itself.
BENCHMARK_CAPTURE(GetVersusCurl, plain_localhost, Wire::plain, "localhost")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetVersusCurl, tls12_localhost, Wire::tls12, "localhost")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
