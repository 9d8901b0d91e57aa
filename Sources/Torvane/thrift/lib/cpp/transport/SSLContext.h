// SSLContext.h: one OpenSSL context shared by many TLS sockets.
#pragma once

#include "thrift/lib/cpp/transport/TTransportException.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// OpenSSL's own typedefs, repeated so this header stays free of OpenSSL headers.
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct x509_store_st X509_STORE;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace apache::thrift {

/// The process-wide routine that takes the library's diagnostic messages.
/// The default writes "Thrift: <time> <message>" to standard error.
using GlobalOutputFunction = void (*)(const char* message);
void setGlobalOutput(GlobalOutputFunction function);
void globalOutput(const char* message);

namespace transport {

/// A failure of the TLS context: kind INTERNAL_ERROR, no errno.
class TSSLException : public TTransportException {
public:
    explicit TSSLException(const std::string& message)
        : TTransportException(TTransportException::INTERNAL_ERROR, message)
    {
    }
    const char* what() const noexcept override;
};

/// Supplies the password of an encrypted private key.
class PasswordCollector {
public:
    virtual ~PasswordCollector() = default;
    /// Fills `password`; `size` is the room OpenSSL offers.
    virtual void getPassword(std::string& password, int size) = 0;
};

/// Wraps one SSL_CTX. Built on any thread; used by the TLS sockets on their
/// event-loop thread. The first context of the process initialises OpenSSL
/// (under a process-wide lock); the context must outlive every socket that
/// holds it, which they ensure through their shared reference.
class SSLContext {
public:
    enum SSLVersion {
        SSLv2,
        SSLv3,
        TLSv1,
    };

    enum ServerNameResult {
        NAME_FOUND = 0,
        NAME_NOT_FOUND = 1,
        NAME_NOT_FOUND_FATAL = 2,
    };

    using ServerNameCallback = std::function<ServerNameResult(SSL*)>;
    using ClientHelloCallback = std::function<void(SSL*)>;

    /// One advertised group of protocols in NPN wire form.
    struct AdvertisedNextProtocolsItem {
        unsigned char* protocols;
        unsigned length;
        double probability;
    };

    struct NextProtocolsItem {
        int weight;
        std::vector<std::string> protocols;
    };

    /// `version` is the lowest protocol version allowed. SSL 2.0 and 3.0 are
    /// refused whatever it says. Throws TSSLException when OpenSSL fails.
    explicit SSLContext(SSLVersion version = TLSv1);
    SSLContext(const SSLContext&) = delete;
    SSLContext& operator=(const SSLContext&) = delete;
    virtual ~SSLContext();

    virtual void setCiphers(const std::string& ciphers);
    virtual void applyCiphers(const std::string& ciphers);
    /// Verification mode of the context (connections of sockets verify
    /// through their handshake callback instead).
    virtual void setPeerVerification(bool verifyPeer, bool checkPeerName, const std::string& peerName = std::string());
    virtual void loadCertificateChain(const char* path, const char* format = "PEM");
    virtual void loadPrivateKey(const char* path, const char* format = "PEM");
    virtual void loadTrustedCertificates(const char* path);
    /// Trusts the system's certificate authorities (OpenSSL's default
    /// locations, which SSL_CERT_FILE and SSL_CERT_DIR override).
    void loadSystemTrustedCertificates();
    /// The context takes ownership of `store`.
    virtual void setTrustedCertificateStore(X509_STORE* store);
    virtual void loadClientCAFile(const char* path);
    virtual void seedRandom();
    virtual void passwordCollector(std::shared_ptr<PasswordCollector> collector);
    virtual std::shared_ptr<PasswordCollector> passwordCollector() { return collector_; }
    virtual void setServerNameHandler(ServerNameCallback callback);
    virtual void addClientHelloHandler(ClientHelloCallback callback);

    /// A new connection object on this context, owned by the caller.
    SSL* createSSL() const;

    bool setAdvertisedNextProtocols(const std::vector<std::string>& protocols);
    bool setAdvertisedNextProtocolGroups(const std::vector<NextProtocolsItem>& items);
    /// Whether exactly these groups, with these weights, are advertised.
    bool advertisesNextProtocolGroups(const std::vector<NextProtocolsItem>& items) const;
    void clearNextProtocols();
    const std::vector<AdvertisedNextProtocolsItem>& advertisedNextProtocols() const { return advertisedNextProtocols_; }
    /// The advertised group a server connection offers for a random byte.
    size_t pickAdvertisedGroup(unsigned char randomByte) const;

    bool checkPeerName() const { return checkPeerName_; }
    const std::string& peerFixedName() const { return peerFixedName_; }

    SSL_CTX* getSSLCtx() const { return ctx_; }

    /// Describes (and empties) the calling thread's OpenSSL error queue.
    static std::string openSSLErrorText(int errnoCopy);

    /// Runs OpenSSL's chain verification on a handshake's store context
    /// against the context's trust store, with `hostName` (a DNS name or an
    /// IP address) required to match the leaf certificate. The answer that a
    /// certificate-checking handshake callback should give by default.
    static bool verifyPeerCertificateChain(X509_STORE_CTX* storeContext, const std::string& hostName);

    /// Number of contexts alive in the process.
    static uint64_t liveContextCount();

private:
    static int passwordCallback(char* password, int size, int rwflag, void* data);
    static int serverNameCallback(SSL* ssl, int* alert, void* data);
    static int advertisedNextProtocolCallback(SSL* ssl, const unsigned char** out, unsigned* outlen, void* data);
    static int selectNextProcolCallback(SSL* ssl, unsigned char** out, unsigned char* outlen,
        const unsigned char* server, unsigned serverLength, void* data);

    SSL_CTX* ctx_ { nullptr };
    bool checkPeerName_ { false };
    std::string peerFixedName_;
    std::shared_ptr<PasswordCollector> collector_;
    ServerNameCallback serverNameHandler_;
    std::vector<ClientHelloCallback> clientHelloHandlers_;
    std::vector<AdvertisedNextProtocolsItem> advertisedNextProtocols_;
    std::string providedCiphers_;
};

} // namespace transport
} // namespace apache::thrift
