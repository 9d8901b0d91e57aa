// SPDYCodecMessages.cpp: HTTP messages to SPDY name/value lists and back.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <ti/quintar/lib/http/RFC2616.h>
#include <ti/quintar/lib/http/codec/SPDYConstants.h>
#include <ti/quintar/lib/http/codec/SPDYErrors.h>
#include <ti/quintar/lib/http/codec/SPDYUtil.h>

#include <mossbank/Conv.h>

#include <glog/logging.h>

#include <boost/algorithm/string/predicate.hpp>

#include <string_view>

namespace halvora {
namespace quintar {

namespace {

const std::string& httpVersionValue()
{
    static const std::string value("HTTP/1.1");
    return value;
}

bool isAllLetters(std::string_view value)
{
    for (char c : value) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool isValidURLValue(std::string_view value)
{
    for (char c : value) {
        auto b = static_cast<uint8_t>(c);
        if (b <= 0x20 || b == 0x7f)
            return false;
    }
    return true;
}

// Values of these headers carry credentials: they never reach the logs.
bool isSecretHeader(std::string_view name)
{
    return boost::iequals(name, "authorization") || boost::iequals(name, "proxy-authorization")
        || boost::iequals(name, "cookie") || boost::iequals(name, "set-cookie");
}

// Whether `coding` is accepted with a quality of at least 0.001.
bool acceptsCoding(const std::vector<RFC2616::TokenQPair>& codings, std::string_view coding)
{
    for (const auto& [token, quality] : codings) {
        if (boost::iequals(token, coding) && quality >= 0.001)
            return true;
    }
    return false;
}

} // namespace

void SPDYCodec::addCommonHeaders(std::vector<NameValueRef>& refs, const HTTPMessage& message, std::string& versionValue)
{
    const bool isSPDY2 = versionSettings_.majorVersion == 2;
    versionValue = httpVersionValue();
    refs.emplace_back(HEADER_OTHER, versionSettings_.versionStr, versionValue);
    message.getHeaders().forEach([&](HeaderCode code, const std::string& name, const std::string& value) {
        bool reserved = false;
        if (isSPDY2) {
            if (transportDirection_ == TransportDirection::UPSTREAM) {
                reserved = boost::iequals(name, "method") || boost::iequals(name, "scheme")
                    || boost::iequals(name, "url") || boost::iequals(name, "version");
            } else {
                reserved = boost::iequals(name, "status") || boost::iequals(name, "version");
            }
        }
        if (isSPDYExcludedHeader(code) || reserved) {
            VLOG(3) << "Dropping SPDY reserved header " << name;
            return;
        }
        if (name.empty()) {
            VLOG(2) << "Dropping header with empty name";
            return;
        }
        if (isSPDY2 && value.empty()) {
            VLOG(2) << "Dropping header \"" << name << "\" with empty value for spdy/2";
            return;
        }
        refs.emplace_back(code, name, value);
    });
}

void SPDYCodec::buildRequestHeaders(std::unique_ptr<mossbank::IOBuf>& out, const HTTPMessage& message,
    uint32_t headroom, HTTPHeaderSize* sizes)
{
    const bool isSPDY2 = versionSettings_.majorVersion == 2;
    const std::string& method = message.getMethodString();
    static const std::string kHTTPS("https");
    static const std::string kHTTP("http");
    const std::string& scheme = message.isSecure() ? kHTTPS : kHTTP;
    std::string url = message.getURL();
    const std::string& host = message.getHeaders().getSingleValue(HEADER_HOST);
    if (isSPDY2 && !url.empty() && url[0] == '/' && !host.empty())
        url = scheme + "://" + host + url;

    std::vector<NameValueRef> refs;
    refs.reserve(message.getHeaders().size() + 5);
    refs.emplace_back(HEADER_OTHER, versionSettings_.methodStr, method);
    refs.emplace_back(HEADER_OTHER, versionSettings_.schemeStr, scheme);
    refs.emplace_back(HEADER_OTHER, versionSettings_.pathStr, url);
    if (!isSPDY2)
        refs.emplace_back(HEADER_OTHER, versionSettings_.hostStr, host);
    std::string versionValue;
    addCommonHeaders(refs, message, versionValue);
    encodeHeaderBlock(out, refs, headroom, sizes);
}

void SPDYCodec::buildResponseHeaders(std::unique_ptr<mossbank::IOBuf>& out, const HTTPMessage& message,
    uint32_t headroom, HTTPHeaderSize* sizes)
{
    std::string status = std::to_string(message.getStatusCode());
    if (!message.getStatusMessage().empty())
        status += " " + message.getStatusMessage();

    std::vector<NameValueRef> refs;
    refs.reserve(message.getHeaders().size() + 4);
    refs.emplace_back(HEADER_OTHER, versionSettings_.statusStr, status);
    std::string date;
    if (!message.getHeaders().existsByCode(HEADER_DATE)) {
        date = HTTPMessage::formatDateHeader();
        refs.emplace_back(HEADER_DATE, headerNameForCode(HEADER_DATE), date);
    }
    std::string versionValue;
    addCommonHeaders(refs, message, versionValue);
    encodeHeaderBlock(out, refs, headroom, sizes);
}

std::unique_ptr<HTTPMessage> SPDYCodec::parseHeaders(TransportDirection direction, StreamID stream,
    StreamID assocStream, const HeaderPieceList& pieces)
{
    const bool isSPDY2 = versionSettings_.majorVersion == 2;
    const auto streamID = static_cast<uint32_t>(stream);
    auto message = std::make_unique<HTTPMessage>();

    // The message so far, with the offending pair, travels in the error.
    auto fail = [&](std::string_view name, std::string_view value) {
        message->getHeaders().add(std::string(name), std::string(value));
        partialMsg_ = std::move(message);
    };
    auto failBadValue = [&](std::string_view name, std::string_view value) {
        fail(name, value);
        // Announce the stream so that the session has a transaction to fail.
        if (assocStream != NoTransaction)
            callback_->onPushMessageBegin(stream, assocStream, nullptr);
        else
            callback_->onMessageBegin(stream, nullptr);
        throw SPDYStreamFailed(false, streamID, 400, "Bad header value");
    };

    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const HeaderPiece& namePiece = pieces[i];
        std::string_view name(namePiece.str, namePiece.len);
        std::string_view value(pieces[i + 1].str, pieces[i + 1].len);
        bool special = false;
        if (!name.empty() && name[0] == ':') {
            special = true;
            name.remove_prefix(1);
        }
        VLOG(5) << "Header " << name << ": " << (isSecretHeader(name) ? std::string_view("<redacted>") : value);

        if (!SPDYUtil::validateHeaderName(name))
            failBadValue(name, value);
        const bool isURL = (isSPDY2 && name == "url") || (!isSPDY2 && special && name == "path");
        bool ordinary = false;
        if (isURL) {
            if (!isValidURLValue(value))
                failBadValue(name, value);
        } else if (!isSPDY2 && !special) {
            if (!SPDYUtil::validateHeaderValue(value))
                failBadValue(name, value);
            ordinary = true;
        } else if (name == "method") {
            if (!isAllLetters(value) || value == "CONNECT")
                failBadValue(name, value);
        } else if (!SPDYUtil::validateHeaderValue(value)) {
            failBadValue(name, value);
        }

        if (!ordinary) {
            if (name == "method") {
                message->setMethod(std::string(value));
            } else if (isURL) {
                message->setURL(std::string(value));
            } else if (name == "version") {
                if (boost::iequals(value, "HTTP/1.0"))
                    message->setHTTPVersion(1, 0);
                else
                    message->setHTTPVersion(1, 1);
            } else if (!isSPDY2 && name == "host") {
                message->getHeaders().addByCode(HEADER_HOST, std::string(value));
            } else if (name == "scheme") {
                if (value == "https")
                    message->setSecure(true);
            } else if (name == "status") {
                if (direction == TransportDirection::UPSTREAM) {
                    size_t space = value.find(' ');
                    std::string_view codeText = value.substr(0, space);
                    std::string_view reason = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
                    uint32_t code = 0;
                    try {
                        code = mossbank::to<uint32_t>(codeText);
                    } catch (const std::range_error&) {
                        code = 0;
                    }
                    if (code < 100 || code > 999) {
                        message->setStatusCode(0);
                        fail(name, value);
                        throw SPDYStreamFailed(true, streamID, spdy::RST_PROTOCOL_ERROR, "Invalid status code");
                    }
                    message->setStatusCode(static_cast<uint16_t>(code));
                    message->setStatusMessage(std::string(reason));
                } else if (isSPDY2) {
                    message->getHeaders().add("Status", std::string(value));
                }
            } else if (isSPDY2) {
                ordinary = true;
            }
        }
        if (!ordinary)
            continue;
        std::string nameString(name);
        if (!namePiece.multiValued && message->getHeaders().exists(nameString)) {
            fail(name, value);
            throw SPDYStreamFailed(true, streamID, spdy::RST_PROTOCOL_ERROR, "Duplicate header value");
        }
        message->getHeaders().add(nameString, std::string(value));
    }

    if (direction == TransportDirection::DOWNSTREAM) {
        HTTPHeaders& headers = message->getHeaders();
        if (isSPDY2 && !headers.existsByCode(HEADER_HOST)) {
            ParsedURL url(message->getURL());
            if (url.valid() && !url.host().empty())
                headers.addByCode(HEADER_HOST, std::string(url.hostAndPort().data(), url.hostAndPort().size()));
        }
        const std::string& acceptEncoding = headers.getSingleValue(HEADER_ACCEPT_ENCODING);
        if (!acceptEncoding.empty()) {
            std::vector<RFC2616::TokenQPair> codings;
            RFC2616::parseQualityValues(acceptEncoding, codings);
            bool gzip = acceptsCoding(codings, "gzip");
            bool deflate = acceptsCoding(codings, "deflate");
            if (!gzip || !deflate) {
                std::string value = acceptEncoding;
                if (!gzip)
                    value += ", gzip";
                if (!deflate)
                    value += ", deflate";
                headers.removeByCode(HEADER_ACCEPT_ENCODING);
                headers.addByCode(HEADER_ACCEPT_ENCODING, std::move(value));
            }
        } else {
            headers.addByCode(HEADER_ACCEPT_ENCODING, "gzip, deflate");
        }
    }
    return message;
}

} // namespace quintar
} // namespace halvora
