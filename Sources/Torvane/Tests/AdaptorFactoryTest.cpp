// AdaptorFactoryTest.cpp: the adaptor factories and their defaults.
#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"

#include "Tests/Support/NginxTestClient.h"

#include "ti/quintar/lib/transport/TAsyncSSLSocketTransportFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketTransportFactory.h"

#include <gtest/gtest.h>

using apache::thrift::transport::SSLContext;
using halvora::quintar::TAsyncSocketTransportFactory;
using halvora::quintar::httpclient::DefaultsHTTPTransactionAdaptorFactory;
using halvora::quintar::httpclient::HTTPTransactionAdaptorFactory;
using halvora::quintar::httpclient::RequestHandler;
using mossbank::EventBase;
using namespace torvane_test;

namespace {

// The advertised protocols of a context as "name,name,...".
std::string advertisedList(const SSLContext& context)
{
    std::string list;
    for (const auto& item : context.advertisedNextProtocols()) {
        for (unsigned i = 0; i < item.length;) {
            unsigned length = item.protocols[i];
            list += (list.empty() ? "" : ",") + std::string(reinterpret_cast<const char*>(item.protocols + i + 1), length);
            i += length + 1;
        }
    }
    return list;
}

// Keeps only "http/1.1" advertised, set after the defaults on every call.
class HttpOnlyFactory : public DefaultsHTTPTransactionAdaptorFactory {
public:
    using DefaultsHTTPTransactionAdaptorFactory::DefaultsHTTPTransactionAdaptorFactory;
    void initDefaults() override
    {
        DefaultsHTTPTransactionAdaptorFactory::initDefaults();
        sslContext_->setAdvertisedNextProtocols({ "http/1.1" });
        ++calls;
    }
    int calls { 0 };
};

// Makes an adaptor and cancels it again.
void makeAndCancel(halvora::quintar::httpclient::RequestHandlerFactory& factory)
{
    ResponseRecorder recorder;
    RequestHandler* handler = factory.newHandler(&recorder);
    ASSERT_EQ(recorder.requestHandler, handler);
    handler->cancel();
}

TEST(AdaptorFactoryTest, DefaultsAreMadeOnceAndShared)
{
    EventBase evb;
    DefaultsHTTPTransactionAdaptorFactory factory(&evb, true);
    EXPECT_EQ(factory.transportFactory(), nullptr);
    EXPECT_EQ(factory.sslContext(), nullptr);

    makeAndCancel(factory);
    auto* plain = factory.transportFactory();
    auto* secure = factory.secureTransportFactory();
    auto context = factory.sslContext();
    auto* callbacks = factory.sslTransportCallbacks();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(secure, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(callbacks, nullptr) << "a certificate-checking delegate is installed";
    EXPECT_EQ(secure->transportFactory(), plain);
    EXPECT_TRUE(secure->verifyCertificate());
    EXPECT_EQ(secure->socketFactory()->sslContext(), context);
    EXPECT_EQ(advertisedList(*context), "spdy/3.1,spdy/3,spdy/2,http/1.1");

    makeAndCancel(factory);
    EXPECT_EQ(factory.transportFactory(), plain);
    EXPECT_EQ(factory.secureTransportFactory(), secure);
    EXPECT_EQ(factory.sslContext(), context);
    EXPECT_EQ(factory.sslTransportCallbacks(), callbacks);

    DefaultsHTTPTransactionAdaptorFactory unverified(&evb, false);
    makeAndCancel(unverified);
    EXPECT_FALSE(unverified.secureTransportFactory()->verifyCertificate());
}

TEST(AdaptorFactoryTest, InstalledCollaboratorsStay)
{
    EventBase evb;
    apache::thrift::async::TAsyncSocketFactory sockets(&evb);
    TAsyncSocketTransportFactory mine;
    mine.setSocketFactory(&sockets);
    struct Delegate : halvora::quintar::TAsyncSSLSocketTransportFactory::SSLTransportCallbacks {
        bool verifyPeerCertificate(const std::string&, const apache::thrift::transport::TSocketAddress&,
            X509_STORE_CTX*) override
        {
            return false;
        }
        void nextProtocolNegotiated(const std::string&) override { }
    } delegate;

    DefaultsHTTPTransactionAdaptorFactory factory(&evb, true);
    factory.setTransportFactory(&mine);
    factory.setSSLTransportCallbacks(&delegate);
    makeAndCancel(factory);
    EXPECT_EQ(factory.transportFactory(), &mine);
    EXPECT_EQ(factory.secureTransportFactory()->transportFactory(), &mine);
    EXPECT_EQ(factory.sslTransportCallbacks(), &delegate);

    // A plain factory installed later also goes under the TLS factory.
    TAsyncSocketTransportFactory later;
    later.setSocketFactory(&sockets);
    factory.setTransportFactory(&later);
    EXPECT_EQ(factory.secureTransportFactory()->transportFactory(), &later);
}

TEST(AdaptorFactoryTest, DerivedFactoryAdvertisesItsOwnListOnEveryRequest)
{
    EventBase evb;
    HttpOnlyFactory factory(&evb, true);
    for (int i = 0; i < 2; ++i) {
        makeAndCancel(factory);
        EXPECT_EQ(advertisedList(*factory.sslContext()), "http/1.1");
    }
    EXPECT_EQ(factory.calls, 2);
}

TEST(AdaptorFactoryDeathTest, PreconditionsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(HTTPTransactionAdaptorFactory(nullptr), "'evb' Must be non NULL");
    EventBase evb;
    HTTPTransactionAdaptorFactory factory(&evb);
    ResponseRecorder recorder;
    EXPECT_DEATH(factory.newHandler(&recorder), "'transportFactory_' Must be non NULL");
    EXPECT_DEATH(factory.setTransportFactory(nullptr), "'atf' Must be non NULL");
    TAsyncSocketTransportFactory plain;
    factory.setTransportFactory(&plain);
    EXPECT_DEATH(factory.newHandler(&recorder), "'secureTransportFactory_' Must be non NULL");
    EXPECT_DEATH(factory.setSecureTransportFactory(nullptr), "'atf' Must be non NULL");
}

} // namespace
