// HVHeadPublisherTests.cpp: the acting viewer's token becomes the request's
// override; no acting viewer leaves the request untouched.
#include <HVFoundation/HVHeadPublisher.h>

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

namespace {

class FakeAccessToken : public NSObject {
    OBJC_CLASS(FakeAccessToken, NSObject)
public:
    FakeAccessToken() = default;
    OBJC_PROPERTY(Ref<NSString>, token, setToken)
};

class FakeViewerInfo : public NSObject {
    OBJC_CLASS(FakeViewerInfo, NSObject)
public:
    FakeViewerInfo() = default;
    OBJC_PROPERTY(Ref<FakeAccessToken>, accessToken, setAccessToken)
};

class FakeAPISessionStore : public NSObject {
    OBJC_CLASS(FakeAPISessionStore, NSObject)
public:
    FakeAPISessionStore() = default;
    OBJC_PROPERTY(Ref<FakeViewerInfo>, actingViewerInfo, setActingViewerInfo)
};

class FakeUserSession : public NSObject {
    OBJC_CLASS(FakeUserSession, NSObject)
public:
    FakeUserSession() = default;
    OBJC_PROPERTY(Ref<FakeAPISessionStore>, apiSessionStore, setApiSessionStore)
};

class FakeRequest : public NSObject {
    OBJC_CLASS(FakeRequest, NSObject)
public:
    FakeRequest() = default;
    OBJC_PROPERTY(Ref<NSString>, accessTokenOverride, setAccessTokenOverride)
};

}

OBJC_REGISTER_CLASS(FakeAccessToken, .properties = { OBJC_PROPERTY_ENTRY(FakeAccessToken, token) })
OBJC_REGISTER_CLASS(FakeViewerInfo, .properties = { OBJC_PROPERTY_ENTRY(FakeViewerInfo, accessToken) })
OBJC_REGISTER_CLASS(FakeAPISessionStore, .properties = { OBJC_PROPERTY_ENTRY(FakeAPISessionStore, actingViewerInfo) })
OBJC_REGISTER_CLASS(FakeUserSession, .properties = { OBJC_PROPERTY_ENTRY(FakeUserSession, apiSessionStore) })
OBJC_REGISTER_CLASS(FakeRequest, .properties = { OBJC_PROPERTY_ENTRY(FakeRequest, accessTokenOverride) })

namespace {

TEST(HVHeadPublisher, GivesTheRequestTheActingViewersToken)
{
    auto token = make<FakeAccessToken>();
    token->setToken(NSSTR("page-token"));
    auto viewer = make<FakeViewerInfo>();
    viewer->setAccessToken(token);
    auto store = make<FakeAPISessionStore>();
    store->setActingViewerInfo(viewer);
    auto session = make<FakeUserSession>();
    session->setApiSessionStore(store);

    auto request = make<FakeRequest>();
    EXPECT_EQ(HVHeadPublisher::allowRequestWithApiSessionStore(request.get(), store.get()), request.get());
    ASSERT_TRUE(request->accessTokenOverride());
    EXPECT_EQ(request->accessTokenOverride()->utf8(), "page-token");

    auto viaSession = make<FakeRequest>();
    EXPECT_EQ(HVHeadPublisher::allowRequestWithSession(viaSession.get(), session.get()), viaSession.get());
    ASSERT_TRUE(viaSession->accessTokenOverride());
    EXPECT_EQ(viaSession->accessTokenOverride()->utf8(), "page-token");
}

TEST(HVHeadPublisher, LeavesTheRequestUntouchedWithoutAnActingViewer)
{
    auto store = make<FakeAPISessionStore>();
    auto session = make<FakeUserSession>();
    session->setApiSessionStore(store);
    auto request = make<FakeRequest>();
    request->setAccessTokenOverride(NSSTR("own"));
    EXPECT_EQ(HVHeadPublisher::allowRequestWithSession(request.get(), session.get()), request.get());
    EXPECT_EQ(HVHeadPublisher::allowRequestWithSession(request.get(), make<FakeUserSession>().get()), request.get());
    EXPECT_EQ(HVHeadPublisher::allowRequestWithApiSessionStore(request.get(), nullptr), request.get());
    EXPECT_EQ(request->accessTokenOverride()->utf8(), "own");
}

}
