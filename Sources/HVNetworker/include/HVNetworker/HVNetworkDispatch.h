// HVNetworkDispatch.h: what takes networker requests: the shared networker
// and a session's dispatcher in front of it.
#pragma once

#include <ObjC/NSObject.h>

class HVNetworkerRequest;
class NSArray;

class HVNetworkDispatch {
    OBJC_PROTOCOL(HVNetworkDispatch, NSObjectProtocol)
public:
    virtual ~HVNetworkDispatch() = default;
    virtual void addRequest(HVNetworkerRequest* request) = 0;
    // Networker requests.
    virtual void cancelRequests(NSArray* requests) = 0;
    virtual void cancelAllRequests() = 0;
    virtual void waitUntilIdle() = 0;
};
