// NSURLConnectionEngine.h: HTTP exchanges over libcurl for the connections.
//
// One curl multi handle drives every transfer on one dedicated thread, so no
// delegate queue ever blocks on the network. A transfer is one request and
// its response: redirects are not followed here (the connection asks its
// delegate first) and every TLS handshake is checked by our own callback.
// Client callbacks run on the engine thread, one at a time, and must return
// quickly. Time-outs count on the process's monotonic clock, so a test's
// manual clock drives them.
#pragma once

#include <Foundation/NSURLRequest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace URLLoading {

enum class TrustPolicy {
    // The chain must verify against the trust store and name the host.
    Default,
    // Every handshake stops with the chain recorded, for the client to ask
    // its delegate (see TransferResult::needsTrustDecision).
    AskClient,
    // Only the leaf certificate the delegate accepted is trusted.
    Pinned,
};

struct TransferRequest {
    std::string url;
    std::string host; // the name the certificate must carry
    std::string method;
    std::vector<std::pair<std::string, std::string>> headerFields;
    std::optional<std::string> body;
    // A body read while it is sent (a request's body stream): fills the
    // buffer and answers the bytes written, 0 at the end, -1 on an error.
    // Called on the engine thread. The length is sent when known (from the
    // request's Content-Length), else the body goes chunked.
    std::function<long long(char* buffer, size_t capacity)> readBody;
    std::optional<long long> bodyLength;
    double timeoutInterval { 60 }; // seconds without progress
    TrustPolicy trustPolicy { TrustPolicy::Default };
    std::string pinnedLeaf; // DER, for TrustPolicy::Pinned
};

struct TransferHead {
    long statusCode { 0 };
    std::string version;
    std::vector<std::pair<std::string, std::string>> fields;
};

struct TransferResult {
    NSInteger errorCode { 0 }; // 0: the response is complete
    bool needsTrustDecision { false };
    std::vector<std::string> peerChain; // DER, leaf first, once a handshake saw it
    std::string detail; // libcurl's message, for logs
};

class TransferClient {
public:
    virtual ~TransferClient() = default;
    // The final (non-1xx) response head.
    virtual void transferDidReceiveHead(TransferHead head) = 0;
    virtual void transferDidReceiveData(std::string_view bytes) = 0;
    // The request body's bytes written so far and the expected total (-1
    // when unknown), each time the count grows.
    virtual void transferDidSendBodyData(long long written, long long expected) { }
    // Last call for the transfer (not made for a cancelled one).
    virtual void transferDidComplete(TransferResult result) = 0;
};

using TransferID = uint64_t;

// Why the request cannot go onto the wire as it stands, or nothing: a
// method or header name that is not a token ("!#$%&'*+-.^_`|~", digits,
// letters), or a header value holding a control character other than tab
// (CR, LF and NUL among them) or DEL.
std::optional<std::string> unsendablePart(const TransferRequest& request);

// Thread-safe. A request with an unsendable part completes at once with
// NSURLErrorBadURL, nothing sent.
TransferID startTransfer(TransferRequest request, std::shared_ptr<TransferClient> client);
// Stops the transfer soon; the client hears nothing more once the engine
// thread has seen the cancellation.
void cancelTransfer(TransferID transfer);

}
