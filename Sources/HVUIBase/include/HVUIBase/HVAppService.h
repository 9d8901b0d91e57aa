// HVAppService.h: a long-lived service that runs while a user is signed
// in, started after the services it depends on (by id).
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/NSObject.h>

class NSDictionary;
class NSSet;

class HVAppService {
    OBJC_PROTOCOL(HVAppService, NSObjectProtocol)
public:
    virtual ~HVAppService() = default;
    virtual Ref<NSString> appServiceID() const = 0;
    // Ids of the services started first; nil or empty for none.
    virtual Ref<NSSet> appServiceDependencyIDs() const = 0;
    // From each dependency id to its service; nil without dependencies.
    virtual void startAppServiceWithDependencies(NSDictionary* dependencies) = 0;
    virtual void stopAppServiceWithDependencies(NSDictionary* dependencies) = 0;
    // 0: started early; 1 (also without the method): the normal level.
    virtual NSUInteger serviceStartupLevel() const { return 1; }
    // Once per start, at the session's first idle moment.
    virtual void signalAppServiceToHandleInitialSessionIdle() { }
};
OBJC_METHOD_SELECTORS(HVAppService, (serviceStartupLevel, "serviceStartupLevel"),
    (signalAppServiceToHandleInitialSessionIdle, "signalAppServiceToHandleInitialSessionIdle"))
