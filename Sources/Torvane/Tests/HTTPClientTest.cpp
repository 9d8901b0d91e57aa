// HTTPClientTest.cpp: chains of request-handler factories and filters.
#include "ti/quintar/httpclient/RequestHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <strings.h>

using halvora::quintar::TraceEvent;
using namespace halvora::quintar::httpclient;

namespace {

using Log = std::vector<std::string>;

// The values of every header called `name`, joined by ",".
std::string headerValue(const halvora::quintar::HTTPHeaders& headers, const std::string& name)
{
    std::string joined;
    headers.forEach([&](auto, const std::string& entryName, const std::string& value) {
        if (strcasecmp(entryName.c_str(), name.c_str()) != 0)
            return;
        joined += (joined.empty() ? "" : ",") + value;
    });
    return joined;
}

std::string bodyText(const mossbank::IOBuf& body)
{
    std::string text;
    for (const mossbank::IOBuf* buf = &body;;) {
        text.append(reinterpret_cast<const char*>(buf->data()), buf->length());
        buf = buf->next();
        if (buf == &body)
            return text;
    }
}

// The client's side of the chain.
class ClientHandler : public ResponseHandler {
public:
    explicit ClientHandler(Log& log)
        : log_(log)
    {
    }
    void setRequestHandler(RequestHandler* handler) override { requestHandler = handler; }
    void onHeaders(Response& response) override { log_.push_back("client headers " + std::to_string(response.statusCode)); }
    void onBody(std::unique_ptr<mossbank::IOBuf> body) override { log_.push_back("client body " + bodyText(*body)); }
    void onEOM(const TransactionInfo& info, std::vector<TraceEvent>&& events) override
    {
        log_.push_back("client eom");
        this->info = info;
        this->events = std::move(events);
    }
    void onError(std::exception_ptr error, const TransactionInfo& info, std::vector<TraceEvent>&& events) override
    {
        log_.push_back("client error");
        this->error = error;
        this->info = info;
        this->events = std::move(events);
    }

    RequestHandler* requestHandler { nullptr };
    std::exception_ptr error;
    TransactionInfo info;
    std::vector<TraceEvent> events;

private:
    Log& log_;
};

// Stands for the adaptor at the end of the chain.
class LastHandler : public RequestHandler {
public:
    LastHandler(ResponseHandler* downstream, Log& log)
        : RequestHandler(downstream)
        , log_(log)
    {
        downstream->setRequestHandler(this);
    }
    ~LastHandler() override { log_.push_back("last destroyed"); }
    bool sendHeaders(Request& request) override
    {
        log_.push_back("last headers " + request.method + " " + request.url + " x-filter="
            + headerValue(request.headers, "X-Filter"));
        return true;
    }
    bool sendBody(std::unique_ptr<mossbank::IOBuf> body) override
    {
        log_.push_back("last body " + bodyText(*body));
        return bodyAnswer;
    }
    bool sendEOM() override
    {
        log_.push_back("last eom");
        return eomAnswer;
    }
    void cancel() override
    {
        log_.push_back("last cancel");
        delete this;
    }
    ResponseHandler* downstream() const { return downstream_; }

    bool bodyAnswer { true };
    bool eomAnswer { false };

private:
    Log& log_;
};

class NamedFilter : public BaseFilter {
public:
    NamedFilter(ResponseHandler* downstream, std::string name, Log& log)
        : BaseFilter(downstream)
        , name_(std::move(name))
        , log_(log)
    {
    }
    bool sendHeaders(Request& request) override
    {
        request.headers.add("X-Filter", name_);
        return upstream_->sendHeaders(request);
    }
    void onHeaders(Response& response) override
    {
        log_.push_back(name_ + " headers");
        downstream_->onHeaders(response);
    }
    RequestHandler* upstream() const { return upstream_; }
    ResponseHandler* downstream() const { return dynamic_cast<ResponseHandler*>(downstream_); }

protected:
    ~NamedFilter() override { log_.push_back(name_ + " destroyed"); }

private:
    std::string name_;
    Log& log_;
};

class LastFactory : public RequestHandlerFactory {
public:
    explicit LastFactory(Log& log)
        : log_(log)
    {
    }
    RequestHandler* newHandler(ResponseHandler* downstream) override
    {
        last = new LastHandler(downstream, log_);
        return last;
    }
    LastHandler* last { nullptr };

private:
    Log& log_;
};

// Owns the next factory of the chain, as filter factories do.
class FilterFactory : public RequestHandlerFactory {
public:
    FilterFactory(std::string name, std::unique_ptr<RequestHandlerFactory> next, Log& log)
        : name_(std::move(name))
        , next_(std::move(next))
        , log_(log)
    {
    }
    RequestHandler* newHandler(ResponseHandler* downstream) override
    {
        filter = new NamedFilter(downstream, name_, log_);
        return next_->newHandler(filter);
    }
    NamedFilter* filter { nullptr };

private:
    std::string name_;
    std::unique_ptr<RequestHandlerFactory> next_;
    Log& log_;
};

std::unique_ptr<mossbank::IOBuf> text(const std::string& s)
{
    auto buf = mossbank::IOBuf::create(s.size());
    memcpy(buf->writableData(), s.data(), s.size());
    buf->append(s.size());
    return buf;
}

// Client -> first -> second -> last.
class ChainTest : public ::testing::Test {
protected:
    ChainTest()
    {
        auto lastFactory = std::make_unique<LastFactory>(log);
        lastFactoryPtr = lastFactory.get();
        auto secondFactory = std::make_unique<FilterFactory>("second", std::move(lastFactory), log);
        secondFactoryPtr = secondFactory.get();
        head = std::make_unique<FilterFactory>("first", std::move(secondFactory), log);
        returned = head->newHandler(&client);
    }

    NamedFilter* first() const { return head->filter; }
    NamedFilter* second() const { return secondFactoryPtr->filter; }
    LastHandler* last() const { return lastFactoryPtr->last; }

    Log log;
    ClientHandler client { log };
    std::unique_ptr<FilterFactory> head;
    FilterFactory* secondFactoryPtr;
    LastFactory* lastFactoryPtr;
    RequestHandler* returned;
};

TEST_F(ChainTest, ConstructionLinksEveryElementBothWays)
{
    EXPECT_EQ(returned, last());
    EXPECT_EQ(client.requestHandler, first());
    EXPECT_EQ(first()->upstream(), second());
    EXPECT_EQ(second()->upstream(), last());
    EXPECT_EQ(last()->downstream(), second());
    EXPECT_EQ(second()->downstream(), first());
    EXPECT_EQ(first()->downstream(), &client);
    client.requestHandler->cancel();
}

TEST_F(ChainTest, RequestTravelsThroughFiltersWithAnswersUnchanged)
{
    Request request { "GET", "http://example.org/", {} };
    EXPECT_TRUE(client.requestHandler->sendHeaders(request));
    last()->bodyAnswer = false;
    EXPECT_FALSE(client.requestHandler->sendBody(text("one")));
    last()->bodyAnswer = true;
    EXPECT_TRUE(client.requestHandler->sendBody(text("two")));
    EXPECT_FALSE(client.requestHandler->sendEOM());
    last()->eomAnswer = true;
    EXPECT_TRUE(client.requestHandler->sendEOM());
    EXPECT_EQ(log,
        (Log { "last headers GET http://example.org/ x-filter=first,second", "last body one", "last body two",
            "last eom", "last eom" }));
    client.requestHandler->cancel();
}

TEST_F(ChainTest, ResponseEndsDestroyEveryFilterAfterForwarding)
{
    struct Case {
        const char* name;
        bool error;
    };
    for (Case c : { Case { "end of message", false }, Case { "error", true } }) {
        SCOPED_TRACE(c.name);
        if (!last()) {
            log.clear();
            returned = head->newHandler(&client);
        }
        Response response;
        response.statusCode = 200;
        last()->downstream()->onHeaders(response);
        last()->downstream()->onBody(text("hello"));

        TransactionInfo info;
        info.protocol = TransactionInfo::kSPDY3;
        info.connected = 1;
        info.bodyBytesReceived = 5;
        std::vector<TraceEvent> events { TraceEvent("dns_resolution", 7), TraceEvent("transport_connect", 8) };
        auto error = std::make_exception_ptr(std::runtime_error("stream reset"));
        ResponseHandler* toClient = last()->downstream();
        if (c.error)
            toClient->onError(error, info, std::move(events));
        else
            toClient->onEOM(info, std::move(events));

        Log expected { "second headers", "first headers", "client headers 200", "client body hello",
            c.error ? "client error" : "client eom", "first destroyed", "second destroyed" };
        EXPECT_EQ(log, expected);
        if (c.error) {
            EXPECT_EQ(client.error, error);
        }
        EXPECT_EQ(client.info.protocol, TransactionInfo::kSPDY3);
        EXPECT_EQ(client.info.connected, 1);
        EXPECT_EQ(client.info.bodyBytesReceived, 5u);
        ASSERT_EQ(client.events.size(), 2u);
        EXPECT_EQ(client.events[0].getID(), 7u);
        EXPECT_EQ(client.events[1].getName(), "transport_connect");
        // The stand-in for the adaptor does not destroy itself on these.
        delete lastFactoryPtr->last;
        lastFactoryPtr->last = nullptr;
    }
}

TEST_F(ChainTest, CancelTravelsToTheEndAndReportsNothing)
{
    client.requestHandler->cancel();
    EXPECT_EQ(log, (Log { "last cancel", "last destroyed", "second destroyed", "first destroyed" }));
}

TEST(TransactionInfoTest, StartsEmptyAndMapsProtocolNames)
{
    TransactionInfo info;
    EXPECT_EQ(info.protocol, TransactionInfo::kNoTransaction);
    EXPECT_EQ(info.connected | info.newConnection | info.headersSent | info.headersReceived, 0);
    EXPECT_FALSE(info.peerAddress.isInitialized());
    struct Case {
        const char* name;
        uint8_t value;
    };
    for (Case c : { Case { "spdy/2", 1 }, Case { "spdy/3", 2 }, Case { "spdy/3.1", 3 }, Case { "http/1.1", 0 },
             Case { "", 0 }, Case { "spdy/4", 0 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransactionInfo::protocolFromName(c.name), c.value);
    }
}

TEST(RequestHandlerDeathTest, NullDownstreamIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Log log;
    EXPECT_DEATH(new NamedFilter(nullptr, "f", log), "'downstream' Must be non NULL");
}

} // namespace
