// HVTorvaneErrorsTests.cpp: each row of the failure table, the platform's
// POSIX numbers, and a real failed transfer reaching system code.
#include <HVTorvaneBridge/HVTorvaneErrors.h>

#include <HVTorvaneBridge/HVCompletion.h>
#include <HVTorvaneBridge/HVTorvaneBytes.h>
#include <HVTorvaneBridge/HVTorvaneHandOff.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include "BridgeTestSupport.h"

#include <HVBase/HVQueuePerformer.h>
#include <HVBase/NSError+NetworkOrServerError.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <thrift/lib/cpp/async/TAsyncSSLSocket.h>
#include <thrift/lib/cpp/transport/TTransportException.h>
#include <ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h>
#include <ti/quintar/lib/http/HTTPException.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <future>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using apache::thrift::transport::TTransportException;

namespace {

using HVTorvaneErrorsTest = SoftAssertCapture;

NSError* underlyingError(NSError* error)
{
    return dyn_cast<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
}

TEST_F(HVTorvaneErrorsTest, EachKindOfFailureBecomesATransferErrorByItsRow)
{
    constexpr NSInteger kNoUnderlying = -1;
    halvora::quintar::HTTPException httpException(halvora::quintar::HTTPException::INGRESS, "Invalid HTTP message");
    httpException.setQuintarError(halvora::quintar::QuintarError::ParseHeader);
    struct Case {
        const char* name;
        std::exception_ptr exception;
        std::string description;
        NSInteger underlyingCode;
    };
    const Case cases[] = {
        { "transport failure without errno", std::make_exception_ptr(TTransportException(TTransportException::TIMED_OUT, "connect timed out")),
            "connect timed out", kNoUnderlying },
        { "transport failure with errno", std::make_exception_ptr(TTransportException(TTransportException::NOT_OPEN, "connect failed", ECONNREFUSED)),
            "connect failed: Connection refused", 61 },
        { "TLS failure with errno", std::make_exception_ptr(apache::thrift::async::TSSLException(SSL_ERROR_SYSCALL, ECONNRESET)),
            apache::thrift::async::TSSLException(SSL_ERROR_SYSCALL, ECONNRESET).what(), 54 },
        { "system error with errno", std::make_exception_ptr(std::system_error(ETIMEDOUT, std::generic_category(), "poll")),
            std::system_error(ETIMEDOUT, std::generic_category(), "poll").what(), 60 },
        { "system error of another category", std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)),
            std::future_error(std::future_errc::broken_promise).what(), kNoUnderlying },
        { "HTTP failure", std::make_exception_ptr(httpException), "Invalid HTTP message", kNoUnderlying },
        { "filter failure", std::make_exception_ptr(std::runtime_error("Error while decompressing body")),
            "Error while decompressing body", kNoUnderlying },
        { "message that is not UTF-8", std::make_exception_ptr(std::runtime_error("bad byte \xFF in \"caf\xE9\"")),
            "bad byte \xFF in \"caf\xE9\"", kNoUnderlying },
        { "something not an exception", std::make_exception_ptr(42), "Unknown exception", kNoUnderlying },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Ref<NSError> error = HVErrorFromTorvaneException(testCase.exception);
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), "halvora.torvane");
        EXPECT_EQ(error->code(), 200);
        EXPECT_EQ(HVStdStringFromString(error->localizedDescription()), testCase.description);
        NSError* underlying = underlyingError(error);
        if (testCase.underlyingCode == kNoUnderlying) {
            EXPECT_FALSE(underlying);
            continue;
        }
        ASSERT_TRUE(underlying);
        EXPECT_TRUE(underlying->domain()->isEqualToString(NSPOSIXErrorDomain));
        EXPECT_EQ(underlying->code(), testCase.underlyingCode);
    }
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> {});

    // No exception at all is a programming error.
    Ref<NSError> error = HVErrorFromTorvaneException(nullptr);
    EXPECT_EQ(str(error->localizedDescription()), "Unknown exception");
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "must have an exception to turn into an error" });
}

TEST(HVTorvaneErrors, ErrnoValuesTakeThePlatformsNumbers)
{
    struct Case {
        int errnoValue;
        NSInteger code;
        bool isNetworkError;
    };
    const Case cases[] = {
        { ECONNRESET, 54, true },
        { ETIMEDOUT, 60, true },
        { ECONNREFUSED, 61, true },
        { ENOENT, 2, false },
        { EPIPE, 32, false },
        { EAGAIN, 35, false },
        { EDEADLK, 11, false },
        { EINPROGRESS, 36, false },
        { ENETUNREACH, 51, false },
        { EHOSTUNREACH, 65, false },
        { EADDRINUSE, 48, false },
        { EOPNOTSUPP, 102, false },
        { ECANCELED, 89, false },
        { EXFULL, 5, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.errnoValue);
        Ref<NSError> error = HVPOSIXErrorFromErrno(testCase.errnoValue);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->domain()->isEqualToString(NSPOSIXErrorDomain));
        EXPECT_EQ(error->code(), testCase.code);
        EXPECT_EQ(hv::isNetworkError(error), testCase.isNetworkError);
        // The text is the system's for the errno itself.
        EXPECT_EQ(str(error->localizedDescription()), "The operation couldn’t be completed. " + apache::thrift::errnoText(testCase.errnoValue));
    }
    EXPECT_FALSE(HVPOSIXErrorFromErrno(0));
}

// A response handler at the caller's end of a chain, as a URL protocol
// has: it turns the failure into an error for its completion.
class FailureCollector : public halvora::quintar::httpclient::ResponseHandler {
public:
    explicit FailureCollector(HVCompletion<Ref<NSError>> completion) : m_completion(std::move(completion)) { }
    void setRequestHandler(halvora::quintar::httpclient::RequestHandler* handler) override { requestHandler = handler; }
    void onHeaders(halvora::quintar::httpclient::Response&) override { }
    void onBody(std::unique_ptr<mossbank::IOBuf>) override { }
    void onEOM(const halvora::quintar::httpclient::TransactionInfo&, std::vector<halvora::quintar::TraceEvent>&&) override
    {
        std::move(m_completion)(nullptr);
    }
    void onError(std::exception_ptr error, const halvora::quintar::httpclient::TransactionInfo&, std::vector<halvora::quintar::TraceEvent>&&) override
    {
        requestHandler = nullptr;
        std::move(m_completion)(HVErrorFromTorvaneException(error));
    }

    halvora::quintar::httpclient::RequestHandler* requestHandler { nullptr };

private:
    HVCompletion<Ref<NSError>> m_completion;
};

// A loopback port that refuses connections: bound, never listening, kept
// for the length of the test so that nobody else takes it.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(m_fd); }
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port;
};

TEST(HVTorvaneErrors, ARefusedTransferReachesTheCallersQueueAsANetworkFailure)
{
    RefusingPort port;
    BridgeTest::EventLoopThread loop;
    auto factory = std::make_unique<halvora::quintar::httpclient::DefaultsHTTPTransactionAdaptorFactory>(&loop.base(), false);
    Ref<NSError> received;
    bool receivedOnMain = false;
    HVCompletion<Ref<NSError>> completion(HVQueuePerformer::mainQueuePerformer(), [&](Ref<NSError> error) {
        receivedOnMain = NSThread::isMainThread();
        received = error ? error : NSError::errorWithDomain(NSSTR("unexpected success"), 0, nullptr);
    });
    std::unique_ptr<FailureCollector> collector;
    HVRunInEventBaseThread(loop.base(), [&, completion = std::move(completion)]() mutable {
        collector = std::make_unique<FailureCollector>(std::move(completion));
        factory->newHandler(collector.get());
        halvora::quintar::httpclient::Request request { "GET", "http://127.0.0.1:" + std::to_string(port.port()) + "/", {} };
        collector->requestHandler->sendHeaders(request);
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return received; }, 10));

    EXPECT_TRUE(receivedOnMain);
    EXPECT_EQ(str(received->domain()), "halvora.torvane");
    EXPECT_EQ(received->code(), 200);
    NSError* underlying = underlyingError(received);
    ASSERT_TRUE(underlying) << str(received);
    EXPECT_EQ(underlying->code(), 61);
    EXPECT_TRUE(hv::isNetworkError(hv::hv_rootUnderlyingError(received)));

    HVRunInEventBaseThread(loop.base(), [&] {
        collector.reset();
        factory.reset();
    });
    loop.stop();
}

}
