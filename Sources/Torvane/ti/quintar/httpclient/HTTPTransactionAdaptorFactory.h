// HTTPTransactionAdaptorFactory.h: the last factory of a chain, which makes
// transaction adaptors and owns what they share.
#pragma once

#include "ti/quintar/httpclient/RequestHandler.h"

#include <ti/quintar/lib/transport/TAsyncSSLSocketTransportFactory.h>
#include <ti/quintar/lib/utils/Time.h>

#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <memory>

namespace mossbank {
class EventBase;
}

namespace apache::thrift::async {
class TAsyncSocketFactory;
class TAsyncSSLSocketFactory;
}

namespace apache::thrift::transport {
class SSLContext;
}

namespace halvora::quintar {
class TAsyncSocketTransportFactory;
}

namespace halvora::quintar::httpclient {

class HTTPSessionPool;

/// Makes HTTPTransactionAdaptor objects with the event base, clock,
/// transaction timeout set, transport factories and TLS callbacks it holds.
/// Must outlive every adaptor it made. Used on the event base's thread only.
class HTTPTransactionAdaptorFactory : public RequestHandlerFactory {
public:
    /// `evb` must not be null.
    explicit HTTPTransactionAdaptorFactory(mossbank::EventBase* evb);
    ~HTTPTransactionAdaptorFactory() override;
    HTTPTransactionAdaptorFactory(const HTTPTransactionAdaptorFactory&) = delete;
    HTTPTransactionAdaptorFactory& operator=(const HTTPTransactionAdaptorFactory&) = delete;

    /// A new adaptor reporting to `downstream`; both transport factories
    /// must be set.
    RequestHandler* newHandler(ResponseHandler* downstream) override;

    /// Not owned. Also becomes the plain factory under the TLS one.
    void setTransportFactory(AsyncTransportFactory* atf);
    /// Not owned. Gets the current plain factory as its underlying one.
    void setSecureTransportFactory(TAsyncSSLSocketTransportFactory* atf);
    /// Not owned; adaptors made afterwards forward their TLS callbacks to it.
    void setSSLTransportCallbacks(TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* callbacks)
    {
        sslTransportCallbacks_ = callbacks;
    }

    mossbank::EventBase* eventBase() const { return evb_; }
    AsyncTransportFactory* transportFactory() const { return transportFactory_; }
    TAsyncSSLSocketTransportFactory* secureTransportFactory() const { return secureTransportFactory_; }
    TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslTransportCallbacks() const
    {
        return sslTransportCallbacks_;
    }

protected:
    TimeUtil timeUtil_;
    mossbank::EventBase* evb_;
    apache::thrift::async::TAsyncTimeoutSet::UniquePtr transactionTimeouts_;
    AsyncTransportFactory* transportFactory_ { nullptr };
    TAsyncSSLSocketTransportFactory* secureTransportFactory_ { nullptr };
    std::unique_ptr<HTTPSessionPool> sessionPool_;
    TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslTransportCallbacks_ { nullptr };
};

/// Makes its own collaborators on first use: socket and transport factories
/// for plain and TLS connections, a TLS context (TLS 1.0 and later) that
/// advertises "spdy/3.1", "spdy/3", "spdy/2" and "http/1.1", and, when the
/// client installed none, TLS callbacks that accept a server only when its
/// chain verifies against the context's trust store and names the host.
/// Clients override `initDefaults` (calling the base first) to adjust them.
class DefaultsHTTPTransactionAdaptorFactory : public HTTPTransactionAdaptorFactory {
public:
    DefaultsHTTPTransactionAdaptorFactory(mossbank::EventBase* evb, bool verifyCertificate);
    ~DefaultsHTTPTransactionAdaptorFactory() override;

    RequestHandler* newHandler(ResponseHandler* downstream) override;

    /// Runs before every new adaptor: makes what is missing, never replaces
    /// what a client installed, and sets the advertised protocols again.
    virtual void initDefaults();

    const std::shared_ptr<apache::thrift::transport::SSLContext>& sslContext() const { return sslContext_; }

protected:
    /// The default TLS callbacks: verify the chain and the host name.
    class CertificateChainVerifier : public TAsyncSSLSocketTransportFactory::SSLTransportCallbacks {
    public:
        bool verifyPeerCertificate(const std::string& host,
            const apache::thrift::transport::TSocketAddress& peerAddress, X509_STORE_CTX* storeContext) override;
        void nextProtocolNegotiated(const std::string& protocol) override { }
    };

    CertificateChainVerifier defaultSSLCallbacks_;
    bool verifyCertificate_;
    std::unique_ptr<TAsyncSocketTransportFactory> ownedTransportFactory_;
    std::unique_ptr<apache::thrift::async::TAsyncSocketFactory> socketFactory_;
    std::unique_ptr<TAsyncSSLSocketTransportFactory> ownedSecureTransportFactory_;
    std::unique_ptr<apache::thrift::async::TAsyncSSLSocketFactory> sslSocketFactory_;
    std::shared_ptr<apache::thrift::transport::SSLContext> sslContext_;
};

} // namespace halvora::quintar::httpclient
