// HVRequestRetryPolicy.h: how many times a request may be tried again and
// how long each attempt may last. A policy is immutable but for maxRetries
// and may be shared between threads; it makes the retry state that counts
// one request's attempts (stateWithPolicy).
//
// The base policy gives every attempt its initial time-out. Subclasses:
// HVExponentialRetryPolicy, HVSemiStaticRetryPolicy,
// HVUploadSizeBasedRetryPolicy.
#pragma once

#include <HVNetworker/HVRequestRetryState.h>

#include <atomic>

class NSMutableDictionary;

class HVRequestRetryPolicy : public NSObject, public HVTestable {
    OBJC_CLASS(HVRequestRetryPolicy, NSObject, HVTestable)
public:
    // init: 10 seconds, 5 retries.
    HVRequestRetryPolicy();
    // initWithInitialTimeout:maxRetries: — NSInvalidArgumentException
    // "initialTimeout should be greater than zero." for a time-out not
    // above 0 (NaN included).
    HVRequestRetryPolicy(double initialTimeout, uint32_t maxRetries);
    ~HVRequestRetryPolicy() override;

    double initialTimeout() const { return m_initialTimeout; }
    uint32_t maxRetries() const { return m_maxRetries.load(); }
    void setMaxRetries(uint32_t maxRetries) { m_maxRetries = maxRetries; }

    virtual Ref<HVRequestRetryState> stateWithPolicy() const;

    // "<Class: 0x...; initialTimeout = 10; maxRetries = 5>"
    Ref<NSString> description() const override;

protected:
    // The entries of the description (subclasses add theirs).
    virtual Ref<NSMutableDictionary> descriptionProperties() const;

private:
    double m_initialTimeout;
    std::atomic<uint32_t> m_maxRetries;
};
