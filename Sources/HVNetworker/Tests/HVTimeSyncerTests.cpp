// The server clock estimate: from Date headers, at most one per 10 seconds,
// and from a real answer of the local server through the time-sync hook.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVJSONResponseSerializer.h>
#include <HVNetworker/HVResponseProcessor.h>
#include <HVNetworker/HVTimeSyncHook.h>
#include <HVNetworker/HVTimeSyncer.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVServerSetting.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/HalvoraServer.h>
#include <Testing/ManualClock.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

// The HTTP date of a moment (seconds since 1970).
Ref<NSString> HTTPDate(double seconds)
{
    time_t whole = static_cast<time_t>(std::floor(seconds));
    struct tm parts;
    gmtime_r(&whole, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return ns(text);
}

TEST(HVTimeSyncer, TakesAtMostOneDateEveryTenSeconds)
{
    Testing::ManualClock clock;
    auto syncer = make<HVTimeSyncer>();
    EXPECT_FALSE(syncer->estimatedCurrentServerTime());
    double now = NSDate::date()->timeIntervalSince1970();

    syncer->didReceiveHalvoraDateString(nullptr);
    syncer->didReceiveHalvoraDateString(NSSTR("yesterday"));
    syncer->didReceiveHalvoraDateString(NSSTR(""));
    syncer->flush();
    EXPECT_FALSE(syncer->estimatedCurrentServerTime());

    syncer->didReceiveHalvoraDateString(HTTPDate(now + 100).get());
    syncer->flush();
    EXPECT_NEAR(syncer->serverTimeDelta(), 100, 1);
    EXPECT_NEAR(syncer->estimatedCurrentServerTime()->timeIntervalSince1970(), now + 100, 1);

    // Within ten seconds of the last value a new one is not taken.
    clock.advance(9);
    syncer->didReceiveHalvoraDateString(HTTPDate(now + 9 - 50).get());
    syncer->flush();
    EXPECT_NEAR(syncer->serverTimeDelta(), 100, 1);

    clock.advance(2);
    syncer->didReceiveHalvoraDateString(HTTPDate(now + 11 - 50).get());
    syncer->flush();
    EXPECT_NEAR(syncer->serverTimeDelta(), -50, 1);
    EXPECT_NEAR(syncer->estimatedCurrentServerTime()->timeIntervalSince1970(), now + 11 - 50, 1);
}

TEST(HVTimeSyncHook, TheServersDateHeaderSetsTheEstimate)
{
    Testing::HalvoraServer server;
    HVServerEndpoint endpoint { "localhost", server.httpsPort(), 0, server.authorityFile() };
    HVSetConfiguredServerForTesting(&endpoint);
    auto request = make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(NSSTR("trellion-admin-token"), NSSTR("access_token")).get(),
        NSSTR("GET"));
    auto generator = make<HVURLRequestGenerator>(NSSTR("secret"), NSSTR("1.0"));
    Ref<NSMutableURLRequest> URLRequest = generator->URLRequestForRequest(Id<HVRequest>(request.get()), nullptr, false, false, nullptr);
    ASSERT_TRUE(URLRequest);
    Ref<NSURLResponse> response;
    Ref<NSError> error;
    Ref<NSData> body = NSURLConnection::sendSynchronousRequest(URLRequest.get(), &response, &error);
    HVSetConfiguredServerForTesting(nullptr);
    auto* HTTPResponse = dyn_cast<NSHTTPURLResponse>(response.get());
    ASSERT_TRUE(HTTPResponse) << str(error ? error->description() : nullptr);

    auto serializer = make<HVJSONResponseSerializer>(NSDictionary::classObject());
    auto processor = make<HVResponseProcessor>(request.get(), serializer.get(), nullptr, HTTPResponse);
    HVTimeSyncer* syncer = HVTimeSyncer::sharedTimeSyncer();
    syncer->setServerTimeDelta(1000);
    // Past the ten seconds after any value other tests gave the syncer.
    Testing::ManualClock clock;
    clock.advance(11);
    make<HVTimeSyncHook>()->hookResponseProcessorWithData(processor.get(), body.get());
    syncer->flush();
    // The server runs on this machine: its clock is ours, to the second.
    EXPECT_NEAR(syncer->serverTimeDelta(), -11, 2);
}

} // namespace
