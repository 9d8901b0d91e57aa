// HVUploadSizeBasedRetryPolicy.cpp
#include <HVNetworker/HVUploadSizeBasedRetryPolicy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSException.h>

#include <cmath>

OBJC_REGISTER_CLASS(HVUploadSizeBasedRetryPolicyContext)
OBJC_REGISTER_CLASS(HVUploadSizeBasedRetryPolicy)

namespace {

// Checks the arguments in the documented order and gives the initial
// time-out; the base class then checks that one.
double initialTimeoutFor(uint32_t dataSize, uint32_t targetUploadSpeed, float growthFactor, double responseLatency, double minimumTimeout, double maximumTimeout)
{
    if (!(growthFactor >= 1))
        NSException::raise(NSInvalidArgumentException, "growthFactor should be equal or greater than 1");
    if (!(responseLatency >= 0))
        NSException::raise(NSInvalidArgumentException, "responseLatency should be equal or greater than 0");
    if (!(minimumTimeout >= 0))
        NSException::raise(NSInvalidArgumentException, "minimumTimeout should be equal or greater than 0");
    if (!(maximumTimeout >= 0))
        NSException::raise(NSInvalidArgumentException, "maximumTimeout should be equal or greater than 0");
    if (!(minimumTimeout < maximumTimeout))
        NSException::raise(NSInvalidArgumentException, "maximumTimeout should be bigger than minimumTimeout");
    if (!targetUploadSpeed)
        NSException::raise(NSInvalidArgumentException, "uploadSpeed should be greater than 0");
    if (!dataSize)
        NSException::raise(NSInvalidArgumentException, "dataSize should be greater than 0");
    return static_cast<double>(dataSize / targetUploadSpeed) + responseLatency;
}

}

HVUploadSizeBasedRetryPolicy::HVUploadSizeBasedRetryPolicy(uint32_t dataSize)
    : HVUploadSizeBasedRetryPolicy(dataSize, 3, 16384, 1.5f)
{
}

HVUploadSizeBasedRetryPolicy::HVUploadSizeBasedRetryPolicy(uint32_t dataSize, uint32_t maxRetries, uint32_t targetUploadSpeed, float growthFactor)
    : HVUploadSizeBasedRetryPolicy(dataSize, maxRetries, targetUploadSpeed, growthFactor, 15.0, 60.0, 300.0)
{
}

HVUploadSizeBasedRetryPolicy::HVUploadSizeBasedRetryPolicy(uint32_t dataSize, uint32_t maxRetries, uint32_t targetUploadSpeed, float growthFactor,
    double responseLatency, double minimumTimeout, double maximumTimeout)
    : HVRequestRetryPolicy(initialTimeoutFor(dataSize, targetUploadSpeed, growthFactor, responseLatency, minimumTimeout, maximumTimeout), maxRetries)
    , m_dataSize(dataSize)
    , m_minimumTimeout(minimumTimeout)
    , m_maximumTimeout(maximumTimeout)
    , m_growthFactor(growthFactor)
{
}

HVUploadSizeBasedRetryPolicy::~HVUploadSizeBasedRetryPolicy() = default;

Ref<HVRequestRetryState> HVUploadSizeBasedRetryPolicy::stateWithPolicy() const
{
    // The bounds reach the context as whole seconds.
    double minimum = std::trunc(m_minimumTimeout);
    double maximum = std::trunc(m_maximumTimeout);
    float growth = m_growthFactor;
    return make<HVRequestRetryState>(
        initialTimeout(), maxRetries(),
        [minimum, maximum, growth]() -> Ref<NSObject> {
            auto context = make<HVUploadSizeBasedRetryPolicyContext>();
            context->setMinimumTimeout(minimum);
            context->setMaximumTimeout(maximum);
            context->setGrowthFactor(growth);
            return context;
        },
        [](HVRequestRetryState* state, NSObject* contextObject) {
            HVAssert(state->hasAttemptRemaining(), "Request policy exceeded valid number of attempts.");
            auto* context = cast<HVUploadSizeBasedRetryPolicyContext>(contextObject);
            if (state->countAttempt())
                state->setCurrentTimeout(state->currentTimeout() * static_cast<double>(context->growthFactor()));
            double timeout = state->currentTimeout();
            if (timeout < context->minimumTimeout())
                return context->minimumTimeout();
            if (timeout > context->maximumTimeout())
                return context->maximumTimeout();
            return timeout;
        });
}
