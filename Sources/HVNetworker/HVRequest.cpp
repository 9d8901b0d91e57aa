// HVRequest.cpp: the defaults of the request protocols' optional methods.
#include <HVNetworker/HVRequest.h>

#include <HVNetworker/HVRequesterEvents.h>

#include <Foundation/NSDictionary.h>

Ref<NSMutableURLRequest> HVRequest::URLRequestWithGenerator(HVURLRequestGenerator*, NSString*, bool, NSDictionary*, NSDictionary*, double)
{
    return nullptr;
}

Id<HVRequesterEvents> HVRequest::requesterEvents() const
{
    return nullptr;
}
