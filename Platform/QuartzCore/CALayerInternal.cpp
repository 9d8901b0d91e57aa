#include "CALayerInternal.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <cstring>

bool CAKeyIs(NSString* key, const char* name)
{
    return key && !std::strcmp(key->UTF8String(), name);
}

CGColorRef CAOpaqueBlackColor()
{
    static CGColor* const black = [] {
        Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
        const CGFloat components[] = { 0, 0, 0, 1 };
        return CGColorCreate(rgb.get(), components).leakRef();
    }();
    return black;
}

void CAAddRoundedRect(CGContextRef context, CGRect rect, CGFloat radius)
{
    if (radius > 0) {
        Ref<CGPath> path = CGPathCreateWithRoundedRect(rect, radius, radius, nullptr);
        CGContextAddPath(context, path.get());
        return;
    }
    CGContextAddRect(context, rect);
}

NSObject* CAStoredAttribute(const Ref<NSMutableDictionary>& attributes, NSString* key)
{
    return attributes && key ? attributes->objectForKey(key) : nullptr;
}

void CAStoreAttribute(Ref<NSMutableDictionary>& attributes, NSObject* value, NSString* key)
{
    if (!key)
        return;
    if (!attributes)
        attributes = NSMutableDictionary::dictionary();
    if (value)
        attributes->setObject(value, key);
    else
        attributes->removeObjectForKey(key);
}
