// HTTPClientBenchmark.cpp: small GETs on loopback through the HTTP client,
// a new connection per request, against libcurl doing the same with a new
// easy handle per request; plain and over TLS, against a private nginx.
#include "Tests/Support/NginxServer.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"
#include "ti/quintar/httpclient/RequestHandler.h"

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace halvora::quintar::httpclient;

namespace {

const std::string kBody(64, 'x');

torvane_test::NginxServer* server()
{
    static std::unique_ptr<torvane_test::NginxServer> instance = [] {
        std::unique_ptr<torvane_test::NginxServer> made;
        if (!torvane_test::NginxServer::available())
            return made;
        torvane_test::NginxServer::Options options;
        options.certificatePath = torvane_test::TestPki::shared().good().certificatePath;
        options.keyPath = torvane_test::TestPki::shared().good().keyPath;
        options.files = { { "small.txt", kBody } };
        options.httpDirectives = "  keepalive_timeout 0;";
        made = std::make_unique<torvane_test::NginxServer>(options);
        return made;
    }();
    return instance.get();
}

std::string url(bool tls)
{
    return std::string(tls ? "https" : "http") + "://localhost:"
        + std::to_string(tls ? server()->httpsPort() : server()->httpPort()) + "/small.txt";
}

// Requests per second and mean latency of each case, for the summary.
struct Figures {
    double requestsPerSecond { 0 };
    double latencyUs { 0 };
};
std::map<std::string, Figures>& results()
{
    static std::map<std::string, Figures> map;
    return map;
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

class TrustingFactory : public DefaultsHTTPTransactionAdaptorFactory {
public:
    explicit TrustingFactory(mossbank::EventBase* evb)
        : DefaultsHTTPTransactionAdaptorFactory(evb, true)
    {
    }
    void initDefaults() override
    {
        bool fresh = !sslContext_;
        DefaultsHTTPTransactionAdaptorFactory::initDefaults();
        if (fresh)
            sslContext_->loadTrustedCertificates(torvane_test::TestPki::shared().trustedCaPath().c_str());
    }
};

void record(benchmark::State& state, const std::string& name, std::chrono::steady_clock::duration elapsed)
{
    double seconds = std::chrono::duration<double>(elapsed).count();
    double n = double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["latency_us"] = benchmark::Counter(seconds * 1e6 / n);
    results()[name] = Figures { n / seconds, seconds * 1e6 / n };
}

void BM_ClientGet(benchmark::State& state, bool tls)
{
    if (!server()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    mossbank::EventBase evb;
    TrustingFactory factory(&evb);
    const std::string target = url(tls);
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Recorder recorder;
        factory.newHandler(&recorder);
        Request request { "GET", target, {} };
        if (recorder.requestHandler->sendHeaders(request))
            recorder.requestHandler->sendEOM();
        evb.loop();
        if (!recorder.ok || recorder.status != 200 || recorder.bytes != kBody.size()) {
            state.SkipWithError("request failed");
            return;
        }
    }
    record(state, std::string("client ") + (tls ? "tls" : "plain"), std::chrono::steady_clock::now() - began);
}

size_t discard(char*, size_t size, size_t count, void* userdata)
{
    *static_cast<size_t*>(userdata) += size * count;
    return size * count;
}

void BM_CurlGet(benchmark::State& state, bool tls)
{
    if (!server()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    const std::string target = url(tls);
    const std::string ca = torvane_test::TestPki::shared().trustedCaPath();
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        size_t bytes = 0;
        curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK || status != 200 || bytes != kBody.size()) {
            state.SkipWithError(curl_easy_strerror(rc));
            return;
        }
    }
    record(state, std::string("curl ") + (tls ? "tls" : "plain"), std::chrono::steady_clock::now() - began);
}

BENCHMARK_CAPTURE(BM_ClientGet, plain, false)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_CurlGet, plain, false)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ClientGet, tls, true)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_CurlGet, tls, true)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The same run's figures side by side.
    auto& r = results();
    for (const char* kind : { "plain", "tls" }) {
        auto client = r.find(std::string("client ") + kind);
        auto curl = r.find(std::string("curl ") + kind);
        if (client == r.end() || curl == r.end())
            continue;
        std::printf("%-5s client %9.0f req/s %8.1f us | curl %9.0f req/s %8.1f us | client/curl %.2f\n", kind,
            client->second.requestsPerSecond, client->second.latencyUs, curl->second.requestsPerSecond,
            curl->second.latencyUs, client->second.requestsPerSecond / curl->second.requestsPerSecond);
    }
    curl_global_cleanup();
    return 0;
}
