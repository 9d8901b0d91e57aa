// NSObject+HVAutoContentAccessingProxy.h: wraps an object in a proxy that
// keeps its content accessed.
#pragma once

#include <ObjC/NSObject.h>

class HVAutoContentAccessingProxy;

namespace hv {

// A new proxy whose target is the object (nil for nil). An object that does
// not adopt NSDiscardableContent is a programming error (non-fatal
// assertion); the proxy is made all the same.
Ref<HVAutoContentAccessingProxy> hv_autoContentAccessingProxy(NSObject* object);

} // namespace hv
