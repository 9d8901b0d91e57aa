// SSLContextTest.cpp
#include "thrift/lib/cpp/transport/SSLContext.h"

#include "Tests/Support/TestCertificateAuthority.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

using apache::thrift::transport::SSLContext;
using apache::thrift::transport::TSSLException;
using apache::thrift::transport::TTransportException;
using torvane_test::TestPki;

namespace {

std::string messageOf(const std::function<void()>& action, int* kind = nullptr)
{
    try {
        action();
    } catch (const TTransportException& ex) {
        if (kind)
            *kind = ex.getType();
        return ex.what();
    }
    return "(no exception)";
}

std::shared_ptr<SSLContext> serverContext()
{
    auto context = std::make_shared<SSLContext>();
    context->loadCertificateChain(TestPki::shared().good().certificatePath.c_str());
    context->loadPrivateKey(TestPki::shared().good().keyPath.c_str());
    return context;
}

// Drives a handshake between two connection objects over an in-memory pair
// of BIOs. Returns true when both sides completed.
bool handshakeInMemory(SSL* client, SSL* server)
{
    BIO* clientBio = nullptr;
    BIO* serverBio = nullptr;
    BIO_new_bio_pair(&clientBio, 0, &serverBio, 0);
    SSL_set_bio(client, clientBio, clientBio);
    SSL_set_bio(server, serverBio, serverBio);
    SSL_set_connect_state(client);
    SSL_set_accept_state(server);
    auto stuck = [](SSL* ssl, int result) {
        int error = SSL_get_error(ssl, result);
        return result != 1 && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    };
    for (int round = 0; round < 50; ++round) {
        int clientResult = SSL_do_handshake(client);
        int serverResult = SSL_do_handshake(server);
        if (clientResult == 1 && serverResult == 1)
            return true;
        if (stuck(server, serverResult)) {
            // Let the client read the server's alert.
            SSL_do_handshake(client);
            return false;
        }
        if (stuck(client, clientResult))
            return false;
    }
    return false;
}

std::string negotiated(SSL* ssl)
{
    const unsigned char* protocol = nullptr;
    unsigned length = 0;
    SSL_get0_next_proto_negotiated(ssl, &protocol, &length);
    return std::string(reinterpret_cast<const char*>(protocol), protocol ? length : 0);
}

} // namespace

TEST(SSLContext, VersionFloorRefusesSsl2AndSsl3)
{
    struct Case {
        SSLContext::SSLVersion version;
        bool setsNoSslv3;
    };
    for (const auto& c : { Case { SSLContext::SSLv2, false }, Case { SSLContext::SSLv3, false },
             Case { SSLContext::TLSv1, true } }) {
        SCOPED_TRACE(c.version);
        SSLContext context(c.version);
        uint64_t options = SSL_CTX_get_options(context.getSSLCtx());
        EXPECT_EQ((options & SSL_OP_NO_SSLv3) != 0, c.setsNoSslv3);
        EXPECT_NE(SSL_CTX_get_mode(context.getSSLCtx()) & SSL_MODE_AUTO_RETRY, 0u);
        // Whatever floor was asked for, nothing below TLS 1.0 is spoken.
        EXPECT_GE(SSL_CTX_get_min_proto_version(context.getSSLCtx()), TLS1_VERSION);
    }
}

TEST(SSLContext, CountsLiveContexts)
{
    uint64_t before = SSLContext::liveContextCount();
    auto first = std::make_unique<SSLContext>();
    auto second = std::make_unique<SSLContext>();
    EXPECT_EQ(SSLContext::liveContextCount(), before + 2);
    first.reset();
    EXPECT_EQ(SSLContext::liveContextCount(), before + 1);
    second.reset();
    EXPECT_EQ(SSLContext::liveContextCount(), before);
    SSLContext third;
    EXPECT_EQ(SSLContext::liveContextCount(), before + 1);
    SSL* ssl = third.createSSL();
    EXPECT_NE(ssl, nullptr);
    SSL_free(ssl);
}

TEST(SSLContext, AdvertisedProtocolsInWireForm)
{
    SSLContext context;
    ASSERT_TRUE(context.setAdvertisedNextProtocols({ "spdy/3.1", "spdy/3", "spdy/2", "http/1.1" }));
    ASSERT_EQ(context.advertisedNextProtocols().size(), 1u);
    const auto& item = context.advertisedNextProtocols()[0];
    ASSERT_EQ(item.length, 32u);
    std::string wire(reinterpret_cast<const char*>(item.protocols), item.length);
    EXPECT_EQ(wire, std::string("\x08spdy/3.1\x06spdy/3\x06spdy/2\x08http/1.1", 32));
    EXPECT_DOUBLE_EQ(item.probability, 1.0);
}

TEST(SSLContext, RejectsUnusableProtocolLists)
{
    SSLContext context;
    EXPECT_TRUE(context.setAdvertisedNextProtocols({ std::string(255, 'a') }));

    using Item = SSLContext::NextProtocolsItem;
    struct Case {
        const char* name;
        std::vector<Item> items;
    };
    const Case cases[] = {
        { "empty list", {} },
        { "name of 256 bytes after a valid group", { Item { 1, { "h2" } }, Item { 1, { std::string(256, 'a') } } } },
        { "zero total weight", { Item { 0, { "h2" } } } },
        { "no group has protocols", { Item { 1, {} } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(context.setAdvertisedNextProtocols({ "http/1.1" }));
        EXPECT_FALSE(context.setAdvertisedNextProtocolGroups(c.items));
        EXPECT_TRUE(context.advertisedNextProtocols().empty()) << "nothing stays advertised";
    }
}

TEST(SSLContext, WeightedGroupsAndTheirChoice)
{
    SSLContext context;
    ASSERT_TRUE(context.setAdvertisedNextProtocolGroups({ { 1, { "spdy/3" } }, { 3, { "http/1.1" } } }));
    const auto& groups = context.advertisedNextProtocols();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_DOUBLE_EQ(groups[0].probability, 0.25);
    EXPECT_DOUBLE_EQ(groups[1].probability, 0.75);
    EXPECT_EQ(context.pickAdvertisedGroup(0), 0u);
    EXPECT_EQ(context.pickAdvertisedGroup(63), 0u);
    EXPECT_EQ(context.pickAdvertisedGroup(64), 1u);
    EXPECT_EQ(context.pickAdvertisedGroup(255), 1u);

    // A group of weight 0 stays listed but is never chosen.
    ASSERT_TRUE(context.setAdvertisedNextProtocolGroups({ { 0, { "spdy/2" } }, { 2, { "http/1.1" } } }));
    EXPECT_EQ(context.advertisedNextProtocols().size(), 2u);
    for (int byte : { 0, 1, 128, 255 })
        EXPECT_EQ(context.pickAdvertisedGroup(static_cast<unsigned char>(byte)), 1u) << byte;
}

// A factory sets its groups before every request: the same groups leave
// the advertised list as it is, any difference replaces it.
TEST(SSLContext, SettingGroupsAgainReplacesOnlyWhatDiffers)
{
    using Item = SSLContext::NextProtocolsItem;
    const std::vector<Item> original { { 1, { "spdy/3", "http/1.1" } }, { 3, { "h2" } } };
    auto wireOf = [](const SSLContext& context) {
        std::vector<std::pair<std::string, double>> groups;
        for (const auto& item : context.advertisedNextProtocols())
            groups.emplace_back(std::string(reinterpret_cast<const char*>(item.protocols), item.length), item.probability);
        return groups;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool sameAsOriginal;
    };
    const Case cases[] = {
        { "the same groups", original, true },
        { "an empty group besides", { { 1, { "spdy/3", "http/1.1" } }, { 5, {} }, { 3, { "h2" } } }, true },
        { "the same shares of another total", { { 2, { "spdy/3", "http/1.1" } }, { 6, { "h2" } } }, true },
        { "another weight", { { 1, { "spdy/3", "http/1.1" } }, { 1, { "h2" } } }, false },
        { "a protocol fewer", { { 1, { "spdy/3" } }, { 3, { "h2" } } }, false },
        { "a protocol more", { { 1, { "spdy/3", "http/1.1", "x" } }, { 3, { "h2" } } }, false },
        { "a longer name", { { 1, { "spdy/3", "http/1.10" } }, { 3, { "h2" } } }, false },
        { "a group fewer", { { 1, { "spdy/3", "http/1.1" } } }, false },
        { "the groups swapped", { { 3, { "h2" } }, { 1, { "spdy/3", "http/1.1" } } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SSLContext context;
        ASSERT_TRUE(context.setAdvertisedNextProtocolGroups(original));
        auto before = wireOf(context);
        EXPECT_EQ(context.advertisesNextProtocolGroups(c.items), c.sameAsOriginal);
        ASSERT_TRUE(context.setAdvertisedNextProtocolGroups(c.items));
        SSLContext fresh;
        ASSERT_TRUE(fresh.setAdvertisedNextProtocolGroups(c.items));
        EXPECT_EQ(wireOf(context), wireOf(fresh)) << "as if set on a new context";
        EXPECT_EQ(wireOf(context) == before, c.sameAsOriginal);
    }
}

TEST(SSLContext, ClientChoosesInTheServersOrder)
{
    struct Case {
        std::vector<std::string> server;
        std::string expected;
    };
    const Case cases[] = {
        { { "http/1.1", "spdy/3" }, "http/1.1" },
        // No overlap: the client's first protocol.
        { { "spdy/2" }, "spdy/3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto server = serverContext();
        ASSERT_TRUE(server->setAdvertisedNextProtocols(c.server));
        SSLContext client;
        ASSERT_TRUE(client.setAdvertisedNextProtocols({ "spdy/3", "http/1.1" }));
        SSL* clientSsl = client.createSSL();
        SSL* serverSsl = server->createSSL();
        // NPN is a TLS 1.2 extension.
        SSL_set_max_proto_version(clientSsl, TLS1_2_VERSION);
        ASSERT_TRUE(handshakeInMemory(clientSsl, serverSsl));
        EXPECT_EQ(negotiated(clientSsl), c.expected);
        EXPECT_EQ(negotiated(serverSsl), c.expected);
        SSL_free(clientSsl);
        SSL_free(serverSsl);
    }
}

TEST(SSLContext, ServerNameHandlerDecidesTheHandshake)
{
    struct Case {
        SSLContext::ServerNameResult result;
        bool succeeds;
    };
    for (const auto& c : { Case { SSLContext::NAME_FOUND, true }, Case { SSLContext::NAME_NOT_FOUND, true },
             Case { SSLContext::NAME_NOT_FOUND_FATAL, false } }) {
        SCOPED_TRACE(c.result);
        auto server = serverContext();
        int helloCount = 0;
        std::string seenName;
        server->addClientHelloHandler([&](SSL*) { ++helloCount; });
        server->setServerNameHandler([&](SSL* ssl) {
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            seenName = name ? name : "";
            return c.result;
        });
        SSLContext client;
        SSL* clientSsl = client.createSSL();
        SSL_set_tlsext_host_name(clientSsl, "example.test");
        SSL* serverSsl = server->createSSL();
        EXPECT_EQ(handshakeInMemory(clientSsl, serverSsl), c.succeeds);
        EXPECT_EQ(helloCount, 1);
        EXPECT_EQ(seenName, "example.test");
        if (!c.succeeds) {
            std::string text = SSLContext::openSSLErrorText(0);
            EXPECT_NE(text.find("unrecognized name"), std::string::npos) << text;
        }
        ERR_clear_error();
        SSL_free(clientSsl);
        SSL_free(serverSsl);
    }
}

TEST(SSLContext, OpenSSLErrorText)
{
    ERR_clear_error();
    EXPECT_EQ(SSLContext::openSSLErrorText(0), "error code: 0");
    EXPECT_EQ(SSLContext::openSSLErrorText(ENOENT), strerror(ENOENT));
    ERR_put_error(ERR_LIB_SSL, 0, SSL_R_NO_CIPHER_MATCH, __FILE__, __LINE__);
    ERR_put_error(ERR_LIB_SSL, 0, SSL_R_UNKNOWN_PROTOCOL, __FILE__, __LINE__);
    EXPECT_EQ(SSLContext::openSSLErrorText(ENOENT), "no cipher match; unknown protocol");
    EXPECT_EQ(ERR_peek_error(), 0u) << "the queue is emptied";
}

TEST(SSLContext, ConfigurationErrors)
{
    SSLContext context;
    struct Case {
        std::function<void()> action;
        int kind;
        std::string prefix;
    };
    const Case cases[] = {
        { [&] { context.loadCertificateChain(nullptr, "PEM"); }, TTransportException::BAD_ARGS,
            "loadCertificateChain: either <path> or <format> is nullptr" },
        { [&] { context.loadCertificateChain("/x", "DER"); }, TTransportException::INTERNAL_ERROR,
            "Unsupported certificate format: DER" },
        { [&] { context.loadCertificateChain("/nonexistent/chain.pem"); }, TTransportException::INTERNAL_ERROR,
            "SSL_CTX_use_certificate_chain_file: /nonexistent/chain.pem: " },
        { [&] { context.loadPrivateKey("/x", nullptr); }, TTransportException::BAD_ARGS,
            "loadPrivateKey: either <path> or <format> is nullptr" },
        { [&] { context.loadPrivateKey("/x", "pem"); }, TTransportException::INTERNAL_ERROR,
            "Unsupported private key format: pem" },
        { [&] { context.loadPrivateKey("/nonexistent/key.pem"); }, TTransportException::INTERNAL_ERROR,
            "SSL_CTX_use_PrivateKey_file: " },
        { [&] { context.loadTrustedCertificates(nullptr); }, TTransportException::BAD_ARGS,
            "loadTrustedCertificates: <path> is nullptr" },
        { [&] { context.loadTrustedCertificates("/nonexistent/ca.pem"); }, TTransportException::INTERNAL_ERROR,
            "SSL_CTX_load_verify_locations: " },
        { [&] { context.setCiphers("NO-SUCH-CIPHER"); }, TTransportException::INTERNAL_ERROR,
            "SSL_CTX_set_cipher_list: no cipher match" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        int kind = -1;
        std::string message = messageOf(c.action, &kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
        EXPECT_EQ(ERR_peek_error(), 0u) << "the error queue is left empty";
    }
    // An unreadable client CA file is only logged.
    context.loadClientCAFile("/nonexistent/ca.pem");
    ERR_clear_error();
}

namespace {

class FixedPassword : public apache::thrift::transport::PasswordCollector {
public:
    void getPassword(std::string& password, int) override { password = "secretpassword"; }
};

std::string lastOutput;
void captureOutput(const char* message)
{
    lastOutput = message;
}

} // namespace

TEST(SSLContext, PasswordCollector)
{
    SSLContext context;
    apache::thrift::setGlobalOutput(captureOutput);
    context.passwordCollector(nullptr);
    apache::thrift::setGlobalOutput(nullptr);
    EXPECT_EQ(lastOutput, "passwordCollector: ignore invalid password collector");
    EXPECT_EQ(context.passwordCollector(), nullptr);

    context.passwordCollector(std::make_shared<FixedPassword>());
    pem_password_cb* callback = SSL_CTX_get_default_passwd_cb(context.getSSLCtx());
    void* userData = SSL_CTX_get_default_passwd_cb_userdata(context.getSSLCtx());
    ASSERT_NE(callback, nullptr);
    char buffer[16];
    memset(buffer, 'X', sizeof(buffer));
    // Longer than the room offered: cut, and no terminator written.
    EXPECT_EQ(callback(buffer, 6, 0, userData), 6);
    EXPECT_EQ(std::string(buffer, 7), "secretX");
}
