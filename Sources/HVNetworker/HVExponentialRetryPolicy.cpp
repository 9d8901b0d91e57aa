// HVExponentialRetryPolicy.cpp
#include <HVNetworker/HVExponentialRetryPolicy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVExponentialRetryPolicyContext)
OBJC_REGISTER_CLASS(HVExponentialRetryPolicy)

HVExponentialRetryPolicy::HVExponentialRetryPolicy()
    : HVExponentialRetryPolicy(10.0, 5, 1.5)
{
}

HVExponentialRetryPolicy::HVExponentialRetryPolicy(double initialTimeout, uint32_t maxRetries)
    : HVExponentialRetryPolicy(initialTimeout, maxRetries, 1.5)
{
}

HVExponentialRetryPolicy::HVExponentialRetryPolicy(double initialTimeout, uint32_t maxRetries, double backOffMultiplier)
    : HVRequestRetryPolicy(initialTimeout, maxRetries)
    , m_backOffMultiplier(backOffMultiplier)
{
    if (!(backOffMultiplier >= 1))
        NSException::raise(NSInvalidArgumentException, "backOffMultiplier should be greater than or equal to 1.");
}

HVExponentialRetryPolicy::~HVExponentialRetryPolicy() = default;

Ref<HVRequestRetryState> HVExponentialRetryPolicy::stateWithPolicy() const
{
    double multiplier = m_backOffMultiplier;
    return make<HVRequestRetryState>(
        initialTimeout(), maxRetries(),
        [multiplier]() -> Ref<NSObject> {
            auto context = make<HVExponentialRetryPolicyContext>();
            context->setBackOffMultiplier(multiplier);
            return context;
        },
        [](HVRequestRetryState* state, NSObject* context) {
            HVAssert(state->hasAttemptRemaining(), "Request policy exceeded valid number of attempts");
            if (state->countAttempt()) {
                double factor = cast<HVExponentialRetryPolicyContext>(context)->backOffMultiplier();
                state->setCurrentTimeout(state->currentTimeout() + state->currentTimeout() * factor);
            }
            return state->currentTimeout();
        });
}

Ref<NSMutableDictionary> HVExponentialRetryPolicy::descriptionProperties() const
{
    Ref<NSMutableDictionary> properties = HVRequestRetryPolicy::descriptionProperties();
    properties->setObject(NSNumber::numberWithDouble(m_backOffMultiplier), NSSTR("backOffMultiplier"));
    return properties;
}
