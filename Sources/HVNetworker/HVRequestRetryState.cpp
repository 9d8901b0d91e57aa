// HVRequestRetryState.cpp
#include <HVNetworker/HVRequestRetryState.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVRequestRetryState)

namespace {

constexpr double kDefaultInitialTimeout = 10.0;
constexpr uint32_t kDefaultMaxRetries = 5;

}

HVRequestRetryState::HVRequestRetryState()
    : HVRequestRetryState(kDefaultInitialTimeout, kDefaultMaxRetries)
{
}

HVRequestRetryState::HVRequestRetryState(double initialTimeout, uint32_t maxRetries)
    : HVRequestRetryState(initialTimeout, maxRetries, nullptr, &HVRequestRetryState::defaultCalculation)
{
}

HVRequestRetryState::HVRequestRetryState(double initialTimeout, uint32_t maxRetries, HVRequestRetryContextBlock contextBlock, HVRequestRetryCalculationBlock calculationBlock)
    : m_initialTimeout(initialTimeout)
    , m_maxRetries(maxRetries)
    , m_contextBlock(std::move(contextBlock))
    , m_calculationBlock(std::move(calculationBlock))
{
    if (!(initialTimeout > 0))
        NSException::raise(NSInvalidArgumentException, "initialTimeout should be greater than zero.");
    if (m_contextBlock)
        m_currentContext = m_contextBlock();
}

HVRequestRetryState::~HVRequestRetryState() = default;

bool HVRequestRetryState::hasAttemptRemaining() const
{
    if (!m_maxRetries)
        return !m_firstAttemptMade;
    return m_retryCount < m_maxRetries;
}

bool HVRequestRetryState::countAttempt()
{
    if (!m_retryCount && !m_firstAttemptMade) {
        m_firstAttemptMade = true;
        m_currentTimeout = m_initialTimeout;
        return false;
    }
    ++m_retryCount;
    return true;
}

double HVRequestRetryState::calculateNextTimeoutInterval()
{
    if (!m_calculationBlock) {
        HVFailAssert("Request retry state needs a calculation block to compute timeout intervals");
        return kDefaultInitialTimeout;
    }
    Ref<NSObject> context = m_currentContext;
    return m_calculationBlock(this, context.get());
}

void HVRequestRetryState::reset()
{
    m_firstAttemptMade = false;
    m_retryCount = 0;
    m_currentContext = m_contextBlock ? m_contextBlock() : nullptr;
}

double HVRequestRetryState::nextConnectTimeout()
{
    HVAssert(hasAttemptRemaining());
    return calculateNextTimeoutInterval();
}

double HVRequestRetryState::defaultCalculation(HVRequestRetryState* state, NSObject*)
{
    HVAssert(state->hasAttemptRemaining(), "Request policy exceeded valid number of attempts.");
    state->countAttempt();
    return state->currentTimeout();
}

Ref<NSString> HVRequestRetryState::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("firstAttemptMade"), NSNumber::numberWithBool(m_firstAttemptMade) },
        { NSSTR("initialTimeout"), NSNumber::numberWithDouble(m_initialTimeout) },
        { NSSTR("currentTimeout"), NSNumber::numberWithDouble(m_currentTimeout) },
        { NSSTR("maxRetries"), NSNumber::numberWithUnsignedInt(m_maxRetries) },
        { NSSTR("retryCount"), NSNumber::numberWithUnsignedInt(m_retryCount) },
        { NSSTR("currentContext"), m_currentContext ? m_currentContext.get() : NSSTR("nil") },
    }));
}
