// HTTPUpstreamSession.h: the client side of a session: sends requests and
// receives responses on one connection.
//
// The session starts its protocol exchange lazily, with the first
// transaction. Once drained (by its owner, or by the peer's GOAWAY) it
// makes no new transactions and destroys itself when the last one ends.
#pragma once

#include <ti/quintar/lib/http/session/HTTPSession.h>

namespace halvora::quintar {

class HTTPUpstreamSession : public HTTPSession {
public:
    /// `codec` must be an upstream codec.
    HTTPUpstreamSession(apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts, TransportPtr sock,
        const apache::thrift::transport::TSocketAddress& localAddr,
        const apache::thrift::transport::TSocketAddress& peerAddr, std::unique_ptr<HTTPCodec> codec,
        const TransportInfo& tinfo, InfoCallback* infoCallback);

    /// A new transaction with `handler` (required), or null when the
    /// session is drained or at its stream limit, or when the handler ended
    /// the transaction from setTransaction (a refused request does).
    HTTPTransaction* newTransaction(HTTPTransactionHandler* handler, int8_t priority = -1);

    void start() override;
    void prepareIngressHeaders(HTTPTransaction* txn, HTTPMessage* msg) override {}
    HTTPTransactionHandler* makeParseErrorHandler(HTTPTransaction* txn, const HTTPException& error) override
    {
        return nullptr;
    }
    HTTPTransactionHandler* makeTimeoutHandler(HTTPTransaction* txn) override { return nullptr; }
    bool shouldShutdownWhenIdle() override { return drainRequested_; }

protected:
    ~HTTPUpstreamSession() override;
};

} // namespace halvora::quintar
