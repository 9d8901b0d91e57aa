// Reachability: the status and state tables, the announcer's transitions
// and subscriptions, the transition's coding, and a target observed on the
// main run loop.
#include <HVReachability/HVReachability.h>
#include <HVReachability/HVReachabilityAnnouncer.h>

#include <Foundation/NSData.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr uint32_t kReachable = kSCNetworkReachabilityFlagsReachable;
constexpr uint32_t kWWAN = kSCNetworkReachabilityFlagsIsWWAN;
constexpr uint32_t kRequired = kSCNetworkReachabilityFlagsConnectionRequired;
constexpr uint32_t kOnTraffic = kSCNetworkReachabilityFlagsConnectionOnTraffic;
constexpr uint32_t kIntervention = kSCNetworkReachabilityFlagsInterventionRequired;
constexpr uint32_t kDirect = kSCNetworkReachabilityFlagsIsDirect;

class TransitionRecorder : public NSObject, public HVReachabilityListener {
    OBJC_CLASS(TransitionRecorder, NSObject, HVReachabilityListener)
public:
    void reachabilityStateChanged(HVReachabilityStateTransition* transition) override
    {
        Locker locker { m_lock };
        transitions.push_back(transition);
    }
    std::vector<Ref<HVReachabilityStateTransition>> take()
    {
        Locker locker { m_lock };
        return std::exchange(transitions, {});
    }
    Lock m_lock;
    std::vector<Ref<HVReachabilityStateTransition>> transitions GUARDED_BY(m_lock);
};

class StatusObserver : public NSObject {
    OBJC_CLASS(StatusObserver, NSObject)
public:
    void observeValueForKeyPath(NSString* keyPath, NSObject*, NSDictionary*, void*) override { changes.push_back(str(keyPath)); }
    std::vector<std::string> changes;
};

}

OBJC_REGISTER_CLASS(TransitionRecorder)
OBJC_REGISTER_CLASS(StatusObserver)

namespace {

class HVReachabilityTest : public testing::Test {
protected:
    void TearDown() override { SCNetworkReachabilitySetSimulatedFlags(std::nullopt); }
};

TEST_F(HVReachabilityTest, FlagsGiveTheStatusAndTheAnnouncersState)
{
    Ref<HVReachability> internet = HVReachability::reachabilityForInternetConnection();
    Ref<HVReachability> localWiFi = HVReachability::reachabilityForLocalWiFi();
    struct Case {
        uint32_t flags;
        uint32_t status;
        uint32_t state;
        uint32_t localWiFiStatus;
    } cases[] = {
        { 0, HVReachabilityStatusNone, HVReachabilityStateNone, 0 },
        { kWWAN | kRequired, HVReachabilityStatusNone, HVReachabilityStateNone, 0 },
        { kReachable | kWWAN, HVReachabilityStatusCellular, HVReachabilityStateCellular, 0 },
        { kReachable, HVReachabilityStatusWiFi, HVReachabilityStateWiFi, 0 },
        { kReachable | kRequired, HVReachabilityStatusNone, HVReachabilityStateNone, 0 },
        { kReachable | kRequired | kOnTraffic, HVReachabilityStatusWiFi, HVReachabilityStateWiFi, 0 },
        { kReachable | kRequired | kOnTraffic | kIntervention, HVReachabilityStatusNone, HVReachabilityStateNone, 0 },
        { kReachable | kDirect, HVReachabilityStatusWiFi, HVReachabilityStateWiFi, HVReachabilityStatusWiFi },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(internet->statusForFlags(c.flags), c.status);
        EXPECT_EQ(HVReachabilityAnnouncer::stateForFlags(c.flags), c.state);
        EXPECT_EQ(localWiFi->statusForFlags(c.flags), c.localWiFiStatus);
    }
    EXPECT_EQ(str(HVReachabilityStateString(3)), "wifi");
    EXPECT_EQ(str(HVReachabilityStateString(1)), "cell");
    EXPECT_EQ(str(HVReachabilityStateString(0)), "none");
    EXPECT_EQ(str(HVReachabilityStatusString(2)), "cell");
    EXPECT_EQ(str(HVReachabilityStatusString(5)), "unknown");
}

TEST_F(HVReachabilityTest, TheAnnouncerTellsEachNewTransitionAndNewListenersTheLastOne)
{
    SCNetworkReachabilitySetSimulatedFlags(kReachable | kWWAN);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    auto announcer = make<HVReachabilityAnnouncer>(SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<sockaddr*>(&address)).get());
    auto first = make<TransitionRecorder>();
    Ref<HVReachabilityListenerAnnouncerSubcription> subscription = announcer->addSubscription(Id<HVReachabilityListener>(first));
    EXPECT_FALSE(announcer->addSubscription(nullptr));
    announcer->flushInternalDispatchQueue();
    std::vector<Ref<HVReachabilityStateTransition>> heard = first->take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0]->isEqual(make<HVReachabilityStateTransition>(0, 1, kReachable | kWWAN))) << str(heard[0]);
    EXPECT_TRUE(heard[0]->isSmall());
    EXPECT_EQ(str(heard[0]->currentStateAsString()), "cell");

    // Changes of the platform's flags; the same flags twice are one change,
    // other flags with the same state are one too.
    SCNetworkReachabilitySetSimulatedFlags(kReachable);
    announcer->flushInternalDispatchQueue();
    HVReachabilityAnnouncer::simulateFlags(kReachable, announcer);
    HVReachabilityAnnouncer::simulateFlags(kReachable | kDirect, announcer);
    announcer->flushInternalDispatchQueue();
    heard = first->take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0]->isEqual(make<HVReachabilityStateTransition>(1, 2, kReachable)));
    EXPECT_TRUE(heard[1]->isEqual(make<HVReachabilityStateTransition>(2, 2, kReachable | kDirect)));
    EXPECT_TRUE(announcer->announcedState()->isEqual(heard[1]));
    EXPECT_TRUE(announcer->currentState_RACEY_STATE_USE_WITH_CAUTION()->isEqual(heard[1]));

    auto late = make<TransitionRecorder>();
    announcer->addSubscription(Id<HVReachabilityListener>(late));
    HVReachabilityAnnouncer::simulateFlags(0, announcer);
    announcer->flushInternalDispatchQueue();
    heard = late->take();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0]->isEqual(make<HVReachabilityStateTransition>(2, 2, kReachable | kDirect)));
    EXPECT_TRUE(heard[1]->isNone());
    EXPECT_EQ(announcer->numOfSubscriptions(), 2u);

    late = nullptr;
    EXPECT_EQ(announcer->numOfSubscriptions(), 1u);
    announcer->removeSubscription(subscription);
    EXPECT_EQ(announcer->numOfSubscriptions(), 0u);
    EXPECT_TRUE(str(announcer).starts_with("HVReachabilityAnnouncer 0x"));
}

TEST_F(HVReachabilityTest, TransitionsCodeTheirNumbersAndCompareByThem)
{
    auto transition = make<HVReachabilityStateTransition>(1, 2, 0x40002);
    Ref<NSObject> decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(transition));
    ASSERT_TRUE(dyn_cast<HVReachabilityStateTransition>(decoded.get()));
    EXPECT_TRUE(decoded->isEqual(transition));
    EXPECT_EQ(decoded->hash(), transition->hash());
    EXPECT_FALSE(transition->isEqual(make<HVReachabilityStateTransition>(1, 2, 0x2)));
    EXPECT_EQ(transition->copy().get(), static_cast<NSObject*>(transition.get()));
    EXPECT_TRUE(str(transition).ends_with(", current, small, 0, large, 1, networkReachabilityFlags, 0x40002>")) << str(transition);
}

TEST_F(HVReachabilityTest, AnObservedTargetUpdatesItsFlagsAndPostsOnTheRunLoop)
{
    SCNetworkReachabilitySetSimulatedFlags(kReachable);
    Ref<HVReachability> reachability = HVReachability::reachabilityForInternetConnection();
    int posts = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(kNetworkReachabilityChangedNotification, reachability, nullptr,
        [&](NSNotification*) { ++posts; });
    auto observer = make<StatusObserver>();
    reachability->addObserver(observer, NSSTR("status"), 0, nullptr);
    ASSERT_TRUE(reachability->startObservingOnRunLoop(nullptr));
    EXPECT_EQ(reachability->runLoopRef(), CFRunLoopGetMain());
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(reachability->status(), HVReachabilityStatusWiFi);
    EXPECT_EQ(observer->changes, (std::vector<std::string> { "status" }));

    SCNetworkReachabilitySetSimulatedFlags(kReachable | kWWAN);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return posts == 2; }));
    EXPECT_EQ(reachability->flags(), kReachable | kWWAN);
    EXPECT_EQ(reachability->status(), HVReachabilityStatusCellular);
    EXPECT_EQ(observer->changes.size(), 2u);

    reachability->stopObserving();
    SCNetworkReachabilitySetSimulatedFlags(0);
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(posts, 2);
    reachability->removeObserver(observer, NSSTR("status"));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace
