// HVRedaction.h: what the networker writes to logs and debug files without
// the credentials in it: access tokens, session keys, secrets, signatures,
// passwords, cookies and authorization values become a redaction mark.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;
class NSURL;

extern NSString* const HVRedactionMark; // "<redacted>"

// Whether a parameter, field or header of that name carries a credential.
bool HVIsCredentialName(NSString* name);
// The URL's text with the values of credential query parameters redacted.
Ref<NSString> HVRedactedURLString(NSURL* URL);
// Header fields with credential values redacted.
Ref<NSDictionary> HVRedactedHeaders(NSDictionary* headers);
// A copy of a parsed value (dictionaries and arrays walked) with the values
// of credential keys redacted; other values as they are.
Ref<NSObject> HVRedactedValue(NSObject* value);
