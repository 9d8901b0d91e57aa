// HVExceptionUploaderTests.cpp: the upload request, the shared in-flight
// bookkeeping behind the uploading default, and the start-up upload of the
// reports against a real HTTP server on loopback.
#include "HVExceptionHandlerTestSupport.h"
#include "URLTestServer.h"

#include <HVBase/HVExceptionUploader.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/RunLoopPump.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace CrashTesting;

namespace {

bool isUploadingDefault()
{
    return NSUserDefaults::standardUserDefaults()->boolForKey(kHVExceptionIsUploadingKey);
}

Ref<NSURL> url(const std::string& text)
{
    return NSURL::URLWithString(string(text));
}

class HVExceptionUploaderTest : public ExceptionDirectoryTest {
protected:
    void SetUp() override
    {
        ExceptionDirectoryTest::SetUp();
        m_handler = makeHandler();
        m_server = std::make_unique<URLTests::TestHTTPServer>([](const URLTests::ReceivedRequest&, URLTests::Exchange& exchange) {
            exchange.respond(200, {}, "");
        });
    }
    void TearDown() override
    {
        ASSERT_EQ(HVExceptionUploader::uploadsInFlight(), 0);
        m_server = nullptr;
        UIApplication::sharedApplication()->resetForTesting();
        ExceptionDirectoryTest::TearDown();
    }

    // Starts the connection and remembers the request.
    HVExceptionConnectionFactory recordingFactory(bool shouldStart = true)
    {
        return [this, shouldStart](NSURLRequest* request, NSObject* delegate) {
            m_requests.push_back(request);
            return make<NSURLConnection>(request, delegate, shouldStart);
        };
    }

    std::unique_ptr<URLTests::TestHTTPServer> m_server;
    std::vector<Ref<NSURLRequest>> m_requests;
};

TEST_F(HVExceptionUploaderTest, PostsTheFormWithItsHeaders)
{
    std::string body(1234, 'a');
    bool didSucceed = false;
    auto uploader = make<HVExceptionUploader>(m_handler.get(), [&] { didSucceed = true; }, url(m_server->url("/a/solvary_exception_log.php")));
    uploader->sendPOSTRequest(NSData::dataWithBytes(body.data(), 1234), NSSTR("Trellion/4521"), recordingFactory());
    uploader = nullptr;
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return didSucceed; }));

    ASSERT_EQ(m_server->requests().size(), 1u);
    const URLTests::ReceivedRequest received = m_server->requests()[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, body);
    std::pair<const char*, std::string> fields[] = {
        { "Host", "127.0.0.1" },
        { "Accept", "*/*" },
        { "Cache-Control", "no-cache" },
        { "Content-Type", "application/x-www-form-urlencoded" },
        { "Content-Length", "1234" },
        { "User-Agent", "Trellion/4521" },
    };
    for (const auto& [name, value] : fields) {
        SCOPED_TRACE(name);
        EXPECT_EQ(received.field(name), value);
    }
    EXPECT_FALSE(received.hasField("X-HV-Background-State"));
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0]->timeoutInterval(), 60);
    auto* source = dyn_cast<NSString>(NSURLProtocol::propertyForKey(NSSTR("kHVHSTSProtocolSource"), m_requests[0]).get());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->utf8(), "hv_exception_handler");

    // In the background the request says so.
    UIApplication::sharedApplication()->simulateEnterBackground();
    didSucceed = false;
    make<HVExceptionUploader>(m_handler.get(), [&] { didSucceed = true; }, url(m_server->url("/")))
        ->sendPOSTRequest(NSData::data(), NSSTR("Trellion/4521"), recordingFactory());
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return didSucceed; }));
    EXPECT_EQ(m_server->requests().back().field("X-HV-Background-State"), "1");
}

TEST_F(HVExceptionUploaderTest, UploadingDefaultOutlivesOnlyUnexpectedFailures)
{
    struct Case {
        NSInteger code;
        bool staysUploading;
    } cases[] = {
        { NSURLErrorNotConnectedToInternet, false },
        { NSURLErrorCannotConnectToHost, false },
        { NSURLErrorDataNotAllowed, false },
        { -1200, false },
        { -1206, false },
        { NSURLErrorTimedOut, true },
        { NSURLErrorNetworkConnectionLost, true },
        { NSURLErrorBadServerResponse, true },
        { -1207, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        m_handler->setIsUploading(false);
        bool didSucceed = false;
        // The first fails (as told here), the second completes on loopback.
        auto failing = make<HVExceptionUploader>(m_handler.get(), [] { ADD_FAILURE() << "a failed upload succeeded"; }, url(m_server->url("/")));
        failing->sendPOSTRequest(NSData::data(), NSSTR("ua"), recordingFactory(false));
        EXPECT_TRUE(isUploadingDefault());
        make<HVExceptionUploader>(m_handler.get(), [&] { didSucceed = true; }, url(m_server->url("/")))
            ->sendPOSTRequest(NSData::data(), NSSTR("ua"), recordingFactory());
        EXPECT_EQ(HVExceptionUploader::uploadsInFlight(), 2);

        failing->connectionDidFailWithError(nullptr, NSError::errorWithDomain(NSURLErrorDomain, test.code, nullptr));
        EXPECT_TRUE(isUploadingDefault());
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return didSucceed; }));
        EXPECT_EQ(isUploadingDefault(), test.staysUploading);
    }

    // A factory that makes no connection counts nothing.
    m_handler->setIsUploading(false);
    make<HVExceptionUploader>(m_handler.get(), [] { }, url(m_server->url("/")))
        ->sendPOSTRequest(NSData::data(), NSSTR("ua"), [](NSURLRequest*, NSObject*) { return Ref<NSURLConnection>(); });
    EXPECT_EQ(HVExceptionUploader::uploadsInFlight(), 0);
    EXPECT_FALSE(isUploadingDefault());
}

TEST_F(HVExceptionUploaderTest, RealConnectionFailureKeepsTheReport)
{
    m_handler->setExceptionURL(url("http://127.0.0.1:" + std::to_string(URLTests::unusedLoopbackPort()) + "/a/solvary_exception_log.php"));
    writeFile("error_params.2", "{\"user\":\"7\"}");
    writeFile("error.2", "report two");
    EXPECT_EQ(m_handler->sendExceptionToServer(), 1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return HVExceptionUploader::uploadsInFlight() == 0; }, 10));
    // Cannot connect is an expected failure: the files wait for the next
    // start and the default is clear.
    EXPECT_TRUE(exists("error_params.2"));
    EXPECT_TRUE(exists("error.2"));
    EXPECT_FALSE(isUploadingDefault());
}

class HVExceptionStartUploadTest : public HVExceptionUploaderTest {
protected:
    // The handler of this start, pointed at the server.
    HVExceptionHandler& start(bool isProductionBuild)
    {
        m_handler = makeHandler(isProductionBuild);
        m_handler->setExceptionURL(url(m_server->url("/a/solvary_exception_log.php")));
        m_handler->setUserAgent(NSSTR("Trellion/4521 (stored)"));
        return *m_handler;
    }
};

TEST_F(HVExceptionStartUploadTest, UnsampledCrashesAreKeptOnlyAsTheLastException)
{
    writeFile("error_params.0", "{\"user\":\"1\"}");
    writeFile("error.0", "crash zero");
    std::filesystem::create_symlink(pathOf("error.0"), pathOf("error"));
    std::string assertName = "A?B.m.246.812";
    writeFile("soft_assert_params" + assertName, "{\"user\":\"2\"}");
    writeFile("soft_assert_error" + assertName, "assert report");
    writeFile("soft_assert_agent" + assertName, "Trellion/4521 (assert)");

    HVExceptionHandler& handler = start(true);
    handler.setReportPercentage(0);
    EXPECT_EQ(handler.sendExceptionToServerImpl(recordingFactory()), 1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("soft_assert_paramsA?B.m.246.812"); }));

    ASSERT_EQ(m_server->requests().size(), 1u);
    std::map<std::string, std::string> fields = formFields(m_server->requests()[0].body);
    EXPECT_EQ(fields["user"], "2");
    EXPECT_EQ(fields["data"], "assert report");
    EXPECT_EQ(m_server->requests()[0].field("User-Agent"), "Trellion/4521 (assert)");
    EXPECT_FALSE(exists("soft_assert_error" + assertName));
    EXPECT_FALSE(exists("soft_assert_agent" + assertName));

    EXPECT_FALSE(exists("error.0"));
    EXPECT_FALSE(exists("error_params.0"));
    EXPECT_EQ(contentsOf("last_exception.0"), "crash zero");
    EXPECT_EQ(std::filesystem::read_symlink(pathOf("last_exception")), pathOf("last_exception.0"));
    EXPECT_FALSE(isUploadingDefault());
}

TEST_F(HVExceptionStartUploadTest, BodyCarriesTheWatchdogStall)
{
    writeFile("error_params.1", "{\"user\":\"5\",\"build\":\"4521\"}");
    writeFile("error.1", "crash one");
    writeFile("watchdog_stall", "Stall Detected; Threshold: 2.00\n");
    // A report without its params file is not processed.
    writeFile("error.3", "orphan");

    HVExceptionHandler& handler = start(false);
    EXPECT_EQ(handler.sendExceptionToServerImpl(recordingFactory()), 1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("error.1"); }));

    ASSERT_EQ(m_server->requests().size(), 1u);
    std::map<std::string, std::string> fields = formFields(m_server->requests()[0].body);
    EXPECT_EQ(fields["user"], "5");
    EXPECT_EQ(fields["data"], "crash one");
    EXPECT_EQ(fields["debugLogs"], "{\"last_exception_watchdog_stall.txt\":\"Stall Detected; Threshold: 2.00\\n\"}");
    EXPECT_EQ(contentsOf("last_exception_watchdog_stall.txt"), "Stall Detected; Threshold: 2.00\n");
    // The stored user agent stands in for a missing agent file.
    EXPECT_EQ(m_server->requests()[0].field("User-Agent"), "Trellion/4521 (stored)");
    EXPECT_EQ(contentsOf("error.3"), "orphan");
    EXPECT_EQ(contentsOf("last_exception.1"), "crash one");
    EXPECT_FALSE(exists("last_exception"));
}

TEST_F(HVExceptionStartUploadTest, ResultTellsWhetherThePreviousRunWasStillUploading)
{
    HVExceptionHandler& handler = start(false);
    EXPECT_EQ(handler.sendExceptionToServerImpl(recordingFactory()), 0);

    handler.setIsUploading(true);
    writeFile("error_params.0", "{\"user\":\"1\"}");
    writeFile("error.0", "crash");
    EXPECT_EQ(handler.sendExceptionToServerImpl(recordingFactory()), 2);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return !exists("error.0"); }));
    EXPECT_FALSE(isUploadingDefault());
}

}
