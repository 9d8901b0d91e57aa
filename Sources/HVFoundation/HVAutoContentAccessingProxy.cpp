// HVAutoContentAccessingProxy.cpp: a proxy that holds its target's content.
#include <HVFoundation/HVAutoContentAccessingProxy.h>

#include <HVFoundation/NSObject+HVAutoContentAccessingProxy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSDiscardableContent.h>

OBJC_REGISTER_CLASS(HVAutoContentAccessingProxy)

HVAutoContentAccessingProxy::HVAutoContentAccessingProxy(NSObject* target)
{
    setTarget(target);
}

HVAutoContentAccessingProxy::~HVAutoContentAccessingProxy()
{
    setTarget(nullptr);
}

void HVAutoContentAccessingProxy::setTarget(NSObject* target)
{
    if (target == m_target.get())
        return;
    if (m_content)
        m_content->endContentAccess();
    m_target = target;
    m_content = dyn_cast<NSDiscardableContent>(target);
    if (m_content)
        m_content->beginContentAccess();
}

Ref<NSObject> HVAutoContentAccessingProxy::forwardingTargetForSelector(SEL) const
{
    return m_target.get();
}

bool HVAutoContentAccessingProxy::respondsToSelector(SEL selector) const
{
    return m_target && m_target->respondsToSelector(selector);
}

bool HVAutoContentAccessingProxy::isEqual(const NSObject* other) const
{
    return m_target && m_target->isEqual(other);
}

NSUInteger HVAutoContentAccessingProxy::hash() const
{
    return m_target ? m_target->hash() : 0;
}

bool HVAutoContentAccessingProxy::isKindOfClass(Class cls) const
{
    return m_target && m_target->isKindOfClass(cls);
}

namespace hv {

Ref<HVAutoContentAccessingProxy> hv_autoContentAccessingProxy(NSObject* object)
{
    if (!object)
        return nullptr;
    HVAssertWithConditionText(object->conformsToProtocol(NSDiscardableContent::protocolObject()),
        "([self conformsToProtocol:@protocol(NSDiscardableContent)])");
    return make<HVAutoContentAccessingProxy>(object);
}

} // namespace hv
