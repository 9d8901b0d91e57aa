// RequestHandler.h: the interfaces through which a client sends one request
// and receives its response, and the filters that may sit in between.
//
// A chain runs from the client's ResponseHandler through any number of
// filters to the transaction adaptor, the last RequestHandler. All calls of
// a chain happen on the thread of the event base its factories belong to.
//
// Using a chain:
//  1. The client calls `newHandler` on the head factory with its response
//     handler. While the adaptor is constructed, `setRequestHandler` travels
//     back through every filter to the client's handler, which so learns the
//     RequestHandler to call.
//  2. The client calls `sendHeaders`, then `sendBody` per piece and
//     `sendEOM`, possibly all at once, before any response arrived.
//  3. The client hears `onHeaders`, `onBody` per piece, then exactly one of
//     `onEOM` and `onError`. `onError` may come at any time, also from inside
//     `sendHeaders`.
//  4. Once `onEOM` or `onError` reached the client, every filter and the
//     adaptor are gone or about to go: the client forgets its request handler.
//  5. `cancel` before the end travels to the adaptor, every element
//     destroying itself; the client's handler hears nothing more.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/utils/TraceEvent.h>

#include <mossbank/io/IOBuf.h>
#include <thrift/lib/cpp/transport/TSocketAddress.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace halvora::quintar::httpclient {

/// What the caller sends. The caller owns it; `sendHeaders` may move its
/// method and URL out.
struct Request {
    /// Must not be empty.
    std::string method;
    /// Absolute URL with scheme "http" or "https", in any letter case.
    std::string url;
    HTTPHeaders headers;
};

/// The response status line and headers.
struct Response {
    uint16_t statusCode { 0 };
    std::string statusMessage;
    HTTPHeaders headers;
};

/// What the adaptor knows about an exchange when it ends.
struct TransactionInfo {
    /// Values of `protocol`.
    enum Protocol : uint8_t {
        kHTTP1x = 0,
        kSPDY2 = 1,
        kSPDY3 = 2,
        kSPDY3_1 = 3,
        kNoTransaction = 4,
    };

    /// The resolved origin; uninitialized until resolution succeeded.
    apache::thrift::transport::TSocketAddress peerAddress;
    uint8_t protocol { kNoTransaction };
    /// A session is available (new connection or pooled session).
    uint8_t connected : 1 { 0 };
    /// The adaptor started a connection of its own.
    uint8_t newConnection : 1 { 0 };
    uint8_t headersSent : 1 { 0 };
    uint8_t headersReceived : 1 { 0 };
    /// Uncompressed sizes of the header blocks, and body bytes.
    uint32_t headerBytesSent { 0 };
    uint32_t bodyBytesSent { 0 };
    uint32_t headerBytesReceived { 0 };
    uint32_t bodyBytesReceived { 0 };

    /// The `protocol` value for a codec's protocol name.
    static uint8_t protocolFromName(const std::string& name);
};

class RequestHandler;

/// The response side of a chain element; the client's own handler is one.
class ResponseHandler {
public:
    /// The element on the request side now feeding this handler; called when
    /// that element is constructed.
    virtual void setRequestHandler(RequestHandler* handler) = 0;
    virtual void onHeaders(Response& response) = 0;
    virtual void onBody(std::unique_ptr<mossbank::IOBuf> body) = 0;
    virtual void onEOM(const TransactionInfo& info, std::vector<TraceEvent>&& events) = 0;
    virtual void onError(std::exception_ptr error, const TransactionInfo& info, std::vector<TraceEvent>&& events) = 0;
    virtual ~ResponseHandler();
};

/// The request side of a chain element. Elements own themselves.
class RequestHandler {
public:
    /// `downstream` (not owned) hears the response; must not be null.
    explicit RequestHandler(ResponseHandler* downstream);

    /// Filters may change the request before passing the same object on.
    virtual bool sendHeaders(Request& request) = 0;
    virtual bool sendBody(std::unique_ptr<mossbank::IOBuf> body) = 0;
    virtual bool sendEOM() = 0;
    /// Stops the exchange; nothing more reaches the response side.
    virtual void cancel() = 0;
    virtual ~RequestHandler();

protected:
    /// Null once the element must not report anything more.
    ResponseHandler* downstream_;
};

/// Makes the element of a chain for one request.
class RequestHandlerFactory {
public:
    /// A filter factory constructs its filter over `downstream`, then asks
    /// the next factory with the filter, and returns that answer: one call on
    /// the head builds the whole chain and returns the adaptor.
    virtual RequestHandler* newHandler(ResponseHandler* downstream) = 0;
    virtual ~RequestHandlerFactory();
};

/// A chain element between the client and the adaptor. A concrete filter
/// supplies `sendHeaders` and `onHeaders`; the rest forwards. A filter
/// destroys itself after forwarding `onEOM`, `onError` or `cancel`.
class BaseFilter : public RequestHandler, public ResponseHandler {
public:
    /// `downstream` is the next element toward the client.
    explicit BaseFilter(ResponseHandler* downstream)
        : RequestHandler(downstream)
    {
    }

    bool sendBody(std::unique_ptr<mossbank::IOBuf> body) override;
    bool sendEOM() override;
    void cancel() override;

    void setRequestHandler(RequestHandler* handler) override;
    void onBody(std::unique_ptr<mossbank::IOBuf> body) override;
    void onEOM(const TransactionInfo& info, std::vector<TraceEvent>&& events) override;
    void onError(std::exception_ptr error, const TransactionInfo& info, std::vector<TraceEvent>&& events) override;

protected:
    ~BaseFilter() override;

    /// The next element toward the adaptor; null until setRequestHandler.
    RequestHandler* upstream_ { nullptr };
};

} // namespace halvora::quintar::httpclient
