// NSURLProtocol.h: URL protocols. For now the request properties that
// protocols and their clients attach to requests; registered protocol
// classes are not consulted yet.
#pragma once

#include <Foundation/NSURLRequest.h>

class NSURLProtocol : public NSObject {
    OBJC_CLASS(NSURLProtocol, NSObject)
public:
    // propertyForKey:inRequest: — nil when the request has none under the key.
    static Ref<NSObject> propertyForKey(NSString* key, NSURLRequest* request);
    // setProperty:forKey:inRequest: — copies of the request keep the property.
    static void setProperty(NSObject* value, NSString* key, NSMutableURLRequest* request);
    // removePropertyForKey:inRequest:
    static void removePropertyForKey(NSString* key, NSMutableURLRequest* request);
};
