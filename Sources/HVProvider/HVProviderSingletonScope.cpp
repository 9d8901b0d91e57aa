#include <HVProvider/HVProviderSingletonScope.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVProviderSingletonScope)

HVProviderSingletonScope::HVProviderSingletonScope()
    : m_singletonMap(make<HVProviderMapData>())
{
}

Id<HVProvider> HVProviderSingletonScope::scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol)
{
    return HVScopedSingletonProvider(m_singletonMap.get(), provider, classOrProtocol, NSSTR(""));
}

Id<HVProvider> HVProviderSingletonScope::scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    return HVScopedSingletonProvider(m_singletonMap.get(), provider, classOrProtocol, identifier);
}

const Protocol* HVProviderSingletonScope::scopedClassProtocol() const
{
    return HVSingletonClassProvidable::protocolObject();
}
