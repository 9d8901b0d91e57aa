// SSLContext.cpp
#include "thrift/lib/cpp/transport/SSLContext.h"

#include "thrift/lib/cpp/concurrency/Mutex.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/time.h>

#include <glog/logging.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace apache::thrift {

static void defaultGlobalOutput(const char* message)
{
    time_t now = time(nullptr);
    char timeText[32];
    ctime_r(&now, timeText);
    timeText[24] = '\0';
    fprintf(stderr, "Thrift: %s %s\n", timeText, message);
}

static std::atomic<GlobalOutputFunction>& globalOutputFunction()
{
    static std::atomic<GlobalOutputFunction> function { defaultGlobalOutput };
    return function;
}

void setGlobalOutput(GlobalOutputFunction function)
{
    globalOutputFunction().store(function ? function : defaultGlobalOutput);
}

void globalOutput(const char* message)
{
    globalOutputFunction().load()(message);
}

namespace transport {

const char* TSSLException::what() const noexcept
{
    if (message_.empty())
        return "TSSLException";
    return message_.c_str();
}

namespace {

// Process-wide state of the contexts, guarded by contextMutex().
//
// OpenSSL 3 locks its own state and ignores the thread-id, locking and
// dynamic-lock callbacks (CRYPTO_set_locking_callback and friends are empty
// macros there), and its library-wide cleanup calls are no-ops as well; so
// the first context only initialises the library and registers the ex-data
// slot, and the last one has nothing to tear down.
concurrency::Mutex& contextMutex()
{
    static concurrency::Mutex mutex;
    return mutex;
}

uint64_t liveContexts = 0;
int nextProtocolsExDataIndex = -1;

} // namespace

uint64_t SSLContext::liveContextCount()
{
    std::lock_guard<concurrency::Mutex> lock(contextMutex());
    return liveContexts;
}

SSLContext::SSLContext(SSLVersion version)
{
    {
        std::lock_guard<concurrency::Mutex> lock(contextMutex());
        if (liveContexts++ == 0) {
            OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
            seedRandom();
            nextProtocolsExDataIndex = SSL_get_ex_new_index(
                0, const_cast<char*>("Advertised next protocol index"), nullptr, nullptr, nullptr);
        }
    }

    ctx_ = SSL_CTX_new(TLS_method());
    if (!ctx_) {
        int errnoCopy = errno;
        std::string text = openSSLErrorText(errnoCopy);
        std::lock_guard<concurrency::Mutex> lock(contextMutex());
        --liveContexts;
        throw TSSLException("SSL_CTX_new: " + text);
    }

    uint64_t options = 0;
    switch (version) {
    case SSLv2:
        break;
    case SSLv3:
        options = SSL_OP_NO_SSLv2;
        break;
    case TLSv1:
        options = SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3;
        break;
    }
    // A peer that closes without a close notify ends the stream, as OpenSSL
    // before 3.0 reported it, instead of failing the read.
    SSL_CTX_set_options(ctx_, options | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // SSL 2.0 and 3.0 are broken protocols: refused whatever floor was asked
    // for (OpenSSL 3 has no SSL 2.0 at all; its SSL_OP_NO_SSLv2 is 0).
    SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
    SSL_CTX_set_mode(ctx_, SSL_MODE_AUTO_RETRY);
    checkPeerName_ = false;

    SSL_CTX_set_tlsext_servername_callback(ctx_, serverNameCallback);
    SSL_CTX_set_tlsext_servername_arg(ctx_, this);
}

SSLContext::~SSLContext()
{
    if (ctx_) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    for (auto& item : advertisedNextProtocols_)
        delete[] item.protocols;
    advertisedNextProtocols_.clear();

    std::lock_guard<concurrency::Mutex> lock(contextMutex());
    --liveContexts;
}

void SSLContext::setCiphers(const std::string& ciphers)
{
    providedCiphers_ = ciphers;
    applyCiphers(ciphers);
}

void SSLContext::applyCiphers(const std::string& ciphers)
{
    int result = SSL_CTX_set_cipher_list(ctx_, ciphers.c_str());
    int errnoCopy = errno;
    if (ERR_peek_error() != 0)
        throw TSSLException("SSL_CTX_set_cipher_list: " + openSSLErrorText(errnoCopy));
    if (result == 0)
        throw TSSLException("None of specified ciphers are supported");
}

void SSLContext::setPeerVerification(bool verifyPeer, bool checkPeerName, const std::string& peerName)
{
    int mode = SSL_VERIFY_NONE;
    if (verifyPeer) {
        mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE;
        checkPeerName_ = checkPeerName;
        peerFixedName_ = peerName;
    } else {
        checkPeerName_ = false;
        peerFixedName_.clear();
    }
    SSL_CTX_set_verify(ctx_, mode, nullptr);
}

void SSLContext::loadCertificateChain(const char* path, const char* format)
{
    if (!path || !format) {
        throw TTransportException(TTransportException::BAD_ARGS,
            "loadCertificateChain: either <path> or <format> is nullptr");
    }
    if (strcmp(format, "PEM") != 0)
        throw TSSLException(std::string("Unsupported certificate format: ") + format);
    if (SSL_CTX_use_certificate_chain_file(ctx_, path) == 0) {
        int errnoCopy = errno;
        throw TSSLException(std::string("SSL_CTX_use_certificate_chain_file: ") + path + ": "
            + openSSLErrorText(errnoCopy));
    }
}

void SSLContext::loadPrivateKey(const char* path, const char* format)
{
    if (!path || !format) {
        throw TTransportException(TTransportException::BAD_ARGS,
            "loadPrivateKey: either <path> or <format> is nullptr");
    }
    if (strcmp(format, "PEM") != 0)
        throw TSSLException(std::string("Unsupported private key format: ") + format);
    if (SSL_CTX_use_PrivateKey_file(ctx_, path, SSL_FILETYPE_PEM) == 0) {
        int errnoCopy = errno;
        throw TSSLException("SSL_CTX_use_PrivateKey_file: " + openSSLErrorText(errnoCopy));
    }
}

void SSLContext::loadTrustedCertificates(const char* path)
{
    if (!path) {
        throw TTransportException(TTransportException::BAD_ARGS,
            "loadTrustedCertificates: <path> is nullptr");
    }
    if (SSL_CTX_load_verify_locations(ctx_, path, nullptr) == 0) {
        int errnoCopy = errno;
        throw TSSLException("SSL_CTX_load_verify_locations: " + openSSLErrorText(errnoCopy));
    }
}

void SSLContext::loadSystemTrustedCertificates()
{
    if (SSL_CTX_set_default_verify_paths(ctx_) == 0) {
        int errnoCopy = errno;
        throw TSSLException("SSL_CTX_set_default_verify_paths: " + openSSLErrorText(errnoCopy));
    }
}

void SSLContext::setTrustedCertificateStore(X509_STORE* store)
{
    SSL_CTX_set_cert_store(ctx_, store);
}

void SSLContext::loadClientCAFile(const char* path)
{
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(path);
    if (!names) {
        LOG(ERROR) << "Unable to load ca file: " << path;
        return;
    }
    SSL_CTX_set_client_CA_list(ctx_, names);
}

void SSLContext::seedRandom()
{
    RAND_poll();
}

void SSLContext::passwordCollector(std::shared_ptr<PasswordCollector> collector)
{
    if (!collector) {
        globalOutput("passwordCollector: ignore invalid password collector");
        return;
    }
    collector_ = std::move(collector);
    SSL_CTX_set_default_passwd_cb(ctx_, passwordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, this);
}

int SSLContext::passwordCallback(char* password, int size, int, void* data)
{
    auto* context = static_cast<SSLContext*>(data);
    if (!context || !context->passwordCollector())
        return 0;
    std::string userPassword;
    context->passwordCollector()->getPassword(userPassword, size);
    int length = static_cast<int>(userPassword.size());
    if (length > size)
        length = size;
    memcpy(password, userPassword.data(), length);
    return length;
}

void SSLContext::setServerNameHandler(ServerNameCallback callback)
{
    serverNameHandler_ = std::move(callback);
}

void SSLContext::addClientHelloHandler(ClientHelloCallback callback)
{
    clientHelloHandlers_.push_back(std::move(callback));
}

int SSLContext::serverNameCallback(SSL* ssl, int* alert, void* data)
{
    auto* context = static_cast<SSLContext*>(data);
    if (!context)
        return SSL_TLSEXT_ERR_NOACK;
    for (auto& handler : context->clientHelloHandlers_)
        handler(ssl);
    if (!context->serverNameHandler_)
        return SSL_TLSEXT_ERR_NOACK;
    ServerNameResult result = context->serverNameHandler_(ssl);
    switch (result) {
    case NAME_FOUND:
        return SSL_TLSEXT_ERR_OK;
    case NAME_NOT_FOUND:
        return SSL_TLSEXT_ERR_NOACK;
    case NAME_NOT_FOUND_FATAL:
        *alert = TLS1_AD_UNRECOGNIZED_NAME;
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    }
    LOG(FATAL) << "Check failed: unknown ServerNameResult " << static_cast<int>(result);
    return SSL_TLSEXT_ERR_NOACK;
}

SSL* SSLContext::createSSL() const
{
    SSL* ssl = SSL_new(ctx_);
    if (!ssl) {
        int errnoCopy = errno;
        throw TSSLException("SSL_new: " + openSSLErrorText(errnoCopy));
    }
    return ssl;
}

bool SSLContext::setAdvertisedNextProtocols(const std::vector<std::string>& protocols)
{
    return setAdvertisedNextProtocolGroups({ NextProtocolsItem { 1, protocols } });
}

bool SSLContext::advertisesNextProtocolGroups(const std::vector<NextProtocolsItem>& items) const
{
    double total = 0;
    size_t groups = 0;
    for (const auto& item : items) {
        if (item.protocols.empty())
            continue;
        total += item.weight;
        ++groups;
    }
    if (total == 0 || groups != advertisedNextProtocols_.size())
        return false;
    size_t index = 0;
    for (const auto& item : items) {
        if (item.protocols.empty())
            continue;
        const AdvertisedNextProtocolsItem& have = advertisedNextProtocols_[index++];
        if (have.probability != static_cast<double>(item.weight) / total)
            return false;
        const unsigned char* cursor = have.protocols;
        const unsigned char* end = have.protocols + have.length;
        for (const auto& protocol : item.protocols) {
            if (static_cast<size_t>(end - cursor) < protocol.size() + 1 || *cursor != protocol.size()
                || memcmp(cursor + 1, protocol.data(), protocol.size()) != 0)
                return false;
            cursor += protocol.size() + 1;
        }
        if (cursor != end)
            return false;
    }
    return true;
}

bool SSLContext::setAdvertisedNextProtocolGroups(const std::vector<NextProtocolsItem>& items)
{
    // The same groups again (a factory sets them before every request): the
    // wire form and the callbacks in place stay.
    if (advertisesNextProtocolGroups(items))
        return true;
    clearNextProtocols();
    if (items.empty())
        return false;

    double total = 0;
    for (const auto& item : items) {
        if (item.protocols.empty())
            continue;
        size_t length = 0;
        for (const auto& protocol : item.protocols) {
            if (protocol.size() >= 256) {
                clearNextProtocols();
                return false;
            }
            length += protocol.size() + 1;
        }
        auto* buffer = new (std::nothrow) unsigned char[length];
        if (!buffer) {
            clearNextProtocols();
            throw TSSLException("alloc failure");
        }
        unsigned char* cursor = buffer;
        for (const auto& protocol : item.protocols) {
            *cursor++ = static_cast<unsigned char>(protocol.size());
            memcpy(cursor, protocol.data(), protocol.size());
            cursor += protocol.size();
        }
        advertisedNextProtocols_.push_back({ buffer, static_cast<unsigned>(length), static_cast<double>(item.weight) });
        total += item.weight;
    }
    if (total == 0) {
        clearNextProtocols();
        return false;
    }
    for (auto& item : advertisedNextProtocols_)
        item.probability /= total;

    SSL_CTX_set_next_protos_advertised_cb(ctx_, advertisedNextProtocolCallback, this);
    SSL_CTX_set_next_proto_select_cb(ctx_, selectNextProcolCallback, this);
    return true;
}

void SSLContext::clearNextProtocols()
{
    for (auto& item : advertisedNextProtocols_)
        delete[] item.protocols;
    advertisedNextProtocols_.clear();
    SSL_CTX_set_next_protos_advertised_cb(ctx_, nullptr, nullptr);
    SSL_CTX_set_next_proto_select_cb(ctx_, nullptr, nullptr);
}

size_t SSLContext::pickAdvertisedGroup(unsigned char randomByte) const
{
    double r = randomByte / 255.0;
    double sum = 0;
    for (size_t i = 0; i < advertisedNextProtocols_.size(); ++i) {
        sum += advertisedNextProtocols_[i].probability;
        // A group of weight 0 is never offered, not even for a byte of 0.
        if (sum >= r && advertisedNextProtocols_[i].probability > 0)
            return i;
    }
    // Rounding can leave the sum just below 1: the last group that has weight.
    for (size_t i = advertisedNextProtocols_.size(); i > 0; --i) {
        if (advertisedNextProtocols_[i - 1].probability > 0)
            return i - 1;
    }
    return 0;
}

int SSLContext::advertisedNextProtocolCallback(SSL* ssl, const unsigned char** out, unsigned* outlen, void* data)
{
    auto* context = static_cast<SSLContext*>(data);
    if (!context || context->advertisedNextProtocols_.empty()) {
        *out = nullptr;
        *outlen = 0;
        return SSL_TLSEXT_ERR_OK;
    }
    const auto& groups = context->advertisedNextProtocols_;
    if (groups.size() == 1) {
        *out = groups[0].protocols;
        *outlen = groups[0].length;
        return SSL_TLSEXT_ERR_OK;
    }
    // Several groups: pick one per connection and keep it for this handshake.
    auto chosen = reinterpret_cast<uintptr_t>(SSL_get_ex_data(ssl, nextProtocolsExDataIndex));
    size_t index;
    if (chosen != 0) {
        index = chosen - 1;
    } else {
        unsigned char randomByte = 0;
        RAND_bytes(&randomByte, 1);
        index = context->pickAdvertisedGroup(randomByte);
        SSL_set_ex_data(ssl, nextProtocolsExDataIndex, reinterpret_cast<void*>(static_cast<uintptr_t>(index + 1)));
    }
    *out = groups[index].protocols;
    *outlen = groups[index].length;
    return SSL_TLSEXT_ERR_OK;
}

int SSLContext::selectNextProcolCallback(SSL*, unsigned char** out, unsigned char* outlen,
    const unsigned char* server, unsigned serverLength, void* data)
{
    auto* context = static_cast<SSLContext*>(data);
    const auto& groups = context->advertisedNextProtocols_;
    if (groups.size() >= 2) {
        VLOG(3) << "SSLContext::selectNextProcolCallback() client should be deterministic in selecting protocols.";
    }
    static const unsigned char kEmpty[1] = { 0 };
    const unsigned char* client = kEmpty;
    unsigned clientLength = 0;
    if (!groups.empty()) {
        client = groups[0].protocols;
        clientLength = groups[0].length;
    }
    int result = SSL_select_next_proto(out, outlen, server, serverLength, client, clientLength);
    if (result != OPENSSL_NPN_NEGOTIATED)
        VLOG(3) << "SSLContext::selectNextProcolCallback() unable to pick a next protocol.";
    return SSL_TLSEXT_ERR_OK;
}

std::string SSLContext::openSSLErrorText(int errnoCopy)
{
    std::string text;
    text.reserve(512);
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        if (!text.empty())
            text += "; ";
        const char* reason = ERR_reason_error_string(code);
        if (reason) {
            text += reason;
        } else {
            char buffer[255];
            snprintf(buffer, sizeof(buffer), "SSL error # %lu", code);
            text += buffer;
        }
    }
    if (text.empty() && errnoCopy != 0)
        text = errnoText(errnoCopy);
    if (text.empty())
        text = "error code: " + std::to_string(errnoCopy);
    return text;
}

bool SSLContext::verifyPeerCertificateChain(X509_STORE_CTX* storeContext, const std::string& hostName)
{
    // Without a name to match, any certificate of the trust store would do:
    // refuse rather than accept a certificate for another host.
    if (!storeContext || hostName.empty())
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(storeContext);
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(hostName.c_str());
    int set;
    if (ip) {
        set = X509_VERIFY_PARAM_set1_ip(param, ASN1_STRING_get0_data(ip), ASN1_STRING_length(ip));
        ASN1_OCTET_STRING_free(ip);
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        set = X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), hostName.size());
    }
    if (set != 1)
        return false;
    ERR_clear_error();
    return X509_verify_cert(storeContext) == 1;
}

} // namespace transport
} // namespace apache::thrift
