// HVHeadPublisher.cpp: the acting viewer's token as the request's override.
#include <HVFoundation/HVHeadPublisher.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVHeadPublisher)

NSObject* HVHeadPublisher::allowRequestWithApiSessionStore(NSObject* request, NSObject* apiSessionStore)
{
    if (!request || !apiSessionStore)
        return request;
    Ref<NSObject> viewerInfo = apiSessionStore->valueForKey(NSSTR("actingViewerInfo"));
    if (!viewerInfo)
        return request;
    Ref<NSObject> token = viewerInfo->valueForKeyPath(NSSTR("accessToken.token"));
    request->setValueForKey(token.get(), NSSTR("accessTokenOverride"));
    return request;
}

NSObject* HVHeadPublisher::allowRequestWithSession(NSObject* request, NSObject* session)
{
    Ref<NSObject> store = session ? session->valueForKey(NSSTR("apiSessionStore")) : nullptr;
    return allowRequestWithApiSessionStore(request, store.get());
}
