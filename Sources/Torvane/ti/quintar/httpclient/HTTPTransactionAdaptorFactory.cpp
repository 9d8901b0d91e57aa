// HTTPTransactionAdaptorFactory.cpp: adaptor factories and their defaults.
#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptor.h"

#include <ti/quintar/lib/transport/TAsyncSocketFactory.h>
#include <ti/quintar/lib/transport/TAsyncSocketTransportFactory.h>

#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <glog/logging.h>

namespace halvora::quintar::httpclient {

using apache::thrift::async::TAsyncSocketFactory;
using apache::thrift::async::TAsyncSSLSocketFactory;
using apache::thrift::async::TAsyncTimeoutSet;
using apache::thrift::transport::SSLContext;

namespace {

mossbank::EventBase* checkedEventBase(mossbank::EventBase* evb)
{
    CHECK(evb) << "'evb' Must be non NULL";
    return evb;
}

} // namespace

HTTPTransactionAdaptorFactory::HTTPTransactionAdaptorFactory(mossbank::EventBase* evb)
    : evb_(checkedEventBase(evb))
    , transactionTimeouts_(
          new TAsyncTimeoutSet(evb_, std::chrono::milliseconds(60000), std::chrono::milliseconds(0)))
{
}

// Members go in reverse order: the session pool, then the timeout set
// through its delayed-destruction deleter.
HTTPTransactionAdaptorFactory::~HTTPTransactionAdaptorFactory() = default;

RequestHandler* HTTPTransactionAdaptorFactory::newHandler(ResponseHandler* downstream)
{
    CHECK(transportFactory_) << "'transportFactory_' Must be non NULL";
    CHECK(secureTransportFactory_) << "'secureTransportFactory_' Must be non NULL";
    return new HTTPTransactionAdaptor(downstream, transportFactory_, secureTransportFactory_, sessionPool_.get(),
        sslTransportCallbacks_, transactionTimeouts_.get(), &timeUtil_);
}

void HTTPTransactionAdaptorFactory::setTransportFactory(AsyncTransportFactory* atf)
{
    CHECK(atf) << "'atf' Must be non NULL";
    transportFactory_ = atf;
    if (secureTransportFactory_)
        secureTransportFactory_->setTransportFactory(atf);
}

void HTTPTransactionAdaptorFactory::setSecureTransportFactory(TAsyncSSLSocketTransportFactory* atf)
{
    CHECK(atf) << "'atf' Must be non NULL";
    secureTransportFactory_ = atf;
    atf->setTransportFactory(transportFactory_);
}

DefaultsHTTPTransactionAdaptorFactory::DefaultsHTTPTransactionAdaptorFactory(mossbank::EventBase* evb,
    bool verifyCertificate)
    : HTTPTransactionAdaptorFactory(evb)
    , verifyCertificate_(verifyCertificate)
{
}

// Members go in reverse order: TLS context, TLS socket factory, TLS
// transport factory, socket factory, plain transport factory.
DefaultsHTTPTransactionAdaptorFactory::~DefaultsHTTPTransactionAdaptorFactory() = default;

RequestHandler* DefaultsHTTPTransactionAdaptorFactory::newHandler(ResponseHandler* downstream)
{
    initDefaults();
    return HTTPTransactionAdaptorFactory::newHandler(downstream);
}

void DefaultsHTTPTransactionAdaptorFactory::initDefaults()
{
    if (!socketFactory_) {
        CHECK(evb_) << "'evb_' Must be non NULL";
        socketFactory_ = std::make_unique<TAsyncSocketFactory>(evb_);
    }
    if (!transportFactory_) {
        ownedTransportFactory_ = std::make_unique<TAsyncSocketTransportFactory>();
        ownedTransportFactory_->setSocketFactory(socketFactory_.get());
        setTransportFactory(ownedTransportFactory_.get());
    }
    if (!sslContext_) {
        // The default certificate check verifies against this store: start
        // from the system's authorities, not an empty store.
        sslContext_ = std::make_shared<SSLContext>(SSLContext::TLSv1);
        sslContext_->loadSystemTrustedCertificates();
    }
    if (!sslSocketFactory_) {
        sslSocketFactory_ = std::make_unique<TAsyncSSLSocketFactory>(evb_);
        sslSocketFactory_->setSSLContext(sslContext_);
    }
    if (!secureTransportFactory_) {
        ownedSecureTransportFactory_ = std::make_unique<TAsyncSSLSocketTransportFactory>();
        ownedSecureTransportFactory_->setTransportFactory(transportFactory_);
        ownedSecureTransportFactory_->setSocketFactory(sslSocketFactory_.get());
        ownedSecureTransportFactory_->setTimeoutManager(evb_);
        ownedSecureTransportFactory_->setTimeUtil(&timeUtil_);
        ownedSecureTransportFactory_->setVerifyCertificate(verifyCertificate_);
        setSecureTransportFactory(ownedSecureTransportFactory_.get());
    }
    // Without a delegate an adaptor refuses every certificate; the default
    // one checks the chain against the trust store and the host name.
    if (!sslTransportCallbacks_)
        setSSLTransportCallbacks(&defaultSSLCallbacks_);
    static const auto* protocols = new std::vector<SSLContext::NextProtocolsItem> {
        { 1, { "spdy/3.1", "spdy/3", "spdy/2", "http/1.1" } }
    };
    sslContext_->setAdvertisedNextProtocolGroups(*protocols);
}

bool DefaultsHTTPTransactionAdaptorFactory::CertificateChainVerifier::verifyPeerCertificate(const std::string& host,
    const apache::thrift::transport::TSocketAddress&, X509_STORE_CTX* storeContext)
{
    return SSLContext::verifyPeerCertificateChain(storeContext, host);
}

} // namespace halvora::quintar::httpclient
