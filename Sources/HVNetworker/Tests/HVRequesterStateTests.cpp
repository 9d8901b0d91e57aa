// Requester states: derived copies that only set fields, their description,
// and the announcer that hands finalized states to its listeners in order.
#include <HVNetworker/HVRequesterState.h>
#include <HVNetworker/HVRequesterStateAnnouncer.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>
#include <ObjC/Lock.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

using namespace HV::HVRequesterState;

class StateListener : public NSObject, public HVRequesterStateListener {
    OBJC_CLASS(StateListener, NSObject, HVRequesterStateListener)
public:
    void stateFinalized(HVRequesterState* state) override
    {
        Locker locker { m_lock };
        m_times.push_back(state->requestAddTime());
    }
    std::vector<double> times() const
    {
        Locker locker { m_lock };
        return m_times;
    }

private:
    mutable Lock m_lock;
    std::vector<double> m_times GUARDED_BY(m_lock);
};

} // namespace

OBJC_REGISTER_CLASS(StateListener)

namespace {

// What follows the inherited description.
std::string fields(HVRequesterState* state)
{
    std::string text = str(state->description());
    size_t colon = text.find(">:");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

TEST(HVRequesterState, DerivedStatesSetFieldsAndLeaveTheirSourceAlone)
{
    auto fresh = make<HVRequesterState>();
    EXPECT_EQ(fields(fresh.get()), ">");
    EXPECT_EQ(str(fresh->description()).rfind("<<HVRequesterState: 0x", 0), 0u) << str(fresh->description());

    Ref<HVRequesterState> queued = fresh->stateBySetting([](HVRequesterState::Record& record) { record.set<RequestAddTime>(12.5); });
    EXPECT_EQ(fields(queued.get()), " (QueueTime:12.5)>");
    EXPECT_TRUE(queued->wasSetRequestAddTime());
    EXPECT_FALSE(fresh->wasSetRequestAddTime());

    Ref<HVRequesterState> sent = queued->stateBySetting([](HVRequesterState::Record& record) {
        record.set<HttpRequestHeaders>(NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("X-Secret")));
        record.set<RequestBeginTime>(13);
        record.set<BytesUp>(uint64_t(1) << 40);
        record.set<DidUseSPDY>(false);
        record.set<Url>(nullptr);
    });
    EXPECT_EQ(fields(sent.get()), " (RequestBeginTime:13) (QueueTime:12.5) (BytesUp:1099511627776) (DidUseSPDY:NO) (Url:nil)>");
    EXPECT_EQ(sent->bytesUp(), int64_t(1) << 40);
    EXPECT_TRUE(sent->httpRequestHeaders());
    EXPECT_EQ(sent->requestAddTime(), 12.5);

    // Set-when-unset gives the same object when the field is there already.
    EXPECT_EQ(sent->stateBySettingIfUnset<RequestBeginTime>(99).get(), sent.get());
    Ref<HVRequesterState> filled = sent->stateBySettingIfUnset<RequestEndTime>(sent->requestBeginTime());
    EXPECT_NE(filled.get(), sent.get());
    EXPECT_EQ(filled->requestEndTime(), 13);
    EXPECT_EQ(fields(filled.get()),
        " (RequestBeginTime:13) (RequestEndTime:13) (QueueTime:12.5) (BytesUp:1099511627776) (DidUseSPDY:NO) (Url:nil)>");

    Ref<HVRequesterState> finished = filled->stateBySetting([](HVRequesterState::Record& record) {
        record.set<Url>(NSURL::URLWithString(NSSTR("https://localhost/me")));
        record.set<Success>(true);
    });
    EXPECT_NE(fields(finished.get()).find(" (Url:https://localhost/me) (Success:YES)>"), std::string::npos);
    EXPECT_FALSE(finished->wasSetExpectedBytesDownOnWire());
    EXPECT_FALSE(finished->didStreamResults());
}

TEST(HVRequesterStateAnnouncer, ListenersGetEveryStateInOrder)
{
    auto announcer = make<HVRequesterStateAnnouncer>();
    auto listener = make<StateListener>();
    auto state = [](double time) {
        return make<HVRequesterState>()->stateBySetting([time](HVRequesterState::Record& record) { record.set<RequestAddTime>(time); });
    };
    // Added and announced right after from the same queue: it hears it.
    announcer->addListener(listener.get());
    for (double time : { 1.0, 2.0, 3.0 })
        announcer->processFinalizedState(state(time).get());
    {
        auto released = make<StateListener>();
        announcer->addListener(released.get());
    }
    announcer->simulateState(state(4).get());
    announcer->removeListener(listener.get());
    announcer->processFinalizedState(state(5).get());
    announcer->flushInternalQueue();
    EXPECT_EQ(listener->times(), (std::vector<double> { 1, 2, 3, 4 }));
    EXPECT_EQ(HVRequesterStateAnnouncer::sharedInstance(), HVRequesterStateAnnouncer::sharedInstance());
}

TEST(HVRequesterStateAnnouncer, AnotherObjectIsReportedAndNotAnnounced)
{
    ScopedSoftAssertCapture capture;
    auto announcer = make<HVRequesterStateAnnouncer>();
    auto listener = make<StateListener>();
    announcer->addListener(listener.get());
    announcer->processFinalizedState(NSSTR("not a state"));
    announcer->flushInternalQueue();
    EXPECT_EQ(capture.takeAssertions().size(), 1u);
    EXPECT_TRUE(listener->times().empty());
}

} // namespace
