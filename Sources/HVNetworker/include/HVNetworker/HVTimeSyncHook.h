// HVTimeSyncHook.h: the data hook that hands the server's Date header to
// the time syncer, for requests to the API, graph and graph video hosts.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class HVTimeSyncHook : public NSObject, public HVDataHooking, public HVTestable {
    OBJC_CLASS(HVTimeSyncHook, NSObject, HVDataHooking, HVTestable)
public:
    void hookResponseProcessorWithData(HVResponseProcessor* processor, NSData* data) override;
};
