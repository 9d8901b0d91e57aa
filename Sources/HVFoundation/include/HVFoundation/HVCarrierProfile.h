// HVCarrierProfile.h: the carrier profile id of the signed-in user, kept in
// the session's preferences under "carrierProfileID". Any thread.
#pragma once

#include <Foundation/NSString.h>

class HVUserSession;

// Stores a copy of the string when the session has a user; nil, an empty
// string or the null object remove the stored value. Anything else is a
// programming error (asserted, "Expected a string or nil:%@") and is not
// stored.
void HVSetCarrierProfileID(HVUserSession* session, NSObject* carrierProfileID);
// The stored id when the session has a user; nil otherwise and for an empty
// stored value.
Ref<NSString> HVCarrierProfileID(HVUserSession* session);
