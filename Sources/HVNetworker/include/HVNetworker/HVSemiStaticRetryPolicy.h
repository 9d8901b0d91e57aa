// HVSemiStaticRetryPolicy.h: the first attempt gets the initial time-out,
// every later one the backup time-out.
#pragma once

#include <HVNetworker/HVRequestRetryPolicy.h>

class HVSemiStaticRetryPolicyContext : public NSObject {
    OBJC_CLASS(HVSemiStaticRetryPolicyContext, NSObject)
public:
    double backupTimeout() const { return m_backupTimeout; }
    void setBackupTimeout(double timeout) { m_backupTimeout = timeout; }

private:
    double m_backupTimeout { 0 };
};

class HVSemiStaticRetryPolicy : public HVRequestRetryPolicy {
    OBJC_CLASS(HVSemiStaticRetryPolicy, HVRequestRetryPolicy)
public:
    // init: 30 seconds, backup 60 seconds, 5 retries.
    HVSemiStaticRetryPolicy();
    // Backup 60 seconds.
    HVSemiStaticRetryPolicy(double initialTimeout, uint32_t maxRetries);
    // NSInvalidArgumentException "backupTimeout should be greater than
    // zero." for a backup time-out not above 0.
    HVSemiStaticRetryPolicy(double initialTimeout, double backupTimeout, uint32_t maxRetries);
    ~HVSemiStaticRetryPolicy() override;

    double backupTimeout() const { return m_backupTimeout; }
    Ref<HVRequestRetryState> stateWithPolicy() const override;

protected:
    Ref<NSMutableDictionary> descriptionProperties() const override;

private:
    double m_backupTimeout;
};
