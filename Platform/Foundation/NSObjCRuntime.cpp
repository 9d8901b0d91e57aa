// NSObjCRuntime.cpp
#include <Foundation/NSObjCRuntime.h>

#include <Foundation/NSString.h>

Class NSClassFromString(NSString* name)
{
    return name ? objc_getClass(name->UTF8String()) : nullptr;
}

Ref<NSString> NSStringFromClass(Class cls)
{
    return cls ? NSString::stringWithUTF8String(cls->name()) : nullptr;
}

SEL NSSelectorFromString(NSString* name)
{
    return name ? sel_registerName(name->UTF8String()) : SEL();
}

Ref<NSString> NSStringFromSelector(SEL selector)
{
    return selector ? NSString::stringWithUTF8String(selector.name()) : nullptr;
}

const Protocol* NSProtocolFromString(NSString* name)
{
    return name ? objc_getProtocol(name->UTF8String()) : nullptr;
}

Ref<NSString> NSStringFromProtocol(const Protocol* protocol)
{
    return protocol ? NSString::stringWithUTF8String(protocol->name()) : nullptr;
}
