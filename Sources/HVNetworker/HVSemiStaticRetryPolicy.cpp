// HVSemiStaticRetryPolicy.cpp
#include <HVNetworker/HVSemiStaticRetryPolicy.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVSemiStaticRetryPolicyContext)
OBJC_REGISTER_CLASS(HVSemiStaticRetryPolicy)

HVSemiStaticRetryPolicy::HVSemiStaticRetryPolicy()
    : HVSemiStaticRetryPolicy(30.0, 60.0, 5)
{
}

HVSemiStaticRetryPolicy::HVSemiStaticRetryPolicy(double initialTimeout, uint32_t maxRetries)
    : HVSemiStaticRetryPolicy(initialTimeout, 60.0, maxRetries)
{
}

HVSemiStaticRetryPolicy::HVSemiStaticRetryPolicy(double initialTimeout, double backupTimeout, uint32_t maxRetries)
    : HVRequestRetryPolicy(initialTimeout, maxRetries)
    , m_backupTimeout(backupTimeout)
{
    if (!(backupTimeout > 0))
        NSException::raise(NSInvalidArgumentException, "backupTimeout should be greater than zero.");
}

HVSemiStaticRetryPolicy::~HVSemiStaticRetryPolicy() = default;

Ref<HVRequestRetryState> HVSemiStaticRetryPolicy::stateWithPolicy() const
{
    double backup = m_backupTimeout;
    return make<HVRequestRetryState>(
        initialTimeout(), maxRetries(),
        [backup]() -> Ref<NSObject> {
            auto context = make<HVSemiStaticRetryPolicyContext>();
            context->setBackupTimeout(backup);
            return context;
        },
        [](HVRequestRetryState* state, NSObject* context) {
            if (state->countAttempt())
                state->setCurrentTimeout(cast<HVSemiStaticRetryPolicyContext>(context)->backupTimeout());
            return state->currentTimeout();
        });
}

Ref<NSMutableDictionary> HVSemiStaticRetryPolicy::descriptionProperties() const
{
    Ref<NSMutableDictionary> properties = HVRequestRetryPolicy::descriptionProperties();
    properties->setObject(NSNumber::numberWithDouble(m_backupTimeout), NSSTR("backupTimeout"));
    return properties;
}
