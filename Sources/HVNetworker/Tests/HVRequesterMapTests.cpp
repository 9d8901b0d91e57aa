// The requester map: one pair per request and per requester, whichever side
// is set again, and taking everything out at once.
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVRequesterConnectionDelegate.h>
#include <HVNetworker/HVRequesterMap.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLRequest.h>
#include <Testing/HalvoraServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Loading : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(Loading, NSObject, NSURLConnectionDataDelegate)
public:
    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse*) override { log.push_back("response"); }
    void connectionDidReceiveData(NSURLConnection*, NSData*) override
    {
        if (log.back() != "data")
            log.push_back("data");
    }
    void connectionDidFinishLoading(NSURLConnection*) override { log.push_back("finished"); }
    void connectionDidFailWithError(NSURLConnection*, NSError*) override { log.push_back("failed"); }
    std::vector<std::string> log;
};

} // namespace

OBJC_REGISTER_CLASS(Loading)

namespace {

TEST(HVRequesterConnectionDelegate, ForwardsALoadsMessages)
{
    Testing::HalvoraServer::Options options;
    options.plainHTTP = true;
    Testing::HalvoraServer server(options);
    auto loading = make<Loading>();
    auto forwarder = make<HVRequesterConnectionDelegate>(loading.get());
    std::string URL = "http://localhost:" + std::to_string(server.httpPort()) + "/me?access_token=trellion-admin-token";
    auto connection = make<NSURLConnection>(NSURLRequest::requestWithURL(NSURL::URLWithString(ns(URL)).get()).get(), forwarder.get(), true);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !loading->log.empty() && (loading->log.back() == "finished" || loading->log.back() == "failed"); }, 20));
    EXPECT_EQ(loading->log, (std::vector<std::string> { "response", "data", "finished" }));
}

TEST(HVRequesterMap, EachRequestAndRequesterHasOnePair)
{
    auto map = make<HVRequesterMap>();
    auto a = make<HVNetworkerRequest>(nullptr);
    auto b = make<HVNetworkerRequest>(nullptr);
    auto q = make<NSObject>();
    auto p = make<NSObject>();

    map->setRequestForRequester(a.get(), q.get());
    map->setRequestForRequester(b.get(), q.get());
    EXPECT_EQ(map->requestForRequester(q.get()).get(), b.get());
    EXPECT_FALSE(map->requesterForRequest(a.get()));
    EXPECT_EQ(map->count(), 1u);

    map->setRequestForRequester(b.get(), p.get());
    EXPECT_EQ(map->requesterForRequest(b.get()).get(), p.get());
    EXPECT_FALSE(map->requestForRequester(q.get()));
    map->setRequestForRequester(b.get(), p.get());
    EXPECT_EQ(map->count(), 1u);

    map->removeRequest(a.get());
    EXPECT_EQ(map->count(), 1u);
    map->removeRequester(p.get());
    EXPECT_EQ(map->count(), 0u);
    EXPECT_FALSE(map->requesterForRequest(b.get()));
}

TEST(HVRequesterMap, TakingAllEmptiesTheMap)
{
    auto map = make<HVRequesterMap>();
    EXPECT_FALSE(map->removeAndReturnAllRequests());
    std::vector<Ref<HVNetworkerRequest>> requests;
    std::vector<Ref<NSObject>> requesters;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(make<HVNetworkerRequest>(nullptr));
        requesters.push_back(make<NSObject>());
        map->setRequestForRequester(requests.back().get(), requesters.back().get());
    }
    Ref<NSMapTable> all = map->removeAndReturnAllRequests();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->count(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all->objectForKey(requests[i].get()).get(), requesters[i].get());
    EXPECT_EQ(map->count(), 0u);

    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { map->setRequestForRequester(nullptr, requesters[0].get()); }), "attempt to set nil request in requester map");
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { map->setRequestForRequester(requests[0].get(), nullptr); }), "attempt to set nil requester in requester map");
}

} // namespace
