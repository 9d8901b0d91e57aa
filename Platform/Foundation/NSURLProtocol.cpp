// NSURLProtocol.cpp
#include <Foundation/NSURLProtocol.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(NSURLProtocol)

Ref<NSObject> NSURLProtocol::propertyForKey(NSString* key, NSURLRequest* request)
{
    if (!key || !request || !request->m_properties)
        return nullptr;
    return request->m_properties->objectForKey(key);
}

void NSURLProtocol::setProperty(NSObject* value, NSString* key, NSMutableURLRequest* request)
{
    if (!key || !request)
        return;
    if (!value) {
        removePropertyForKey(key, request);
        return;
    }
    if (!request->m_properties)
        request->m_properties = NSMutableDictionary::dictionary();
    request->m_properties->setObject(value, key);
}

void NSURLProtocol::removePropertyForKey(NSString* key, NSMutableURLRequest* request)
{
    if (key && request && request->m_properties)
        request->m_properties->removeObjectForKey(key);
}
