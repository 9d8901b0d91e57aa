// HVJSONResponseHandler.h: the handler of a single graph or GraphQL
// response: the body becomes a dictionary or an array (or a bare fragment),
// and an error body becomes an error. Stages: the time sync hook; the
// content types "application/json" and "text/javascript" and a non-empty
// body; the JSON serializer; the log hook; the session invalidator.
#pragma once

#include <HVNetworker/HVJSONResponseHandlerInternal.h>

class HVJSONResponseHandler : public HVJSONResponseHandlerInternal {
    OBJC_CLASS(HVJSONResponseHandler, HVJSONResponseHandlerInternal)
public:
    // initWithRequest:receivedDataBuffer:HTTPURLResponse:
    HVJSONResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response);
    ~HVJSONResponseHandler() override;
};
