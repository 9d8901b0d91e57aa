// HVJSONResponseHandler.cpp
#include <HVNetworker/HVJSONResponseHandler.h>

#include <HVNetworker/HVJSONResponseSerializer.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSSet.h>

OBJC_REGISTER_CLASS(HVJSONResponseHandler)

HVJSONResponseHandler::HVJSONResponseHandler(const Id<HVRequest>& request, const Id<HVReceivedDataBufferProtocol>& buffer, NSHTTPURLResponse* response)
    : HVJSONResponseHandlerInternal(request, buffer, response)
{
    addLeadingStages(NSSet::setWithObjects({ NSSTR("application/json"), NSSTR("text/javascript") }));
    finishConfiguration(Id<HVDataSerializing>(make<HVJSONResponseSerializer>(std::vector<Class> { NSDictionary::classObject(), NSArray::classObject() })), nullptr);
}

HVJSONResponseHandler::~HVJSONResponseHandler() = default;
