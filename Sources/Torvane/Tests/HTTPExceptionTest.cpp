// HTTP exceptions: error kind names, the printed form and attachments.
#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/QuintarError.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace halvora::quintar;

namespace {

// Method results as text, so failures print readably.
[[maybe_unused]] std::string nameOf(boost::optional<HTTPMethod> method)
{
    return method ? methodToString(*method) : "none";
}

std::string chainText(const mossbank::IOBuf& buf)
{
    return std::string(reinterpret_cast<const char*>(buf.data()), buf.length());
}

} // namespace

TEST(QuintarError, Names)
{
    const char* expected[] = {"None", "Message", "Connect", "ConnectTimeout", "Read", "Write", "Timeout",
        "Handshake", "NoServer", "MaxRedirects", "ResponseAction", "MaxConnects", "Dropped", "Connection",
        "ConnectionReset", "ParseHeader", "ParseBody", "EOF", "ClientRenegotiation", "Unknown", "BadDecompress",
        "SSL", "StreamAbort", "StreamUnacknowledged", "WriteTimeout", "AddressPrivate",
        "AddressFamilyNotSupported", "DNSNoResults", "MalformedInput", "UnsupportedExpectation",
        "MethodNotSupported", "UnsupportedScheme"};
    static_assert(std::size(expected) == 32);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_STREQ(quintarErrorName(static_cast<QuintarError>(i)), expected[i]) << i;
    for (uint32_t i : {32u, 33u, 1000u, 0xFFFFFFFFu})
        EXPECT_STREQ(quintarErrorName(static_cast<QuintarError>(i)), "Max") << i;
}

TEST(HTTPException, PrintedForm)
{
    HTTPException defaults(HTTPException::INGRESS_AND_EGRESS);

    HTTPException parse(HTTPException::INGRESS, "bad header");
    parse.setQuintarError(QuintarError::ParseHeader);
    parse.setHttpStatusCode(400);
    parse.setCodecStatusCode(ErrorCode::PROTOCOL_ERROR);

    HTTPException egress(HTTPException::EGRESS, "quote \" inside");
    egress.setQuintarError(static_cast<QuintarError>(40));
    egress.setCodecStatusCode(ErrorCode::CANCEL);

    const std::pair<const HTTPException*, const char*> cases[] = {
        {&defaults,
            "what=\"\", direction=2, quintarError=None, codecStatusCode=4294967295, httpStatusCode=0"},
        {&parse,
            "what=\"bad header\", direction=0, quintarError=ParseHeader, codecStatusCode=1, httpStatusCode=400"},
        {&egress,
            "what=\"quote \" inside\", direction=1, quintarError=Max, codecStatusCode=5, httpStatusCode=0"},
    };
    for (const auto& [exception, printed] : cases) {
        EXPECT_EQ(exceptionToString(*exception), printed);
        std::ostringstream out;
        out << *exception;
        EXPECT_EQ(out.str(), printed);
    }
}

TEST(HTTPException, Accessors)
{
    HTTPException error(HTTPException::EGRESS, "message");
    EXPECT_STREQ(error.what(), "message");
    EXPECT_EQ(error.getDirection(), HTTPException::EGRESS);
    EXPECT_EQ(error.getQuintarError(), QuintarError::None);
    EXPECT_FALSE(error.hasHttpStatusCode());
    EXPECT_FALSE(error.hasCodecStatusCode());
    EXPECT_EQ(error.getErrno(), 0u);
    EXPECT_EQ(error.getCurrentIngressBuf(), nullptr);
    EXPECT_EQ(error.getPartialMsg(), nullptr);

    error.setHttpStatusCode(503);
    error.setCodecStatusCode(ErrorCode::NO_ERROR);
    EXPECT_TRUE(error.hasHttpStatusCode());
    EXPECT_EQ(error.getHttpStatusCode(), 503u);
    EXPECT_TRUE(error.hasCodecStatusCode());
    EXPECT_EQ(error.getCodecStatusCode(), ErrorCode::NO_ERROR);

    const std::exception& base = error;
    EXPECT_STREQ(base.what(), "message");
}

TEST(HTTPException, CopiesCarryTheirOwnAttachments)
{
    HTTPException original(HTTPException::INGRESS, "parse error");
    original.setQuintarError(QuintarError::ParseBody);
    auto buf = mossbank::IOBuf::create(16);
    memcpy(buf->writableTail(), "GET / HTTP/1.1\r\n", 16);
    buf->append(16);
    original.setCurrentIngressBuf(std::move(buf));
    auto partial = std::make_unique<HTTPMessage>();
    partial->setMethod("GET");
    partial->getHeaders().add("X-Seen", "1");
    original.setPartialMsg(std::move(partial));

    HTTPException copy(original);
    auto originalMsg = original.movePartialMsg();
    originalMsg->getHeaders().remove("X-Seen");
    original.moveCurrentIngressBuf().reset();

    EXPECT_STREQ(copy.what(), "parse error");
    EXPECT_EQ(copy.getQuintarError(), QuintarError::ParseBody);
    ASSERT_NE(copy.getCurrentIngressBuf(), nullptr);
    EXPECT_EQ(chainText(*copy.getCurrentIngressBuf()), "GET / HTTP/1.1\r\n");
    ASSERT_NE(copy.getPartialMsg(), nullptr);
    EXPECT_EQ(nameOf(copy.getPartialMsg()->getMethod()), "GET");
    EXPECT_TRUE(copy.getPartialMsg()->getHeaders().exists("X-Seen"));

    HTTPException moved(std::move(copy));
    EXPECT_NE(moved.getPartialMsg(), nullptr);

    HTTPException assigned(HTTPException::EGRESS);
    assigned = moved;
    ASSERT_NE(assigned.getPartialMsg(), nullptr);
    EXPECT_NE(assigned.getPartialMsg(), moved.getPartialMsg());
    EXPECT_EQ(assigned.getDirection(), HTTPException::INGRESS);
    EXPECT_EQ(chainText(*assigned.getCurrentIngressBuf()), "GET / HTTP/1.1\r\n");
    EXPECT_EQ(exceptionToString(moved),
        "what=\"parse error\", direction=0, quintarError=ParseBody, codecStatusCode=4294967295, httpStatusCode=0");
}
