// Slots and the request queue: how many requests of each kind may run, the
// order in which waiting requests start and the priority they start with.
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVNetworkerRequestQueue.h>
#include <HVNetworker/HVNetworkerSlots.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

enum class Kind { SPDY, Preempting, Prefetch, Ordinary };

Ref<HVNetworkerRequest> request(Kind kind, const char* name = "")
{
    auto request = make<HVNetworkerRequest>(nullptr);
    request->setName(ns(name));
    request->setDisableSPDY(kind != Kind::SPDY);
    request->setPreemptsOtherRequests(kind == Kind::Preempting);
    if (kind == Kind::Prefetch)
        request->setOrder(HVNetworkerRequestOrderPrefetch);
    return request;
}

// Free slots: prefetch, non-prefetch, preemptive.
std::vector<int32_t> freeSlots(HVNetworkerSlots* slots)
{
    return { slots->prefetchSlots(), slots->nonPrefetchSlots(), slots->preemptiveSlots() };
}

using HVNetworkerSlotsTest = SoftAssertCapture;

TEST_F(HVNetworkerSlotsTest, OrdinaryRequestsFillTheLimitAndOnePreemptingRequestGoesBeyond)
{
    auto slots = make<HVNetworkerSlots>(0.8f, 10);
    EXPECT_EQ(freeSlots(slots.get()), (std::vector<int32_t> { 8, 2, 1 }));
    std::vector<Ref<HVNetworkerRequest>> held;
    const std::vector<std::vector<int32_t>> after {
        { 8, 1, 1 }, { 8, 0, 1 }, { 7, 0, 1 }, { 6, 0, 1 }, { 5, 0, 1 }, { 4, 0, 1 }, { 3, 0, 1 }, { 2, 0, 1 }, { 1, 0, 1 }, { 0, 0, 1 },
    };
    for (const auto& expected : after) {
        held.push_back(request(Kind::Ordinary));
        EXPECT_TRUE(slots->checkoutSlotForRequest(held.back().get()));
        EXPECT_EQ(freeSlots(slots.get()), expected);
    }
    EXPECT_FALSE(slots->checkoutSlotForRequest(request(Kind::Ordinary).get()));
    EXPECT_FALSE(slots->checkoutSlotForRequest(request(Kind::Prefetch).get()));
    held.push_back(request(Kind::Preempting));
    EXPECT_TRUE(slots->checkoutSlotForRequest(held.back().get()));
    EXPECT_FALSE(slots->checkoutSlotForRequest(request(Kind::Preempting).get()));
    EXPECT_TRUE(slots->checkoutSlotForRequest(request(Kind::SPDY).get()));
    EXPECT_FALSE(slots->hasAvailableSlots());

    // A check-in frees the slot for the next check-out from the same thread.
    slots->checkinSlotForRequest(held.front().get());
    EXPECT_TRUE(slots->checkoutSlotForRequest(request(Kind::Ordinary).get()));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVNetworkerSlotsTest, EachKindUsesItsShare)
{
    struct Case {
        const char* name;
        float factor;
        uint32_t concurrency;
        std::vector<Kind> checkedOut;
        std::vector<int32_t> free;
    };
    const Case cases[] = {
        { "eight prefetch", 0.8f, 10, std::vector<Kind>(8, Kind::Prefetch), { 0, 2, 1 } },
        { "two preempting", 0.8f, 10, { Kind::Preempting, Kind::Preempting }, { 8, 1, 0 } },
        { "ordinary beyond reserve", 0.8f, 10, { Kind::Ordinary, Kind::Ordinary, Kind::Ordinary, Kind::Prefetch }, { 6, 0, 1 } },
        { "concurrency 5", 0.8f, 5, {}, { 4, 1, 1 } },
        { "concurrency 0", 0.8f, 0, {}, { 0, 0, 0 } },
        { "SPDY never counts", 0.8f, 10, std::vector<Kind>(20, Kind::SPDY), { 8, 2, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slots = make<HVNetworkerSlots>(c.factor, c.concurrency);
        std::vector<Ref<HVNetworkerRequest>> held;
        for (Kind kind : c.checkedOut) {
            held.push_back(request(kind));
            EXPECT_TRUE(slots->checkoutSlotForRequest(held.back().get()));
        }
        EXPECT_EQ(freeSlots(slots.get()), c.free);
    }

    auto prefetchFull = make<HVNetworkerSlots>(0.8f, 10);
    std::vector<Ref<HVNetworkerRequest>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(request(Kind::Prefetch));
        EXPECT_TRUE(prefetchFull->checkoutSlotForRequest(held.back().get()));
    }
    EXPECT_FALSE(prefetchFull->checkoutSlotForRequest(request(Kind::Prefetch).get()));
    for (int i = 0; i < 2; ++i) {
        held.push_back(request(Kind::Ordinary));
        EXPECT_TRUE(prefetchFull->checkoutSlotForRequest(held.back().get()));
    }
    auto zero = make<HVNetworkerSlots>(0.8f, 0);
    EXPECT_FALSE(zero->checkoutSlotForRequest(request(Kind::Preempting).get()));
    EXPECT_TRUE(zero->checkoutSlotForRequest(request(Kind::SPDY).get()));
}

TEST_F(HVNetworkerSlotsTest, ReleasedRequestsAndBadCheckInsLeaveTheCountsRight)
{
    auto slots = make<HVNetworkerSlots>(0.8f, 10);
    {
        auto gone = request(Kind::Ordinary);
        EXPECT_TRUE(slots->checkoutSlotForRequest(gone.get()));
        EXPECT_EQ(freeSlots(slots.get()), (std::vector<int32_t> { 8, 1, 1 }));
    }
    // A request released without its check-in drops out at the next count.
    EXPECT_EQ(str(slots->_stateOfUsedSlots()->description()), "(\n    0,\n    0,\n    0\n)");
    auto stranger = request(Kind::Ordinary);
    slots->checkinSlotForRequest(stranger.get());
    EXPECT_EQ(freeSlots(slots.get()), (std::vector<int32_t> { 8, 2, 1 }));
    EXPECT_EQ(takeAssertions().size(), 1u);

    slots->setPrefetchFactor(1.5f);
    EXPECT_EQ(slots->prefetchFactor(), 1.0f);
    slots->setPrefetchFactor(-0.2f);
    EXPECT_EQ(slots->prefetchFactor(), 0.0f);
    slots->setConcurrency(4);
    EXPECT_EQ(freeSlots(slots.get()), (std::vector<int32_t> { 0, 4, 1 }));
    std::string text = str(slots->description());
    EXPECT_NE(text.find(" prefetchFactor:0.000000 concurrency:4 free slots:(0, 4, 1) used slots:(0, 0, 0)>"), std::string::npos) << text;
}

std::vector<std::string> names(NSArray* requests)
{
    std::vector<std::string> result;
    for (NSUInteger i = 0; requests && i < requests->count(); ++i)
        result.push_back(str(cast<HVNetworkerRequest>(requests->objectAtIndex(i))->name()));
    return result;
}

HVScenePath scene(uint32_t x)
{
    HVScenePath path {};
    path.x = x;
    return path;
}

TEST(HVNetworkerRequestQueue, WaitingRequestsStartInSortedOrderWithTheirPriorities)
{
    auto queue = make<HVNetworkerRequestQueue>();
    auto slots = make<HVNetworkerSlots>(0.8f, 10);
    EXPECT_FALSE(queue->nextRequestsWithSlots(slots.get(), nullptr));

    std::vector<Ref<HVNetworkerRequest>> requests;
    auto add = [&](Kind kind, const char* name, HVScenePath path, int32_t order, double time, uint32_t retries = 0) {
        auto made = request(kind, name);
        made->setScenePath(path);
        made->setOrder(kind == Kind::Prefetch ? HVNetworkerRequestOrderPrefetch : order);
        made->setRequestTime(time);
        made->setRetryCount(retries);
        queue->addRequest(made.get());
        requests.push_back(made);
    };
    add(Kind::Ordinary, "background", kHVScenePathBackground, 0, 1);
    add(Kind::Ordinary, "retried-near", scene(5), 0, 1, 1);
    add(Kind::Ordinary, "far", scene(40), 0, 1);
    add(Kind::Ordinary, "near-early", scene(6), 0, 1);
    add(Kind::Ordinary, "near-late", scene(6), 0, 2);
    add(Kind::Ordinary, "near-first", scene(6), HVNetworkerRequestOrderFirst, 0);
    add(Kind::Prefetch, "prefetch", scene(6), 0, 1);
    add(Kind::Preempting, "preempting", kHVScenePathBackground, 0, 1);
    add(Kind::SPDY, "spdy", kHVScenePathBackground, 0, 1);
    add(Kind::Ordinary, "active", scene(5), 0, 1);

    auto wrapper = make<HVScenePathWrapper>(scene(5));
    Ref<NSArray> started = queue->nextRequestsWithSlots(slots.get(), wrapper.get());
    EXPECT_EQ(names(started.get()), (std::vector<std::string> {
        "spdy", "preempting", "active", "near-first", "near-late", "near-early", "prefetch", "far", "background", "retried-near" }));
    EXPECT_EQ(queue->count(), 0u);
    std::map<std::string, uint32_t> priorities;
    for (auto& made : requests)
        priorities[str(made->name())] = made->priority();
    EXPECT_EQ(priorities["active"], 0u);
    EXPECT_EQ(priorities["prefetch"], 1u);
    EXPECT_EQ(priorities["retried-near"], 0u);
    EXPECT_EQ(priorities["far"], 1u);
    EXPECT_EQ(priorities["spdy"], 1u);

    // Without a scene path the foreground is active; a retried request
    // elsewhere starts with priority 2.
    auto foreground = request(Kind::Ordinary, "foreground");
    foreground->setScenePath(kHVScenePathForeground);
    auto retried = request(Kind::Ordinary, "retried");
    retried->setRetryCount(3);
    queue->addRequest(foreground.get());
    queue->addRequest(retried.get());
    EXPECT_EQ(names(queue->nextRequestsWithSlots(make<HVNetworkerSlots>(0.8f, 10).get(), nullptr).get()),
        (std::vector<std::string> { "foreground", "retried" }));
    EXPECT_EQ(foreground->priority(), 0u);
    EXPECT_EQ(retried->priority(), 2u);
}

TEST(HVNetworkerRequestQueue, TheWalkStopsWhenSlotsRunOutAndSkipsInvalidRequests)
{
    auto queue = make<HVNetworkerRequestQueue>();
    auto slots = make<HVNetworkerSlots>(0.0f, 2);
    std::vector<Ref<HVNetworkerRequest>> requests;
    for (const char* name : { "a", "b", "c", "d" }) {
        requests.push_back(request(Kind::Ordinary, name));
        requests.back()->setRequestTime(10 - requests.size());
        queue->addRequest(requests.back().get());
    }
    requests[0]->setNeedsCancel();
    // Two ordinary slots: b and c start, and the walk stops before d.
    EXPECT_EQ(names(queue->nextRequestsWithSlots(slots.get(), nullptr).get()), (std::vector<std::string> { "b", "c" }));
    EXPECT_EQ(names(queue->DO_NOT_CALL_IN_PRODUCTION_currentRequestQueue().get()), (std::vector<std::string> { "a", "d" }));
    EXPECT_EQ(names(queue->nextRequestsWithSlots(slots.get(), nullptr).get()), std::vector<std::string> {});
    EXPECT_EQ(names(queue->removeInvalidRequestsForCancellation().get()), (std::vector<std::string> { "a" }));
    EXPECT_FALSE(queue->removeInvalidRequestsForCancellation());
    EXPECT_EQ(queue->count(), 1u);

    queue->markRequestsAsNeedingCancel();
    EXPECT_EQ(names(queue->removeInvalidRequestsForCancellation().get()), (std::vector<std::string> { "d" }));
    queue->addRequest(request(Kind::Ordinary).get());
    queue->removeAllRequests();
    EXPECT_EQ(queue->count(), 0u);
}

} // namespace
