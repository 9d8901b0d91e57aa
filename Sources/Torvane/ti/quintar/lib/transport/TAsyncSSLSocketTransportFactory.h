// TAsyncSSLSocketTransportFactory.h: connectors for TLS connections.
#pragma once

#include "ti/quintar/lib/transport/AsyncTransportFactory.h"

#include <string>

typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace mossbank {
class TimeoutManager;
}

namespace apache::thrift::async {
class TAsyncSSLSocketFactory;
}

namespace halvora::quintar {

class TimeUtil;

/// Connects TLS transports: a plain transport factory makes the TCP
/// connection, whose descriptor then moves into a TLS socket for the client
/// handshake. TCP connect and handshake share one timeout. All collaborators
/// are set before the first connector and outlive it; used on the event
/// base's thread only.
class TAsyncSSLSocketTransportFactory : public AsyncTransportFactory {
public:
    /// The TLS side of a connection attempt.
    class SSLTransportCallbacks {
    public:
        virtual ~SSLTransportCallbacks() = default;
        /// Decides, during the handshake, whether the server's certificate
        /// chain is accepted for `host`. The answer replaces OpenSSL's own
        /// verification; a callback that accepts should verify the chain and
        /// the name (see SSLContext::verifyPeerCertificateChain).
        virtual bool verifyPeerCertificate(const std::string& host,
            const apache::thrift::transport::TSocketAddress& peerAddress, X509_STORE_CTX* storeContext)
            = 0;
        /// The protocol chosen by next-protocol negotiation, empty when none
        /// was; always before the connector reports success. Must not cancel
        /// the connector.
        virtual void nextProtocolNegotiated(const std::string& protocol) = 0;
    };

    /// All collaborators unset; certificates are verified.
    TAsyncSSLSocketTransportFactory() = default;

    void setTransportFactory(AsyncTransportFactory* factory) { transportFactory_ = factory; }
    void setSocketFactory(apache::thrift::async::TAsyncSSLSocketFactory* factory) { socketFactory_ = factory; }
    void setTimeoutManager(mossbank::TimeoutManager* manager) { timeoutManager_ = manager; }
    void setTimeUtil(TimeUtil* timeUtil) { timeUtil_ = timeUtil; }
    /// With verification on, every connector needs SSLTransportCallbacks.
    void setVerifyCertificate(bool verify) { verifyCertificate_ = verify; }

    AsyncTransportFactory* transportFactory() const { return transportFactory_; }
    apache::thrift::async::TAsyncSSLSocketFactory* socketFactory() const { return socketFactory_; }
    bool verifyCertificate() const { return verifyCertificate_; }

    /// A connector without TLS callbacks: only valid with verification off.
    Connector* newConnector(Callback* callback, const std::string& host,
        const std::vector<apache::thrift::transport::TSocketAddress>& addresses) override;
    /// `sslCallbacks` (not owned) hears the certificate check and the
    /// negotiated protocol, both before `callback` hears success.
    virtual Connector* newConnector(Callback* callback, const std::string& host,
        const std::vector<apache::thrift::transport::TSocketAddress>& addresses,
        SSLTransportCallbacks* sslCallbacks);

private:
    AsyncTransportFactory* transportFactory_ { nullptr };
    apache::thrift::async::TAsyncSSLSocketFactory* socketFactory_ { nullptr };
    TimeUtil* timeUtil_ { nullptr };
    mossbank::TimeoutManager* timeoutManager_ { nullptr };
    bool verifyCertificate_ { true };
};

} // namespace halvora::quintar
