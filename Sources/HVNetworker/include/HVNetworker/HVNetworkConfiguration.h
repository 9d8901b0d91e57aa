// HVNetworkConfiguration.h: the transfer settings of one service
// transaction: how the response is processed, the retry policy, whether
// SPDY may be used and the starting priority. A configuration callback may
// change them through the protocol before the request is built; each class
// operation returns a new object, so no change reaches another transaction.
#pragma once

#include <HVNetworker/HVRequest.h>

class HVRequestRetryPolicy;

class HVNetworkConfigurationProtocol {
    OBJC_PROTOCOL(HVNetworkConfigurationProtocol, NSObjectProtocol)
public:
    virtual ~HVNetworkConfigurationProtocol() = default;
    virtual void setResponseHandlerFactory(HVResponseHandlerFactory factory) = 0;
    virtual void setRetryPolicy(HVRequestRetryPolicy* policy) = 0;
    virtual void setShouldUseSPDY(bool shouldUseSPDY) = 0;
    virtual void setRequestPriority(uint32_t priority) = 0;
};

class HVNetworkConfiguration : public NSObject, public HVNetworkConfigurationProtocol {
    OBJC_CLASS(HVNetworkConfiguration, NSObject, HVNetworkConfigurationProtocol)
public:
    HVNetworkConfiguration(HVResponseHandlerFactory factory, HVRequestRetryPolicy* retryPolicy, bool shouldUseSPDY, uint32_t requestPriority);
    ~HVNetworkConfiguration() override;

    // The response read whole into memory by a plain response handler.
    static Ref<HVNetworkConfiguration> defaultConfiguration();
    // The factory with a default retry policy (10 seconds, 5 retries),
    // SPDY allowed and priority 1.
    static Ref<HVNetworkConfiguration> configurationWithResponseHandlerFactory(HVResponseHandlerFactory factory);

    const HVResponseHandlerFactory& responseHandlerFactory() const { return m_responseHandlerFactory; }
    HVRequestRetryPolicy* retryPolicy() const { return m_retryPolicy.get(); }
    bool shouldUseSPDY() const { return m_shouldUseSPDY; }
    uint32_t requestPriority() const { return m_requestPriority; }

    void setResponseHandlerFactory(HVResponseHandlerFactory factory) override { m_responseHandlerFactory = std::move(factory); }
    void setRetryPolicy(HVRequestRetryPolicy* policy) override;
    void setShouldUseSPDY(bool shouldUseSPDY) override { m_shouldUseSPDY = shouldUseSPDY; }
    void setRequestPriority(uint32_t priority) override { m_requestPriority = priority; }

private:
    HVResponseHandlerFactory m_responseHandlerFactory;
    Ref<HVRequestRetryPolicy> m_retryPolicy;
    bool m_shouldUseSPDY;
    uint32_t m_requestPriority;
};
