// HVWeakProxy.cpp: a weak stand-in for an object.
#include <HVBase/HVWeakProxy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVWeakProxy)

HVWeakProxy::HVWeakProxy(NSObject* forwardee)
    : m_forwardee(forwardee)
{
    HVAssert(forwardee);
}

HVWeakProxy::~HVWeakProxy() = default;

Ref<NSObject> HVWeakProxy::forwardingTargetForSelector(SEL) const
{
    return m_forwardee.lock();
}

bool HVWeakProxy::respondsToSelector(SEL selector) const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee && forwardee->respondsToSelector(selector);
}

bool HVWeakProxy::isEqual(const NSObject* other) const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee && forwardee->isEqual(other);
}

NSUInteger HVWeakProxy::hash() const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee ? forwardee->hash() : 0;
}

Ref<NSString> HVWeakProxy::description() const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee ? forwardee->description() : nullptr;
}

Ref<NSString> HVWeakProxy::debugDescription() const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee ? forwardee->debugDescription() : nullptr;
}

Class HVWeakProxy::forwardeeClass() const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee ? forwardee->getClass() : nullptr;
}

Class HVWeakProxy::superclass() const
{
    Class cls = forwardeeClass();
    return cls ? cls->superclass() : nullptr;
}

bool HVWeakProxy::isKindOfClass(Class cls) const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee && forwardee->isKindOfClass(cls);
}

bool HVWeakProxy::isMemberOfClass(Class cls) const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee && forwardee->isMemberOfClass(cls);
}

bool HVWeakProxy::conformsToProtocol(const Protocol* protocol) const
{
    Ref<NSObject> forwardee = m_forwardee.lock();
    return forwardee && forwardee->conformsToProtocol(protocol);
}
