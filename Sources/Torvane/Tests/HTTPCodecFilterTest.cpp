// The codec filter chain: where calls and callbacks travel, callback
// installation, removal of filters and destruction of the chain.
#include <ti/quintar/lib/http/codec/HTTPCodecFilter.h>
#include <ti/quintar/lib/utils/FilterChain.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace halvora::quintar;

namespace {

using Log = std::vector<std::string>;

// A codec that records calls and can emit callbacks.
class FakeCodec : public HTTPCodec {
public:
    FakeCodec(Log& log)
        : log_(log)
    {
    }
    ~FakeCodec() override { log_.push_back("~codec"); }

    void emitMessageComplete(StreamID stream) { callback_->onMessageComplete(stream, false); }
    Callback* callback() const { return callback_; }
    int setCallbackCount = 0;

    const std::string& getCodecProtocolString() const override { return protocol_; }
    TransportDirection getTransportDirection() const override { return TransportDirection::UPSTREAM; }
    StreamID createStream() override { return ++lastStream_; }
    void setCallback(Callback* callback) override
    {
        ++setCallbackCount;
        callback_ = callback;
    }
    bool isBusy() const override { return false; }
    bool hasPartialTransaction() const override { return false; }
    void setParserPaused(bool) override {}
    size_t onIngress(const mossbank::IOBuf& buf) override
    {
        log_.push_back("codec");
        return buf.length();
    }
    void onIngressEOF() override {}
    bool isReusable() const override { return true; }
    bool closesOnEgressComplete() const override { return false; }
    bool supportsParallelRequests() const override { return false; }
    void generateHeader(StreamID, mossbank::IOBufQueue&, const HTTPMessage&, StreamID, HTTPHeaderSize*) override {}
    size_t generateBody(StreamID, mossbank::IOBufQueue&, std::unique_ptr<mossbank::IOBuf>, bool) override
    {
        return 0;
    }
    size_t generateChunkHeader(StreamID, mossbank::IOBufQueue&, size_t) override { return 0; }
    size_t generateChunkTerminator(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateTrailers(StreamID, mossbank::IOBufQueue&, const HTTPHeaders&) override { return 0; }
    size_t generateEOM(StreamID, mossbank::IOBufQueue&) override { return 0; }
    size_t generateRstStream(StreamID, mossbank::IOBufQueue&, ErrorCode code) override
    {
        return static_cast<size_t>(code);
    }

private:
    Log& log_;
    std::string protocol_ {"fake/1"};
    Callback* callback_ {nullptr};
    StreamID lastStream_ {0};
};

class RecordingFilter : public PassThroughHTTPCodecFilter {
public:
    RecordingFilter(Log& log, std::string name, bool calls = true, bool callbacks = true)
        : PassThroughHTTPCodecFilter(calls, callbacks)
        , log_(log)
        , name_(std::move(name))
    {
    }
    ~RecordingFilter() override { log_.push_back("~" + name_); }

    size_t onIngress(const mossbank::IOBuf& buf) override
    {
        log_.push_back(name_);
        return PassThroughHTTPCodecFilter::onIngress(buf);
    }
    void onMessageComplete(StreamID stream, bool upgrade) override
    {
        log_.push_back(name_);
        PassThroughHTTPCodecFilter::onMessageComplete(stream, upgrade);
    }

private:
    Log& log_;
    std::string name_;
};

class FakeSession : public HTTPCodec::Callback {
public:
    explicit FakeSession(Log& log)
        : log_(log)
    {
    }
    void onMessageBegin(HTTPCodec::StreamID, HTTPMessage*) override {}
    void onHeadersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPMessage>) override {}
    void onBody(HTTPCodec::StreamID, std::unique_ptr<mossbank::IOBuf>) override {}
    void onTrailersComplete(HTTPCodec::StreamID, std::unique_ptr<HTTPHeaders>) override {}
    void onMessageComplete(HTTPCodec::StreamID stream, bool) override
    {
        log_.push_back("session:" + std::to_string(stream));
    }
    void onError(HTTPCodec::StreamID, const HTTPException&, bool) override {}
    uint32_t numOutgoingStreams() const override { return 7; }

private:
    Log& log_;
};

struct ChainFixture : ::testing::Test {
    ChainFixture()
        : session(log)
        , codec(new FakeCodec(log))
        , chain(std::make_unique<HTTPCodecFilterChain>(std::unique_ptr<HTTPCodec>(codec)))
        , ingress(mossbank::IOBuf::create(8))
    {
        ingress->append(3);
    }

    Log takeLog()
    {
        Log out;
        out.swap(log);
        return out;
    }

    Log log;
    FakeSession session;
    FakeCodec* codec;
    std::unique_ptr<HTTPCodecFilterChain> chain;
    std::unique_ptr<mossbank::IOBuf> ingress;
};

} // namespace

TEST_F(ChainFixture, WithoutFiltersTheHeadReachesTheCodec)
{
    EXPECT_EQ(chain->call(), codec);
    chain->setCallback(&session);
    EXPECT_EQ(codec->callback(), &session);

    EXPECT_EQ(chain->call()->onIngress(*ingress), 3u);
    EXPECT_EQ(chain->onIngress(*ingress), 3u);
    EXPECT_EQ((*chain)->getCodecProtocolString(), "fake/1");
    EXPECT_EQ(chain->createStream(), 1u);
    codec->emitMessageComplete(5);
    EXPECT_EQ(takeLog(), (Log {"codec", "codec", "session:5"}));
}

TEST_F(ChainFixture, CallsVisitLaterFiltersFirstAndCallbacksTheReverse)
{
    chain->addFilter(std::make_unique<RecordingFilter>(log, "checks"));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "flow"));
    chain->setCallback(&session);

    chain->call()->onIngress(*ingress);
    codec->emitMessageComplete(1);
    EXPECT_EQ(takeLog(), (Log {"flow", "checks", "codec", "checks", "flow", "session:1"}));

    // Everything a filter does not override passes through unchanged.
    EXPECT_EQ(chain->call()->createStream(), 1u);
    EXPECT_EQ(chain->call()->getTransportDirection(), TransportDirection::UPSTREAM);
    mossbank::IOBufQueue writeBuf;
    EXPECT_EQ(chain->call()->generateRstStream(1, writeBuf, ErrorCode::CANCEL), 5u);
    auto* codecCallback = codec->callback();
    ASSERT_NE(codecCallback, &session);
    EXPECT_EQ(codecCallback->numOutgoingStreams(), 7u);
}

TEST_F(ChainFixture, CallbackSetBeforeFiltersStillReachesTheSession)
{
    chain->setCallback(&session);
    chain->addFilter(std::make_unique<RecordingFilter>(log, "checks"));
    codec->emitMessageComplete(2);
    EXPECT_EQ(takeLog(), (Log {"checks", "session:2"}));
}

TEST_F(ChainFixture, SettingTheSameCallbackAgainDoesNothing)
{
    chain->addFilter(std::make_unique<RecordingFilter>(log, "checks"));
    chain->setCallback(&session);
    int before = codec->setCallbackCount;
    chain->setCallback(&session);
    EXPECT_EQ(codec->setCallbackCount, before);

    auto* filter = dynamic_cast<PassThroughHTTPCodecFilter*>(codec->callback());
    ASSERT_NE(filter, nullptr);
    filter->setCallback(&session);
    EXPECT_EQ(codec->setCallbackCount, before);

    // Clearing the chain's callback unhooks the codec.
    chain->setCallback(nullptr);
    EXPECT_EQ(codec->callback(), nullptr);
    chain->setCallback(&session);
    codec->emitMessageComplete(3);
    EXPECT_EQ(takeLog(), (Log {"checks", "session:3"}));
}

TEST_F(ChainFixture, FiltersWantingOnlyCallsOrOnlyCallbacksAreSkippedOtherwise)
{
    chain->addFilter(std::make_unique<RecordingFilter>(log, "both"));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "callsOnly", true, false));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "callbacksOnly", false, true));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "neither", false, false));
    chain->setCallback(&session);

    chain->call()->onIngress(*ingress);
    codec->emitMessageComplete(4);
    EXPECT_EQ(takeLog(), (Log {"callsOnly", "both", "codec", "both", "callbacksOnly", "session:4"}));
}

TEST_F(ChainFixture, DestroyingTheHeadDeletesEveryElementOnceFromTheTop)
{
    chain->addFilter(std::make_unique<RecordingFilter>(log, "checks"));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "calls", true, false));
    chain->addFilter(std::make_unique<RecordingFilter>(log, "flow"));
    chain->setCallback(&session);
    takeLog();
    chain.reset();
    EXPECT_EQ(takeLog(), (Log {"~flow", "~calls", "~checks", "~codec"}));
}

TEST(HTTPCodecFilterChainDeathTest, NullCodecIsFatal)
{
    EXPECT_DEATH(HTTPCodecFilterChain(std::unique_ptr<HTTPCodec>()), "'destination.release\\(\\)' Must be non NULL");
}

// A non-owning chain over a small interface pair, where single filters can
// be removed while the chain keeps working.
namespace {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void onEvent(Log& log) = 0;
};

class Service {
public:
    virtual ~Service() = default;
    virtual void setListener(Listener* listener) = 0;
    virtual void request(Log& log) = 0;
};

using ServiceFilter = GenericFilter<Service, Listener, &Service::setListener, false>;

class PassThroughServiceFilter : public ServiceFilter {
public:
    // The head's constructor.
    PassThroughServiceFilter(bool calls, bool callbacks)
        : PassThroughServiceFilter("head", calls, callbacks)
    {
    }
    PassThroughServiceFilter(std::string name, bool calls, bool callbacks)
        : ServiceFilter(calls, callbacks)
        , name_(std::move(name))
    {
    }
    void setListener(Listener* listener) override { setCallbackInternal(listener); }
    void request(Log& log) override
    {
        log.push_back(name_);
        call_->request(log);
    }
    void onEvent(Log& log) override
    {
        log.push_back(name_);
        callback_->onEvent(log);
    }

private:
    std::string name_;
};

class ServiceChain : public FilterChain<Service, Listener, PassThroughServiceFilter, &Service::setListener, false> {
public:
    using FilterChain::FilterChain;
    void setListener(Listener* listener) override
    {
        if (listener == callback_)
            return;
        callback_ = listener;
        callbackSource_->setListener(listener);
    }
};

class EndService : public Service {
public:
    void setListener(Listener* listener) override { listener_ = listener; }
    void request(Log& log) override { log.push_back("end"); }
    void fire(Log& log) { listener_->onEvent(log); }
    Listener* listener_ {nullptr};
};

class User : public Listener {
public:
    void onEvent(Log& log) override { log.push_back("user"); }
};

} // namespace

TEST(FilterChain, RemovingFiltersRejoinsTheirNeighbours)
{
    struct Case {
        const char* removed;
        Log calls;
        Log callbacks;
    } cases[] = {
        {"a", {"c", "b", "end"}, {"b", "d", "user"}},
        {"b", {"c", "a", "end"}, {"a", "d", "user"}},
        {"c", {"b", "a", "end"}, {"a", "b", "d", "user"}},
        {"d", {"c", "b", "a", "end"}, {"a", "b", "user"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        auto* end = new EndService();
        std::unique_ptr<Service> owned(end);
        User user;
        ServiceChain chain(std::move(owned));
        auto* a = new PassThroughServiceFilter("a", true, true);
        auto* b = new PassThroughServiceFilter("b", true, true);
        auto* cf = new PassThroughServiceFilter("c", true, false);
        auto* d = new PassThroughServiceFilter("d", false, true);
        chain.addFilter(std::unique_ptr<ServiceChain::Filter>(a));
        chain.addFilter(std::unique_ptr<ServiceChain::Filter>(b));
        chain.addFilter(std::unique_ptr<ServiceChain::Filter>(cf));
        chain.addFilter(std::unique_ptr<ServiceChain::Filter>(d));
        chain.setListener(&user);

        std::map<std::string, PassThroughServiceFilter*> filters {{"a", a}, {"b", b}, {"c", cf}, {"d", d}};
        delete filters[c.removed];
        filters.erase(c.removed);

        Log log;
        chain.call()->request(log);
        EXPECT_EQ(log, c.calls);
        log.clear();
        end->fire(log);
        EXPECT_EQ(log, c.callbacks);

        // The head still knows where to install its callback.
        chain.setListener(nullptr);
        EXPECT_EQ(end->listener_, nullptr);
        chain.setListener(&user);
        log.clear();
        end->fire(log);
        EXPECT_EQ(log, c.callbacks);

        for (auto& [name, filter] : filters)
            delete filter;
        Log direct;
        chain.call()->request(direct);
        EXPECT_EQ(direct, (Log {"end"}));
        delete end;
    }
}
