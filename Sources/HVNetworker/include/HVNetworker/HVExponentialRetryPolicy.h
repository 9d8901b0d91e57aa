// HVExponentialRetryPolicy.h: each later attempt's time-out grows by the
// multiplier times the one before: with 10 seconds and 1.5 the attempts get
// 10, 25, 62.5, 156.25, ... seconds.
#pragma once

#include <HVNetworker/HVRequestRetryPolicy.h>

class HVExponentialRetryPolicyContext : public NSObject {
    OBJC_CLASS(HVExponentialRetryPolicyContext, NSObject)
public:
    double backOffMultiplier() const { return m_backOffMultiplier; }
    void setBackOffMultiplier(double multiplier) { m_backOffMultiplier = multiplier; }

private:
    double m_backOffMultiplier { 0 };
};

class HVExponentialRetryPolicy : public HVRequestRetryPolicy {
    OBJC_CLASS(HVExponentialRetryPolicy, HVRequestRetryPolicy)
public:
    // init: 10 seconds, 5 retries, multiplier 1.5.
    HVExponentialRetryPolicy();
    HVExponentialRetryPolicy(double initialTimeout, uint32_t maxRetries);
    // NSInvalidArgumentException "backOffMultiplier should be greater than
    // or equal to 1." for a multiplier below 1 (NaN included).
    HVExponentialRetryPolicy(double initialTimeout, uint32_t maxRetries, double backOffMultiplier);
    ~HVExponentialRetryPolicy() override;

    double backOffMultiplier() const { return m_backOffMultiplier; }
    Ref<HVRequestRetryState> stateWithPolicy() const override;

protected:
    Ref<NSMutableDictionary> descriptionProperties() const override;

private:
    double m_backOffMultiplier;
};
