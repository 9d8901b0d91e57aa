// HVResponseProcessorConfiguration.h: the stages of a processor run, in
// six ordered sets. Adding a stage that is there already (by identity)
// changes nothing. Built before the first run; not changed during one.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class NSMutableOrderedSet;

class HVResponseProcessorConfiguration : public NSObject, public HVConfigurableResponseProcessing, public HVTestable {
    OBJC_CLASS(HVResponseProcessorConfiguration, NSObject, HVConfigurableResponseProcessing, HVTestable)
public:
    HVResponseProcessorConfiguration();
    ~HVResponseProcessorConfiguration() override;

    // NSInvalidArgumentException "validator cannot be nil." or "hook cannot
    // be nil." for a nil stage.
    void addDataValidator(const Id<HVDataValidating>& validator) override;
    void addContentValidator(const Id<HVContentValidating>& validator) override;
    void addDataHook(const Id<HVDataHooking>& hook) override;
    void addContentHook(const Id<HVContentHooking>& hook) override;
    void addResponseHook(const Id<HVResponseHooking>& hook) override;
    void addErrorHook(const Id<HVErrorHooking>& hook) override;

    // The sets themselves, not copies.
    NSMutableOrderedSet* dataValidators() const { return m_dataValidators.get(); }
    NSMutableOrderedSet* contentValidators() const { return m_contentValidators.get(); }
    NSMutableOrderedSet* dataHooks() const { return m_dataHooks.get(); }
    NSMutableOrderedSet* contentHooks() const { return m_contentHooks.get(); }
    NSMutableOrderedSet* responseHooks() const { return m_responseHooks.get(); }
    NSMutableOrderedSet* errorHooks() const { return m_errorHooks.get(); }

    Ref<NSString> description() const override;

private:
    const Ref<NSMutableOrderedSet> m_dataValidators;
    const Ref<NSMutableOrderedSet> m_contentValidators;
    const Ref<NSMutableOrderedSet> m_dataHooks;
    const Ref<NSMutableOrderedSet> m_contentHooks;
    const Ref<NSMutableOrderedSet> m_responseHooks;
    const Ref<NSMutableOrderedSet> m_errorHooks;
};
