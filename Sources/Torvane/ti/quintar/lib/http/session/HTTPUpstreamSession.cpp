#include <ti/quintar/lib/http/session/HTTPUpstreamSession.h>

#include <glog/logging.h>

namespace halvora::quintar {

HTTPUpstreamSession::HTTPUpstreamSession(apache::thrift::async::TAsyncTimeoutSet* transactionTimeouts,
    TransportPtr sock, const apache::thrift::transport::TSocketAddress& localAddr,
    const apache::thrift::transport::TSocketAddress& peerAddr, std::unique_ptr<HTTPCodec> codec,
    const TransportInfo& tinfo, InfoCallback* infoCallback)
    : HTTPSession(transactionTimeouts, std::move(sock), localAddr, peerAddr, nullptr, std::move(codec), tinfo,
        infoCallback)
{
    CHECK(codec_->getTransportDirection() == TransportDirection::UPSTREAM);
}

HTTPUpstreamSession::~HTTPUpstreamSession() = default;

void HTTPUpstreamSession::start()
{
    CHECK(!started_);
    started_ = true;
    codec_->generateSettings(writeBuf_);
    scheduleWriteCallback();
    resumeReads();
}

HTTPTransaction* HTTPUpstreamSession::newTransaction(HTTPTransactionHandler* handler, int8_t priority)
{
    CHECK_NOTNULL(handler);
    if (outgoingStreamCount_ >= outgoingStreamLimit_ || outgoingStreamCount_ >= peerOutgoingStreamLimit_
        || drainRequested_)
        return nullptr;
    if (!started_)
        start();

    auto* txn = new HTTPTransaction(codec_->getTransportDirection(), codec_->createStream(), nextSeqNo_, *this,
        txnEgressQueue_, transactionTimeouts_, codec_->supportsStreamFlowControl(), streamReceiveCapacity_,
        codec_->getIngressInitialWindowSize(), priority);
    CHECK(addTransaction(txn));
    ++nextSeqNo_;
    txn->setReceiveWindow(streamReceiveWindow_);
    txn->setHandler(handler);
    const HTTPCodec::StreamID id = txn->getID();
    {
        // The handler may end the transaction from setTransaction; it lives
        // until this block is left.
        HTTPTransaction::DestructorGuard guard(txn);
        handler->setTransaction(txn);
        transactionStarted(txn);
    }
    return findTransaction(id);
}

} // namespace halvora::quintar
