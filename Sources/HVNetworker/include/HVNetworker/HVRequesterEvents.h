// HVRequesterEvents.h: the event recorder of one request, made by the
// networker's event-emitter block (HVNetworker::createEventEmitterBlock):
// the networker tells it when the request is queued, the requester how the
// transfer goes. Every message is a plain notification.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>

class NSString;
class NSURL;

class HVRequesterEvents {
    OBJC_PROTOCOL(HVRequesterEvents, NSObjectProtocol)
public:
    virtual ~HVRequesterEvents() = default;
    virtual void addedToQueue() = 0;
    virtual void callPath(NSString* callPath) = 0;
    virtual void haveUrl(NSURL* URL) = 0;
    virtual void requestClassType(NSString* className) = 0;
    virtual void haveConnectionType(NSString* connectionType) = 0;
    virtual void requestBegin() = 0;
    virtual void bytesWrittenUp(int64_t totalBytesWritten) = 0;
    virtual void bytesUp(int64_t totalBytesWritten) = 0;
    virtual void bytesWrittenExpectedUp(int64_t expected) = 0;
    virtual void responseBegin() = 0;
    virtual void totalBytesDownCompressed(int64_t expected) = 0;
    virtual void didUseSPDY() = 0;
    virtual void bytesDownDelta(int64_t length) = 0;
    virtual void didFinishRequest() = 0;
    virtual void bytesDown(int64_t total) = 0;
    virtual void didFail() = 0;
    virtual void streamResultsCount(int64_t count) = 0;
};
