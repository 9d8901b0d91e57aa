// HVWeakProxy.h: stands in for an object that it references weakly.
//
// Messages the proxy does not answer itself go to the live forwardee
// (forwardingTargetForSelector); equality, hash, descriptions and
// respondsToSelector are the forwardee's, and the class queries below
// answer for it when asked of the proxy. Once the forwardee has gone they
// answer NO, 0 or nil, and a dynamic send to the proxy raises
// NSInvalidArgumentException (unrecognized selector), as there is nobody to
// receive it. Each call holds the forwardee strongly for its own duration.
// May be read on any thread.
#pragma once

#include <ObjC/NSObject.h>

class HVWeakProxy : public NSObject {
    OBJC_CLASS(HVWeakProxy, NSObject)
public:
    // initWithForwardee: a nil forwardee is a programming error (non-fatal
    // assertion).
    explicit HVWeakProxy(NSObject* forwardee);
    ~HVWeakProxy() override;

    Ref<NSObject> forwardingTargetForSelector(SEL selector) const override;
    bool respondsToSelector(SEL selector) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    // The forwardee's when it answers debugDescription; nil otherwise.
    Ref<NSString> debugDescription() const override;

    // The forwardee's class facts. These hide NSObject's and so answer for
    // the forwardee when called on an HVWeakProxy.
    Class forwardeeClass() const;
    Class superclass() const;
    bool isKindOfClass(Class cls) const;
    bool isMemberOfClass(Class cls) const;
    bool conformsToProtocol(const Protocol* protocol) const;

private:
    Weak<NSObject> m_forwardee;
};
