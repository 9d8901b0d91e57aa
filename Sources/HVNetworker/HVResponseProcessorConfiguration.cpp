// HVResponseProcessorConfiguration.cpp
#include <HVNetworker/HVResponseProcessorConfiguration.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSOrderedSet.h>

OBJC_REGISTER_CLASS(HVResponseProcessorConfiguration)

namespace {

void addStage(NSMutableOrderedSet* set, NSObject* stage, const char* reason)
{
    if (!stage)
        NSException::raise(NSInvalidArgumentException, reason);
    set->addObject(stage);
}

}

HVResponseProcessorConfiguration::HVResponseProcessorConfiguration()
    : m_dataValidators(NSMutableOrderedSet::orderedSet())
    , m_contentValidators(NSMutableOrderedSet::orderedSet())
    , m_dataHooks(NSMutableOrderedSet::orderedSet())
    , m_contentHooks(NSMutableOrderedSet::orderedSet())
    , m_responseHooks(NSMutableOrderedSet::orderedSet())
    , m_errorHooks(NSMutableOrderedSet::orderedSet())
{
}

HVResponseProcessorConfiguration::~HVResponseProcessorConfiguration() = default;

void HVResponseProcessorConfiguration::addDataValidator(const Id<HVDataValidating>& validator)
{
    addStage(m_dataValidators, validator.object(), "validator cannot be nil.");
}

void HVResponseProcessorConfiguration::addContentValidator(const Id<HVContentValidating>& validator)
{
    addStage(m_contentValidators, validator.object(), "validator cannot be nil.");
}

void HVResponseProcessorConfiguration::addDataHook(const Id<HVDataHooking>& hook)
{
    addStage(m_dataHooks, hook.object(), "hook cannot be nil.");
}

void HVResponseProcessorConfiguration::addContentHook(const Id<HVContentHooking>& hook)
{
    addStage(m_contentHooks, hook.object(), "hook cannot be nil.");
}

void HVResponseProcessorConfiguration::addResponseHook(const Id<HVResponseHooking>& hook)
{
    addStage(m_responseHooks, hook.object(), "hook cannot be nil.");
}

void HVResponseProcessorConfiguration::addErrorHook(const Id<HVErrorHooking>& hook)
{
    addStage(m_errorHooks, hook.object(), "hook cannot be nil.");
}

Ref<NSString> HVResponseProcessorConfiguration::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("dataValidators"), m_dataValidators },
        { NSSTR("contentValidators"), m_contentValidators },
        { NSSTR("dataHooks"), m_dataHooks },
        { NSSTR("contentHooks"), m_contentHooks },
        { NSSTR("responseHooks"), m_responseHooks },
        { NSSTR("errorHooks"), m_errorHooks },
    }));
}
