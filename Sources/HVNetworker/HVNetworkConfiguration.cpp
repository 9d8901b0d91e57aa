// HVNetworkConfiguration.cpp
#include <HVNetworker/HVNetworkConfiguration.h>

#include <HVNetworker/HVReceivedDataMemoryBuffer.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVResponseHandler.h>

OBJC_REGISTER_CLASS(HVNetworkConfiguration)

HVNetworkConfiguration::HVNetworkConfiguration(HVResponseHandlerFactory factory, HVRequestRetryPolicy* retryPolicy, bool shouldUseSPDY, uint32_t requestPriority)
    : m_responseHandlerFactory(std::move(factory))
    , m_retryPolicy(retryPolicy)
    , m_shouldUseSPDY(shouldUseSPDY)
    , m_requestPriority(requestPriority)
{
}

HVNetworkConfiguration::~HVNetworkConfiguration() = default;

void HVNetworkConfiguration::setRetryPolicy(HVRequestRetryPolicy* policy)
{
    m_retryPolicy = policy;
}

Ref<HVNetworkConfiguration> HVNetworkConfiguration::configurationWithResponseHandlerFactory(HVResponseHandlerFactory factory)
{
    return make<HVNetworkConfiguration>(std::move(factory), make<HVRequestRetryPolicy>().get(), true, 1);
}

Ref<HVNetworkConfiguration> HVNetworkConfiguration::defaultConfiguration()
{
    return configurationWithResponseHandlerFactory([](const Id<HVRequest>& request, NSHTTPURLResponse* response) -> Id<HVResponseHandling> {
        Ref<HVResponseHandler> handler = make<HVResponseHandler>(request, Id<HVReceivedDataBufferProtocol>(make<HVReceivedDataMemoryBuffer>().get()), response);
        return Id<HVResponseHandling>(handler.get());
    });
}
