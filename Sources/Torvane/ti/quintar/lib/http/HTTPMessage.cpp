// HTTPMessage.cpp: requests and responses.
#include <ti/quintar/lib/http/HTTPMessage.h>

#include <glog/logging.h>


#include <cctype>
#include <ctime>
#include <string_view>

namespace halvora::quintar {

const HTTPMessage::Version HTTPMessage::kHTTPVersion10 {1, 0};
const HTTPMessage::Version HTTPMessage::kHTTPVersion11 {1, 1};

namespace {

const std::string& emptyString()
{
    static const std::string* empty = new std::string();
    return *empty;
}

bool isTokenSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether `token` stands alone at [position, position + length) of a
// comma-separated list: only white space between it and a comma or either
// end of the value.
bool isListElementAt(std::string_view value, size_t position, size_t length)
{
    size_t left = position;
    while (left > 0 && isTokenSpace(value[left - 1]))
        --left;
    if (left > 0 && value[left - 1] != ',')
        return false;
    size_t right = position + length;
    while (right < value.size() && isTokenSpace(value[right]))
        ++right;
    return right == value.size() || value[right] == ',';
}

bool valueHasToken(std::string_view value, std::string_view token)
{
    if (token.empty())
        return false;
    for (size_t position = value.find(token); position != std::string_view::npos;
         position = value.find(token, position + 1)) {
        if (isListElementAt(value, position, token.size()))
            return true;
    }
    return false;
}

} // namespace

HTTPMessage::HTTPMessage()
    : startTime_(getCurrentTime())
    , chunked_(false)
    , upgraded_(false)
    , wantsKeepAlive_(true)
    , secure_(false)
{
}

HTTPMessage::HTTPMessage(const HTTPMessage& other)
    : startTime_(other.startTime_)
    , seqNo_(other.seqNo_)
    , versionStr_(other.versionStr_)
    , fields_(other.fields_)
    , version_(other.version_)
    , headers_(other.headers_)
    , ingressHeaderSize_(other.ingressHeaderSize_)
    , trailers_(other.trailers_ ? std::make_unique<HTTPHeaders>(*other.trailers_) : nullptr)
    , spdyVersion_(other.spdyVersion_)
    , priority_(other.priority_)
    , chunked_(other.chunked_)
    , upgraded_(other.upgraded_)
    , wantsKeepAlive_(other.wantsKeepAlive_)
    , secure_(other.secure_)
{
}

HTTPMessage::HTTPMessage(HTTPMessage&& other) noexcept = default;

HTTPMessage& HTTPMessage::operator=(const HTTPMessage& other)
{
    if (this == &other)
        return *this;
    HTTPMessage copy(other);
    *this = std::move(copy);
    return *this;
}

HTTPMessage& HTTPMessage::operator=(HTTPMessage&& other) noexcept = default;

HTTPMessage::~HTTPMessage() = default;

HTTPMessage::Request& HTTPMessage::request() const
{
    if (fields_.which() == 0)
        fields_ = Request();
    return boost::get<Request>(fields_);
}

HTTPMessage::Response& HTTPMessage::response() const
{
    if (fields_.which() == 0)
        fields_ = Response();
    return boost::get<Response>(fields_);
}

void HTTPMessage::setMethod(std::string method)
{
    VLOG(9) << "setMethod: " << method;
    Request& req = request();
    if (auto known = methodFromString(method)) {
        req.method_ = *known;
        return;
    }
    for (char& c : method)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    req.method_ = std::move(method);
}

boost::optional<HTTPMethod> HTTPMessage::getMethod() const
{
    const Request& req = request();
    if (const auto* known = boost::get<HTTPMethod>(&req.method_))
        return *known;
    return boost::none;
}

const std::string& HTTPMessage::getMethodString() const
{
    const Request& req = request();
    if (const auto* known = boost::get<HTTPMethod>(&req.method_))
        return methodToString(*known);
    if (const auto* custom = boost::get<std::string>(&req.method_))
        return *custom;
    return emptyString();
}

ParsedURL HTTPMessage::setURL(std::string url)
{
    VLOG(9) << "setURL: " << url;
    Request& req = request();
    ParsedURL parsed(url);
    if (parsed.valid()) {
        setPath(std::string(parsed.path().begin(), parsed.path().end()));
        setQueryString(std::string(parsed.query().begin(), parsed.query().end()));
    } else {
        VLOG(4) << "Error in parsing URL: " << url;
    }
    req.url_ = std::move(url);
    return parsed;
}

const std::string& HTTPMessage::getURL() const
{
    return request().url_;
}

void HTTPMessage::setPath(std::string path)
{
    VLOG(9) << "setPath: " << path;
    request().path_ = std::move(path);
}

const std::string& HTTPMessage::getPath() const
{
    return request().path_;
}

void HTTPMessage::setQueryString(std::string query)
{
    VLOG(9) << "setQueryString: " << query;
    request().query_ = std::move(query);
}

const std::string& HTTPMessage::getQueryString() const
{
    return request().query_;
}

void HTTPMessage::setStatusCode(uint16_t status)
{
    Response& resp = response();
    resp.status_ = status;
    resp.statusStr_ = std::to_string(status);
}

uint16_t HTTPMessage::getStatusCode() const
{
    return response().status_;
}

const std::string& HTTPMessage::getStatusCodeString() const
{
    return response().statusStr_;
}

void HTTPMessage::setStatusMessage(std::string message)
{
    response().statusMsg_ = std::move(message);
}

const std::string& HTTPMessage::getStatusMessage() const
{
    return response().statusMsg_;
}

void HTTPMessage::setHTTPVersion(uint8_t major, uint8_t minor)
{
    version_ = {major, minor};
    versionStr_ = std::to_string(major) + "." + std::to_string(minor);
}

bool HTTPMessage::decideKeepAlive() const
{
    if (version_.first == 0)
        return false;
    if (hasHeaderToken(HEADER_CONNECTION, "close", false))
        return false;
    if (isHTTP10())
        return hasHeaderToken(HEADER_CONNECTION, "keep-alive", false);
    return true;
}

bool HTTPMessage::hasHeaderToken(HeaderCode code, const char* token, bool caseSensitive) const
{
    std::string_view wanted(token);
    bool found = false;
    headers_.forEach([&](HeaderCode entryCode, const std::string&, const std::string& value) {
        if (found || entryCode != code)
            return;
        if (caseSensitive) {
            found = valueHasToken(value, wanted);
            return;
        }
        // Tokens are ASCII: fold without the locale.
        std::string lowered(value);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        found = valueHasToken(lowered, wanted);
    });
    return found;
}

int8_t HTTPMessage::getNormalizedPriority() const
{
    if (priority_ >= 0)
        return priority_;
    int lowest = spdyVersion_ < 3 ? 4 : 8;
    return static_cast<int8_t>(priority_ + lowest);
}

std::string HTTPMessage::formatDateHeader()
{
    time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    struct tm brokenDown;
    gmtime_r(&now, &brokenDown);
    char buffer[1024];
    size_t length = strftime(buffer, sizeof(buffer), "%a, %d %b %Y %H:%M:%S %Z", &brokenDown);
    return std::string(buffer, length);
}

} // namespace halvora::quintar
