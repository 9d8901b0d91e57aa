// HVRequestRetryPolicy.cpp
#include <HVNetworker/HVRequestRetryPolicy.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVRequestRetryPolicy)

HVRequestRetryPolicy::HVRequestRetryPolicy()
    : HVRequestRetryPolicy(10.0, 5)
{
}

HVRequestRetryPolicy::HVRequestRetryPolicy(double initialTimeout, uint32_t maxRetries)
    : m_initialTimeout(initialTimeout)
    , m_maxRetries(maxRetries)
{
    if (!(initialTimeout > 0))
        NSException::raise(NSInvalidArgumentException, "initialTimeout should be greater than zero.");
}

HVRequestRetryPolicy::~HVRequestRetryPolicy() = default;

Ref<HVRequestRetryState> HVRequestRetryPolicy::stateWithPolicy() const
{
    return make<HVRequestRetryState>(m_initialTimeout, maxRetries());
}

Ref<NSMutableDictionary> HVRequestRetryPolicy::descriptionProperties() const
{
    return NSMutableDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("initialTimeout"), NSNumber::numberWithDouble(m_initialTimeout) },
        { NSSTR("maxRetries"), NSNumber::numberWithUnsignedInt(maxRetries()) },
    });
}

Ref<NSString> HVRequestRetryPolicy::description() const
{
    return hv::hv_description(this, descriptionProperties());
}
