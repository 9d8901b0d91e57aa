// HVUploadSizeBasedRetryPolicy.h: the first attempt's time-out follows from
// the upload's size at a target speed plus a response latency; later ones
// grow by a factor and are kept between a minimum and a maximum (whole
// seconds).
#pragma once

#include <HVNetworker/HVRequestRetryPolicy.h>

class HVUploadSizeBasedRetryPolicyContext : public NSObject {
    OBJC_CLASS(HVUploadSizeBasedRetryPolicyContext, NSObject)
public:
    double minimumTimeout() const { return m_minimumTimeout; }
    void setMinimumTimeout(double timeout) { m_minimumTimeout = timeout; }
    double maximumTimeout() const { return m_maximumTimeout; }
    void setMaximumTimeout(double timeout) { m_maximumTimeout = timeout; }
    float growthFactor() const { return m_growthFactor; }
    void setGrowthFactor(float factor) { m_growthFactor = factor; }

private:
    double m_minimumTimeout { 0 };
    double m_maximumTimeout { 0 };
    float m_growthFactor { 0 };
};

class HVUploadSizeBasedRetryPolicy : public HVRequestRetryPolicy {
    OBJC_CLASS(HVUploadSizeBasedRetryPolicy, HVRequestRetryPolicy)
public:
    // initWithDataSize: — 3 retries, 16384 bytes a second, growth 1.5.
    explicit HVUploadSizeBasedRetryPolicy(uint32_t dataSize);
    // Latency 15 seconds, minimum 60, maximum 300.
    HVUploadSizeBasedRetryPolicy(uint32_t dataSize, uint32_t maxRetries, uint32_t targetUploadSpeed, float growthFactor);
    // The arguments are checked in order, each failure an
    // NSInvalidArgumentException with its reason (see the .cpp); the
    // initial time-out is dataSize / speed (whole seconds) + latency.
    HVUploadSizeBasedRetryPolicy(uint32_t dataSize, uint32_t maxRetries, uint32_t targetUploadSpeed, float growthFactor, double responseLatency,
        double minimumTimeout, double maximumTimeout);
    ~HVUploadSizeBasedRetryPolicy() override;

    uint32_t dataSize() const { return m_dataSize; }
    Ref<HVRequestRetryState> stateWithPolicy() const override;

private:
    uint32_t m_dataSize;
    double m_minimumTimeout;
    double m_maximumTimeout;
    float m_growthFactor;
};
