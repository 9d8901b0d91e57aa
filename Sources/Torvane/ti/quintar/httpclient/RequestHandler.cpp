// RequestHandler.cpp: the forwarding of filters.
#include "ti/quintar/httpclient/RequestHandler.h"

#include <glog/logging.h>

namespace halvora::quintar::httpclient {

uint8_t TransactionInfo::protocolFromName(const std::string& name)
{
    if (name == "spdy/2")
        return kSPDY2;
    if (name == "spdy/3")
        return kSPDY3;
    if (name == "spdy/3.1")
        return kSPDY3_1;
    return kHTTP1x;
}

ResponseHandler::~ResponseHandler() = default;

RequestHandler::RequestHandler(ResponseHandler* downstream)
    : downstream_(downstream)
{
    CHECK(downstream_) << "'downstream' Must be non NULL";
}

RequestHandler::~RequestHandler() = default;

RequestHandlerFactory::~RequestHandlerFactory() = default;

BaseFilter::~BaseFilter() = default;

bool BaseFilter::sendBody(std::unique_ptr<mossbank::IOBuf> body)
{
    CHECK(upstream_) << "'upstream_' Must be non NULL";
    return upstream_->sendBody(std::move(body));
}

bool BaseFilter::sendEOM()
{
    CHECK(upstream_) << "'upstream_' Must be non NULL";
    return upstream_->sendEOM();
}

void BaseFilter::cancel()
{
    downstream_ = nullptr;
    if (upstream_)
        upstream_->cancel();
    delete this;
}

void BaseFilter::setRequestHandler(RequestHandler* handler)
{
    upstream_ = handler;
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    downstream_->setRequestHandler(this);
}

void BaseFilter::onBody(std::unique_ptr<mossbank::IOBuf> body)
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    downstream_->onBody(std::move(body));
}

void BaseFilter::onEOM(const TransactionInfo& info, std::vector<TraceEvent>&& events)
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    downstream_->onEOM(info, std::move(events));
    delete this;
}

void BaseFilter::onError(std::exception_ptr error, const TransactionInfo& info, std::vector<TraceEvent>&& events)
{
    CHECK(downstream_) << "'downstream_' Must be non NULL";
    downstream_->onError(error, info, std::move(events));
    delete this;
}

} // namespace halvora::quintar::httpclient
