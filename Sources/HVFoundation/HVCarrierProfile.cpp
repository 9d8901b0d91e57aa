#include <HVFoundation/HVCarrierProfile.h>

#include <HVBase/HVAssert.h>
#include <HVFoundation/HVJSONHelpers.h>
#include <HVFoundation/HVPreferences.h>
#include <HVFoundation/HVUserSession.h>

#include <Foundation/NSNull.h>

static NSString* carrierProfileIDKey()
{
    return NSSTR("carrierProfileID");
}

void HVSetCarrierProfileID(HVUserSession* session, NSObject* carrierProfileID)
{
    bool isStringOrNil = !carrierProfileID || dyn_cast<NSString>(carrierProfileID);
    HVAssertWithConditionText(isStringOrNil, "(!carrierProfileID || [carrierProfileID isKindOfClass:[NSString class]])",
        "Expected a string or nil:%@", carrierProfileID);
    if (!session || !session->hasUser())
        return;
    if (!isStringOrNil && !dyn_cast<NSNull>(carrierProfileID))
        return;
    auto* value = cast<NSString>(HVJSONNonEmptyString(carrierProfileID));
    if (Ref<HVPreferences> preferences = session->sessionPreferences())
        preferences->setObject(value ? NSString::stringWithString(value).get() : nullptr, carrierProfileIDKey());
}

Ref<NSString> HVCarrierProfileID(HVUserSession* session)
{
    if (!session || !session->hasUser())
        return nullptr;
    Ref<HVPreferences> preferences = session->sessionPreferences();
    Ref<NSObject> stored = preferences ? preferences->objectForKey(carrierProfileIDKey()) : nullptr;
    return dyn_cast<NSString>(HVJSONNonEmptyString(stored.get()));
}
