// HVTimeSyncHook.cpp
#include <HVNetworker/HVTimeSyncHook.h>

#include <HVNetworker/HVTimeSyncer.h>

#include <HVBase/HVURL.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVTimeSyncHook)

void HVTimeSyncHook::hookResponseProcessorWithData(HVResponseProcessor* processor, NSData*)
{
    auto* request = dyn_cast<HVURLRequestGeneration>(processor->request().object());
    if (!request)
        return;
    int32_t kind = request->subdomain();
    if (kind != HVHostKindAPI && kind != HVHostKindGraph && kind != HVHostKindGraphVideo)
        return;
    NSDictionary* fields = processor->HTTPURLResponse() ? processor->HTTPURLResponse()->allHeaderFields() : nullptr;
    auto* date = fields ? dyn_cast<NSString>(fields->objectForKey(NSSTR("Date"))) : nullptr;
    HVTimeSyncer::sharedTimeSyncer()->didReceiveHalvoraDateString(date);
}
