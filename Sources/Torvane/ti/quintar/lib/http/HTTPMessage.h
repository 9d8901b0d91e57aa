// HTTPMessage.h: one HTTP request or response.
//
// A message holds the request line or the status line, the version, the
// header list, optional trailers and a few per-message flags. It becomes a
// request or a response on its first request or response operation and
// never changes kind afterwards: using a request operation on a response
// (or the reverse) throws boost::bad_get and leaves the message unchanged.
//
// A message is owned by one party at a time and handed over by moving it:
// codecs create it on ingress and pass it to the session; the client
// creates it on egress and the codec only reads it. One thread at a time.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaderSize.h>
#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMethod.h>
#include <ti/quintar/lib/http/ParsedURL.h>
#include <ti/quintar/lib/utils/Time.h>

#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace halvora::quintar {

class HTTPMessage {
public:
    using Version = std::pair<uint8_t, uint8_t>;

    /// Versions 1.0 and 1.1; the HTTP/1.x codec speaks up to the second.
    static const Version kHTTPVersion10;
    static const Version kHTTPVersion11;

    HTTPMessage();
    /// Copies headers and trailers.
    HTTPMessage(const HTTPMessage& other);
    HTTPMessage(HTTPMessage&& other) noexcept;
    HTTPMessage& operator=(const HTTPMessage& other);
    HTTPMessage& operator=(HTTPMessage&& other) noexcept;
    ~HTTPMessage();

    // Request operations.

    /// A known method (any letter case) is kept as its enumerator, any other
    /// text upper-cased.
    void setMethod(std::string method);
    /// Empty for a custom method text and for no method.
    boost::optional<HTTPMethod> getMethod() const;
    /// The canonical name, the custom text, or "" when no method was set.
    const std::string& getMethodString() const;

    /// Stores `url` and, when it parses, its path and query; a malformed URL
    /// leaves path and query unchanged. The parse result is returned.
    ParsedURL setURL(std::string url);
    const std::string& getURL() const;
    void setPath(std::string path);
    const std::string& getPath() const;
    /// Without the "?".
    void setQueryString(std::string query);
    const std::string& getQueryString() const;

    // Response operations. Reading the status of a fresh message makes it a
    // response with status 0.

    void setStatusCode(uint16_t status);
    uint16_t getStatusCode() const;
    /// The status code in decimal.
    const std::string& getStatusCodeString() const;
    void setStatusMessage(std::string message);
    const std::string& getStatusMessage() const;

    // Version and connection decisions.

    void setHTTPVersion(uint8_t major, uint8_t minor);
    const Version& getHTTPVersion() const { return version_; }
    /// "major.minor".
    const std::string& getVersionString() const { return versionStr_; }
    bool isHTTP10() const { return version_ == kHTTPVersion10; }

    /// Whether the sender of this message can keep the connection open,
    /// from its version and its Connection headers.
    bool decideKeepAlive() const;

    /// Whether a header with `code` carries `token` as one element of a
    /// comma-separated list. Without `caseSensitive` the value is compared
    /// in lower case, so `token` must be given in lower case.
    bool hasHeaderToken(HeaderCode code, const char* token, bool caseSensitive) const;

    // Flags and other fields.

    void setChunked(bool chunked) { chunked_ = chunked; }
    bool isChunked() const { return chunked_; }
    void setUpgraded(bool upgraded) { upgraded_ = upgraded; }
    bool isUpgraded() const { return upgraded_; }
    void setWantsKeepAlive(bool wantsKeepAlive) { wantsKeepAlive_ = wantsKeepAlive; }
    bool wantsKeepAlive() const { return wantsKeepAlive_; }
    void setSecure(bool secure) { secure_ = secure; }
    bool isSecure() const { return secure_; }
    void setSeqNo(int32_t seqNo) { seqNo_ = seqNo; }
    int32_t getSeqNo() const { return seqNo_; }
    TimePoint getStartTime() const { return startTime_; }
    void setIngressHeaderSize(const HTTPHeaderSize& size) { ingressHeaderSize_ = size; }
    const HTTPHeaderSize& getIngressHeaderSize() const { return ingressHeaderSize_; }
    void setSPDYVersion(uint16_t version) { spdyVersion_ = version; }
    uint16_t getSPDYVersion() const { return spdyVersion_; }
    void setPriority(int8_t priority) { priority_ = priority; }
    int8_t getPriority() const { return priority_; }
    /// The priority with negative values counted from the lowest priority
    /// of the message's SPDY version (-1 is 3 on spdy/2, 7 on spdy/3).
    int8_t getNormalizedPriority() const;

    HTTPHeaders& getHeaders() { return headers_; }
    const HTTPHeaders& getHeaders() const { return headers_; }
    void setTrailers(std::unique_ptr<HTTPHeaders> trailers) { trailers_ = std::move(trailers); }
    /// Null when the message has no trailers.
    HTTPHeaders* getTrailers() { return trailers_.get(); }
    const HTTPHeaders* getTrailers() const { return trailers_.get(); }

    /// The current time as a "Date" header value
    /// ("%a, %d %b %Y %H:%M:%S %Z", UTC).
    static std::string formatDateHeader();

private:
    struct Request {
        boost::variant<boost::blank, std::string, HTTPMethod> method_;
        std::string path_;
        std::string query_;
        std::string url_;
    };

    struct Response {
        uint16_t status_ {0};
        std::string statusStr_;
        std::string statusMsg_;
    };

    // The kind accessors turn a fresh message into a request or response;
    // they throw boost::bad_get on the other kind.
    Request& request() const;
    Response& response() const;

    TimePoint startTime_;
    int32_t seqNo_ {-1};
    std::string versionStr_ {"1.0"};
    mutable boost::variant<boost::blank, Request, Response> fields_;
    Version version_ {1, 0};
    HTTPHeaders headers_;
    HTTPHeaderSize ingressHeaderSize_;
    std::unique_ptr<HTTPHeaders> trailers_;
    uint16_t spdyVersion_ {0};
    int8_t priority_ {0};
    bool chunked_ : 1;
    bool upgraded_ : 1;
    bool wantsKeepAlive_ : 1;
    bool secure_ : 1;
};

} // namespace halvora::quintar
