// HVRequestRetryState.h: the attempt counter of one networker request,
// made by its retry policy: whether an attempt remains and the time-out of
// the next one. The policy's behaviour comes in two blocks: a context block
// that makes a small object holding the policy's own values, and a
// calculation block that counts the attempt and computes its time-out.
//
// 1 + maxRetries attempts are allowed. Used from one queue at a time (the
// networker's); not locked. It is also the connect-time-out delegate of the
// SPDY URL-loading layer: a connect attempt counts like a request attempt.
#pragma once

#include <HVNetworker/SpdyLoadingLayer.h>

#include <Foundation/NSString.h>
#include <HVBase/HVTestable.h>

#include <cstdint>
#include <functional>

class HVRequestRetryState;

using HVRequestRetryContextBlock = std::function<Ref<NSObject>()>;
using HVRequestRetryCalculationBlock = std::function<double(HVRequestRetryState* state, NSObject* context)>;

class HVRequestRetryState : public NSObject, public SpdyConnectTimeoutDelegate, public HVTestable {
    OBJC_CLASS(HVRequestRetryState, NSObject, SpdyConnectTimeoutDelegate, HVTestable)
public:
    // init: 10 seconds, 5 retries.
    HVRequestRetryState();
    // initWithInitialTimeout:maxRetries: — no context, the default
    // calculation (the same time-out every attempt).
    HVRequestRetryState(double initialTimeout, uint32_t maxRetries);
    // initWithInitialTimeout:maxRetries:contextBlock:calculationBlock: —
    // raises NSInvalidArgumentException "initialTimeout should be greater
    // than zero." for a time-out not above 0. The context block runs at
    // once (and at each reset).
    HVRequestRetryState(double initialTimeout, uint32_t maxRetries, HVRequestRetryContextBlock contextBlock, HVRequestRetryCalculationBlock calculationBlock);
    ~HVRequestRetryState() override;

    double initialTimeout() const { return m_initialTimeout; }
    uint32_t maxRetries() const { return m_maxRetries; }
    void setMaxRetries(uint32_t maxRetries) { m_maxRetries = maxRetries; }
    double currentTimeout() const { return m_currentTimeout; }
    void setCurrentTimeout(double timeout) { m_currentTimeout = timeout; }
    uint32_t retryCount() const { return m_retryCount; }
    void setRetryCount(uint32_t count) { m_retryCount = count; }
    bool firstAttemptMade() const { return m_firstAttemptMade; }
    void setFirstAttemptMade(bool made) { m_firstAttemptMade = made; }

    // With 0 retries: until the first attempt; else while retryCount is
    // below maxRetries.
    bool hasAttemptRemaining() const;
    // Counts one attempt and gives its time-out (seconds). Without a
    // calculation block: a non-fatal assertion and 10.
    double calculateNextTimeoutInterval();
    // Starts over, with a fresh context.
    void reset();

    // The first step of every calculation block: the first attempt takes
    // the initial time-out, a later one counts a retry. Answers whether the
    // attempt is a later one (the block then applies its own rule).
    bool countAttempt();

    // SpdyConnectTimeoutDelegate.
    bool hasConnectAttemptRemaining() override { return hasAttemptRemaining(); }
    double nextConnectTimeout() override;

    Ref<NSString> description() const override;

    // The calculation of the base policy, and the assertion text of the
    // blocks that count beyond the allowed attempts.
    static double defaultCalculation(HVRequestRetryState* state, NSObject* context);

private:
    double m_initialTimeout;
    uint32_t m_maxRetries;
    HVRequestRetryContextBlock m_contextBlock;
    Ref<NSObject> m_currentContext;
    HVRequestRetryCalculationBlock m_calculationBlock;
    double m_currentTimeout { 0 };
    uint32_t m_retryCount { 0 };
    bool m_firstAttemptMade { false };
};
