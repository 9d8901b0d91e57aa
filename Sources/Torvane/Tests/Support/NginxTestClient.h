// NginxTestClient.h: a recording client of the HTTP client interfaces, for
// the adaptor, factory and nginx interoperability tests.
#pragma once

#include "Tests/LoopTestSupport.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"
#include "ti/quintar/httpclient/RequestHandler.h"

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/async/EventBase.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace torvane_test {

/// Records what a client hears: `log` holds "headers <status>", "body",
/// "eom" and "error <text>" in order (consecutive body pieces are one
/// entry); the body, response, information and trace events are kept.
class ResponseRecorder : public halvora::quintar::httpclient::ResponseHandler {
public:
    using Response = halvora::quintar::httpclient::Response;
    using TransactionInfo = halvora::quintar::httpclient::TransactionInfo;
    using RequestHandler = halvora::quintar::httpclient::RequestHandler;

    void setRequestHandler(RequestHandler* handler) override { requestHandler = handler; }
    void onHeaders(Response& r) override
    {
        log.push_back("headers " + std::to_string(r.statusCode));
        response = r;
        if (onHeadersHook)
            onHeadersHook();
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) override
    {
        if (log.empty() || log.back() != "body")
            log.push_back("body");
        ++bodyPieces;
        for (const mossbank::IOBuf* buf = chain.get();;) {
            body.append(reinterpret_cast<const char*>(buf->data()), buf->length());
            buf = buf->next();
            if (buf == chain.get())
                break;
        }
        if (onBodyHook)
            onBodyHook();
    }
    void onEOM(const TransactionInfo& i, std::vector<halvora::quintar::TraceEvent>&& events) override
    {
        log.push_back("eom");
        finish(i, std::move(events));
    }
    void onError(std::exception_ptr e, const TransactionInfo& i,
        std::vector<halvora::quintar::TraceEvent>&& events) override
    {
        error = e;
        log.push_back("error " + errorText());
        finish(i, std::move(events));
    }

    /// what() of the reported error, "" without one.
    std::string errorText() const
    {
        if (!error)
            return "";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& ex) {
            return ex.what();
        } catch (...) {
            return "unknown";
        }
    }

    /// The value of the response header `name` (first one), "" without.
    std::string header(const std::string& name) const
    {
        std::string found;
        bool seen = false;
        response.headers.forEach([&](auto, const std::string& entry, const std::string& value) {
            if (!seen && strcasecmp(entry.c_str(), name.c_str()) == 0) {
                found = value;
                seen = true;
            }
        });
        return found;
    }

    std::vector<std::string> log;
    RequestHandler* requestHandler { nullptr };
    Response response;
    std::string body;
    int bodyPieces { 0 };
    TransactionInfo info;
    std::vector<halvora::quintar::TraceEvent> traceEvents;
    std::exception_ptr error;
    bool done { false };
    std::function<void()> onHeadersHook;
    std::function<void()> onBodyHook;

private:
    void finish(const TransactionInfo& i, std::vector<halvora::quintar::TraceEvent>&& events)
    {
        info = i;
        traceEvents = std::move(events);
        done = true;
        requestHandler = nullptr;
    }
};

inline std::unique_ptr<mossbank::IOBuf> bufferOf(const std::string& text)
{
    auto buf = mossbank::IOBuf::create(text.size());
    memcpy(buf->writableData(), text.data(), text.size());
    buf->append(text.size());
    return buf;
}

/// The default factory, trusting the test certificate authority.
class TestAdaptorFactory : public halvora::quintar::httpclient::DefaultsHTTPTransactionAdaptorFactory {
public:
    TestAdaptorFactory(mossbank::EventBase* evb, std::string trustedCaPath, bool verify = true)
        : DefaultsHTTPTransactionAdaptorFactory(evb, verify)
        , trustedCaPath_(std::move(trustedCaPath))
    {
    }
    void initDefaults() override
    {
        bool fresh = !sslContext_;
        DefaultsHTTPTransactionAdaptorFactory::initDefaults();
        if (fresh && !trustedCaPath_.empty())
            sslContext_->loadTrustedCertificates(trustedCaPath_.c_str());
        if (!advertised.empty())
            sslContext_->setAdvertisedNextProtocols(advertised);
    }

    /// Replaces the advertised protocols when not empty.
    std::vector<std::string> advertised;

private:
    std::string trustedCaPath_;
};

/// Sends one request through `factory` and runs the loop until it ended
/// (bounded by a watchdog). `body` pieces go before end of message.
inline void fetch(halvora::quintar::httpclient::RequestHandlerFactory& factory, mossbank::EventBase& evb,
    ResponseRecorder& recorder, halvora::quintar::httpclient::Request request,
    const std::vector<std::string>& body = {})
{
    factory.newHandler(&recorder);
    if (recorder.requestHandler && recorder.requestHandler->sendHeaders(request)) {
        for (const auto& piece : body) {
            if (recorder.requestHandler)
                recorder.requestHandler->sendBody(bufferOf(piece));
        }
        if (recorder.requestHandler)
            recorder.requestHandler->sendEOM();
    }
    Watchdog watchdog(&evb, std::chrono::seconds(30));
    evb.loop();
}

} // namespace torvane_test
