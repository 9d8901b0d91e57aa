#include <HVFoundation/HVDelegateForwarder.h>

#include <HVBase/HVAssert.h>

OBJC_REGISTER_CLASS(HVDelegateForwarder)

HVDelegateForwarder::HVDelegateForwarder(const Protocol* protocol)
    : m_protocol(protocol)
{
}

HVDelegateForwarder::~HVDelegateForwarder() = default;

void HVDelegateForwarder::addObserver(NSObject* observer)
{
    if (!observer)
        return;
    HVAssertWithConditionText(observer->conformsToProtocol(m_protocol), "([observer conformsToProtocol:_protocol])");
    m_observers.emplace_back(observer);
}

void HVDelegateForwarder::removeAllObservers()
{
    m_observers.clear();
}

// The protocol's methods are answered for by the observers present, though
// the forwarder's class overrides them all to forward them.
bool HVDelegateForwarder::respondsToSelector(SEL selector) const
{
    for (const Weak<NSObject>& entry : m_observers) {
        Ref<NSObject> observer = entry.lock();
        if (observer && observer->respondsToSelector(selector))
            return true;
    }
    if (m_protocol && m_protocol->declaresSelector(selector))
        return false;
    return NSObject::respondsToSelector(selector);
}

std::vector<Ref<NSObject>> HVDelegateForwarder::presentObservers() const
{
    std::vector<Ref<NSObject>> observers;
    observers.reserve(m_observers.size());
    for (const Weak<NSObject>& entry : m_observers) {
        if (Ref<NSObject> observer = entry.lock())
            observers.push_back(std::move(observer));
    }
    return observers;
}
