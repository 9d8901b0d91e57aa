// NSURLConnectionEngine.cpp: the curl multi handle, its thread and the TLS
// check of every handshake.
#include "NSURLConnectionEngine.h"

#include <Foundation/NSError.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <ObjC/Lock.h>
#include <dispatch/clock.h>
#include <dispatch/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <map>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace URLLoading {

namespace {

// The process's monotonic clock (a test may drive it by hand).
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() { return time_point(duration(dispatch_clock_monotonic_nanoseconds())); }
};

// One exchange; lives on the engine thread from its start until it is
// finished or cancelled.
struct Transfer {
    TransferID id { 0 };
    TransferRequest request;
    std::shared_ptr<TransferClient> client;
    CURL* easy { nullptr };
    curl_slist* headerList { nullptr };
    TransferHead head;
    bool didDeliverHead { false };
    Clock::time_point lastActivity;
    curl_off_t uploaded { 0 };
    bool bodyFailed { false };
    // Set by the handshake check.
    std::vector<std::string> peerChain;
    bool needsTrustDecision { false };
    NSInteger trustErrorCode { 0 };
    char errorBuffer[CURL_ERROR_SIZE] {};

    ~Transfer()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

bool isToken(std::string_view text)
{
    auto isTokenCharacter = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c && std::strchr("!#$%&'*+-.^_`|~", c));
    };
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isFieldValue(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

NSInteger errorCodeForCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Only http and https reach the engine: this is a reply that is
        // not HTTP.
        return NSURLErrorBadServerResponse;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CERTPROBLEM:
        return NSURLErrorClientCertificateRejected;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return NSURLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return NSURLErrorCannotDecodeContentData;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
        return NSURLErrorCancelled;
    default:
        return NSURLErrorUnknown;
    }
}

// MARK: - Callbacks (engine thread, inside curl_multi_perform)

size_t receiveHeader(char* buffer, size_t size, size_t count, void* data)
{
    auto* transfer = static_cast<Transfer*>(data);
    size_t length = size * count;
    transfer->lastActivity = Clock::now();
    if (transfer->didDeliverHead)
        return length; // trailers
    std::string_view line(buffer, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    TransferHead& head = transfer->head;
    if (line.starts_with("HTTP/")) {
        head = {};
        size_t space = line.find(' ');
        head.version = std::string(line.substr(0, space));
        if (space != std::string_view::npos)
            head.statusCode = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    } else if (line.empty()) {
        if (head.statusCode >= 200) {
            transfer->didDeliverHead = true;
            transfer->client->transferDidReceiveHead(std::move(head));
        } else
            head = {}; // an interim response; the final one follows
    } else if ((line.front() == ' ' || line.front() == '\t') && !head.fields.empty())
        head.fields.back().second += " " + trimmed(line);
    else if (size_t colon = line.find(':'); colon != std::string_view::npos)
        head.fields.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    return length;
}

size_t receiveData(char* buffer, size_t size, size_t count, void* data)
{
    auto* transfer = static_cast<Transfer*>(data);
    size_t length = size * count;
    transfer->lastActivity = Clock::now();
    if (transfer->didDeliverHead && length)
        transfer->client->transferDidReceiveData(std::string_view(buffer, length));
    return length;
}

int reportProgress(void* data, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* transfer = static_cast<Transfer*>(data);
    if (uploaded != transfer->uploaded) {
        transfer->uploaded = uploaded;
        transfer->lastActivity = Clock::now();
        long long expected = transfer->request.body ? static_cast<long long>(transfer->request.body->size())
            : transfer->request.bodyLength ? *transfer->request.bodyLength
                                           : (uploadTotal > 0 ? static_cast<long long>(uploadTotal) : -1);
        transfer->client->transferDidSendBodyData(static_cast<long long>(uploaded), expected);
    }
    return 0;
}

size_t readBody(char* buffer, size_t size, size_t count, void* data)
{
    auto* transfer = static_cast<Transfer*>(data);
    transfer->lastActivity = Clock::now();
    long long read = transfer->request.readBody(buffer, size * count);
    if (read < 0) {
        transfer->bodyFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

// Replaces OpenSSL's chain verification for the handshake: records the
// chain and decides by the transfer's trust policy. Refusing fails the
// handshake before a byte of the request is sent.
int verifyPeerChain(X509_STORE_CTX* context, void* data)
{
    auto* transfer = static_cast<Transfer*>(data);
    transfer->lastActivity = Clock::now();
    std::vector<std::string> chain;
    auto addCertificate = [&chain](X509* certificate) {
        unsigned char* der = nullptr;
        int length = i2d_X509(certificate, &der);
        if (length > 0)
            chain.emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(length));
        OPENSSL_free(der);
    };
    if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context)) {
        for (int i = 0; i < sk_X509_num(untrusted); ++i)
            addCertificate(sk_X509_value(untrusted, i));
    }
    if (chain.empty()) {
        if (X509* leaf = X509_STORE_CTX_get0_cert(context))
            addCertificate(leaf);
    }
    transfer->peerChain = chain;

    bool accepted = false;
    switch (transfer->request.trustPolicy) {
    case TrustPolicy::Default:
        transfer->trustErrorCode = SecTrust::evaluateChain(chain, transfer->request.host);
        accepted = transfer->trustErrorCode == 0;
        break;
    case TrustPolicy::AskClient:
        transfer->needsTrustDecision = true;
        break;
    case TrustPolicy::Pinned:
        accepted = !chain.empty() && chain.front() == transfer->request.pinnedLeaf;
        transfer->trustErrorCode = accepted ? 0 : NSURLErrorServerCertificateUntrusted;
        break;
    }
    if (!accepted)
        X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

CURLcode configureTLS(CURL*, void* sslContext, void* data)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, verifyPeerChain, data);
    return CURLE_OK;
}

// MARK: - The engine

class Engine {
public:
    static Engine& shared()
    {
        // Lives for the process with its thread.
        static Engine* const engine = new Engine;
        return *engine;
    }

    TransferID start(TransferRequest request, std::shared_ptr<TransferClient> client)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = m_nextID.fetch_add(1);
        transfer->request = std::move(request);
        transfer->client = std::move(client);
        TransferID id = transfer->id;
        {
            Locker locker { m_lock };
            m_starting.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
        return id;
    }

    void cancel(TransferID id)
    {
        {
            Locker locker { m_lock };
            m_cancelling.push_back(id);
        }
        curl_multi_wakeup(m_multi);
    }

private:
    Engine()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        dispatch_thread_start([this] { run(); });
    }

    void run()
    {
        for (;;) {
            takeCommands();
            int running = 0;
            curl_multi_perform(m_multi, &running);
            std::vector<std::pair<Transfer*, CURLcode>> done;
            int remaining = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &remaining)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                done.emplace_back(transfer, message->data.result);
            }
            for (auto [transfer, code] : done)
                finish(transfer->id, errorCodeForCode(*transfer, code));
            expireIdleTransfers();

            long curlTimeout = -1;
            curl_multi_timeout(m_multi, &curlTimeout);
            int wait = m_transfers.empty() ? 1000 : 50;
            if (curlTimeout >= 0 && curlTimeout < wait)
                wait = static_cast<int>(curlTimeout);
            curl_multi_poll(m_multi, nullptr, 0, wait, nullptr);
        }
    }

    void takeCommands()
    {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<TransferID> cancelling;
        {
            Locker locker { m_lock };
            starting.swap(m_starting);
            cancelling.swap(m_cancelling);
        }
        for (auto& transfer : starting)
            add(std::move(transfer));
        for (TransferID id : cancelling) {
            auto found = m_transfers.find(id);
            if (found == m_transfers.end())
                continue;
            curl_multi_remove_handle(m_multi, found->second->easy);
            m_transfers.erase(found);
        }
    }

    void add(std::unique_ptr<Transfer> transfer)
    {
        const TransferRequest& request = transfer->request;
        if (std::optional<std::string> refusal = unsendablePart(request)) {
            TransferResult result;
            result.errorCode = NSURLErrorBadURL;
            result.detail = *refusal;
            transfer->client->transferDidComplete(std::move(result));
            return;
        }
        CURL* easy = curl_easy_init();
        transfer->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // no proxy from the environment
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

        // Our callback checks every handshake (libcurl's own check is off),
        // and no TLS session is resumed, since a resumed session skips the
        // certificates. A connection accepted by a delegate is used by its
        // transfer alone.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, configureTLS);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, transfer.get());
        if (request.trustPolicy != TrustPolicy::Default) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }

        const std::string& method = request.method;
        if (method == "HEAD")
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else if (method == "GET")
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else if (request.readBody) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            if (method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength.value_or(-1)));
        } else {
            if (method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            const std::string* body = request.body ? &*request.body : nullptr;
            if (body || method == "POST") {
                static const std::string empty;
                if (!body)
                    body = &empty;
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            }
        }

        // The body's length is the one sent; no interim "100 Continue".
        for (const auto& [name, value] : request.headerFields) {
            if (equalsIgnoringCase(name, "Content-Length"))
                continue;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
        }
        transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

        transfer->lastActivity = Clock::now();
        curl_multi_add_handle(m_multi, easy);
        m_transfers.emplace(transfer->id, std::move(transfer));
    }

    static NSInteger errorCodeForCode(const Transfer& transfer, CURLcode code)
    {
        if (code == CURLE_OK)
            return transfer.didDeliverHead ? 0 : NSURLErrorBadServerResponse;
        if (transfer.bodyFailed)
            return NSURLErrorRequestBodyStreamExhausted;
        if (transfer.needsTrustDecision)
            return NSURLErrorServerCertificateUntrusted;
        if (transfer.trustErrorCode)
            return transfer.trustErrorCode;
        return errorCodeForCurl(code);
    }

    void finish(TransferID id, NSInteger errorCode)
    {
        auto found = m_transfers.find(id);
        if (found == m_transfers.end())
            return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        m_transfers.erase(found);
        curl_multi_remove_handle(m_multi, transfer->easy);

        TransferResult result;
        result.errorCode = errorCode;
        result.needsTrustDecision = transfer->needsTrustDecision;
        result.peerChain = std::move(transfer->peerChain);
        result.detail = transfer->errorBuffer;
        std::shared_ptr<TransferClient> client = std::move(transfer->client);
        transfer.reset();
        client->transferDidComplete(std::move(result));
    }

    void expireIdleTransfers()
    {
        Clock::time_point now = Clock::now();
        std::vector<TransferID> expired;
        for (const auto& [id, transfer] : m_transfers) {
            auto limit = std::chrono::duration<double>(std::max(transfer->request.timeoutInterval, 0.001));
            if (now - transfer->lastActivity > limit)
                expired.push_back(id);
        }
        for (TransferID id : expired)
            finish(id, NSURLErrorTimedOut);
    }

    Lock m_lock;
    std::vector<std::unique_ptr<Transfer>> m_starting GUARDED_BY(m_lock);
    std::vector<TransferID> m_cancelling GUARDED_BY(m_lock);
    std::atomic<TransferID> m_nextID { 1 };
    CURLM* m_multi { nullptr };
    // Engine thread only.
    std::map<TransferID, std::unique_ptr<Transfer>> m_transfers;
};

}

std::optional<std::string> unsendablePart(const TransferRequest& request)
{
    if (!isToken(request.method))
        return "The method is not a token";
    for (const auto& [name, value] : request.headerFields) {
        if (!isToken(name))
            return "A header field name is not a token";
        if (!isFieldValue(value))
            return "The value of the header field “" + name + "” holds a control character";
    }
    return std::nullopt;
}

TransferID startTransfer(TransferRequest request, std::shared_ptr<TransferClient> client)
{
    return Engine::shared().start(std::move(request), std::move(client));
}

void cancelTransfer(TransferID transfer)
{
    Engine::shared().cancel(transfer);
}

}
