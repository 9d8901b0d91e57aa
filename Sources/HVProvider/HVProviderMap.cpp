#include <HVProvider/HVProviderMap.h>

#include <HVProvider/HVProviderSingletonScope.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(HVProviderMap)

Ref<HVProviderMap> HVProviderMap::providerMapWithModules(NSArray* modules, HVProviderMap* parentMap)
{
    return providerMapWithModules(modules, parentMap, nullptr);
}

Ref<HVProviderMap> HVProviderMap::providerMapWithModules(NSArray* modules, HVProviderMap* parentMap, NSArray* scopes)
{
    Ref<HVProviderMap> map = adopt(new HVProviderMap);
    Ref<HVProviderMapData> providerData = make<HVProviderMapData>();
    map->m_providerData = providerData;
    if (modules) {
        for (NSObject* object : *modules) {
            if (Id<HVProviderModule> module { object })
                module->addConfigurationToProviderData(providerData.get());
        }
    }
    providerData->registerScope(make<HVProviderSingletonScope>().get());
    if (scopes) {
        for (NSObject* scope : *scopes)
            providerData->registerScope(scope);
    }
    providerData->freeze();
    map->m_parentProviderMap = parentMap;
    return map;
}

Id<HVProvider> HVProviderMap::getProvider(HVClassOrProtocol classOrProtocol)
{
    if (Id<HVProvider> provider = m_providerData->getProvider(classOrProtocol))
        return provider;
    return m_parentProviderMap ? m_parentProviderMap->getProvider(classOrProtocol) : nullptr;
}

Id<HVProvider> HVProviderMap::getProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    if (Id<HVProvider> provider = m_providerData->getProvider(classOrProtocol, identifier))
        return provider;
    return m_parentProviderMap ? m_parentProviderMap->getProvider(classOrProtocol, identifier) : nullptr;
}

Ref<NSObject> HVProviderMap::getInstance(HVClassOrProtocol classOrProtocol)
{
    if (Ref<NSObject> instance = m_providerData->getInstance(classOrProtocol))
        return instance;
    return m_parentProviderMap ? m_parentProviderMap->getInstance(classOrProtocol) : nullptr;
}

Ref<NSObject> HVProviderMap::getInstance(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    if (Ref<NSObject> instance = m_providerData->getInstance(classOrProtocol, identifier))
        return instance;
    return m_parentProviderMap ? m_parentProviderMap->getInstance(classOrProtocol, identifier) : nullptr;
}

bool HVProviderMap::hasProvider(HVClassOrProtocol classOrProtocol)
{
    return m_providerData->hasProvider(classOrProtocol) || (m_parentProviderMap && m_parentProviderMap->hasProvider(classOrProtocol));
}

bool HVProviderMap::hasProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    return m_providerData->hasProvider(classOrProtocol, identifier) || (m_parentProviderMap && m_parentProviderMap->hasProvider(classOrProtocol, identifier));
}

void HVProviderMap::registerScope(NSObject* scope)
{
    m_providerData->registerScope(scope);
}
