// HVHeadPublisher.h: lets a request act as the page the administrator
// currently acts for, by giving it that page's access token as override.
//
// The session, the API session store and the request belong to the
// session and network layers; they are reached by key-value coding, so
// they must declare the properties "apiSessionStore" (session),
// "actingViewerInfo" (store), "accessToken" (viewer info), "token" (access
// token) and "accessTokenOverride" (request). Any thread.
#pragma once

#include <ObjC/NSObject.h>

class HVHeadPublisher : public NSObject {
    OBJC_CLASS(HVHeadPublisher, NSObject)
public:
    // When the store has acting-viewer information, sets the request's
    // access-token override to that viewer's token. Answers the request.
    static NSObject* allowRequestWithApiSessionStore(NSObject* request, NSObject* apiSessionStore);
    // The same with the session's API session store.
    static NSObject* allowRequestWithSession(NSObject* request, NSObject* session);

private:
    HVHeadPublisher() = default;
};
