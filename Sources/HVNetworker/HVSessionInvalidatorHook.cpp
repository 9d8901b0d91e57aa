// HVSessionInvalidatorHook.cpp
#include <HVNetworker/HVSessionInvalidatorHook.h>

#include <HVNetworker/HVAPIErrors.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNotificationCenter.h>

NSString* const HVInvalidAccessTokenErrorNotification = NSString::constantString("HVInvalidAccessTokenErrorNotification");
NSString* const HVInvalidAccessTokenErrorCauseKey = NSString::constantString("HVInvalidAccessTokenErrorCauseKey");

OBJC_REGISTER_CLASS(HVSessionInvalidatorHook)

void HVSessionInvalidatorHook::hookResponseProcessorWithError(HVResponseProcessor*, NSError* error)
{
    if (!error || !error->domain() || !error->domain()->isEqualToString(HVAPIErrorDomain))
        return;
    if (error->code() != 102 && error->code() != 190)
        return;
    NSNotificationCenter::defaultCenter()->postNotificationName(HVInvalidAccessTokenErrorNotification, this,
        NSDictionary::dictionaryWithObject(error, HVInvalidAccessTokenErrorCauseKey));
}
