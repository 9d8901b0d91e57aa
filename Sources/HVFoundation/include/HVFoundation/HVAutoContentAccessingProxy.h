// HVAutoContentAccessingProxy.h: keeps a discardable-content object's
// content accessed for as long as the proxy holds it, and stands in for it.
//
// Messages the proxy does not answer itself go to the target
// (forwardingTargetForSelector); equality, hash, respondsToSelector and
// isKindOfClass are the target's. Every beginContentAccess the proxy
// sends is matched by one endContentAccess, at the latest when the proxy
// goes. No lock: one thread at a time.
#pragma once

#include <ObjC/NSObject.h>

class NSDiscardableContent;

class HVAutoContentAccessingProxy : public NSObject {
    OBJC_CLASS(HVAutoContentAccessingProxy, NSObject)
public:
    HVAutoContentAccessingProxy() = default;
    // Sets the target (see setTarget).
    explicit HVAutoContentAccessingProxy(NSObject* target);
    ~HVAutoContentAccessingProxy() override;

    NSObject* target() const { return m_target.get(); }
    // Nothing for the object already held. Otherwise the old target gets
    // endContentAccess and is released, and the new one (nil allowed) is kept
    // and gets beginContentAccess. Targets that do not adopt
    // NSDiscardableContent are held without content access.
    void setTarget(NSObject* target);

    Ref<NSObject> forwardingTargetForSelector(SEL selector) const override;
    bool respondsToSelector(SEL selector) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // The target's; hides NSObject's, so it answers for the target when
    // called on an HVAutoContentAccessingProxy.
    bool isKindOfClass(Class cls) const;

private:
    Ref<NSObject> m_target;
    NSDiscardableContent* m_content { nullptr }; // m_target's interface, when it has one
};
