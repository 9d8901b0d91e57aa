// NSObjCRuntime.h: names of classes, selectors and protocols as strings,
// through the runtime's registries. Nil in, nil out.
#pragma once

#include <ObjC/NSObject.h>

Class NSClassFromString(NSString* name);
Ref<NSString> NSStringFromClass(Class cls);
SEL NSSelectorFromString(NSString* name);
Ref<NSString> NSStringFromSelector(SEL selector);
const Protocol* NSProtocolFromString(NSString* name);
Ref<NSString> NSStringFromProtocol(const Protocol* protocol);
