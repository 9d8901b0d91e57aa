// HVProviderMap.h: a built provider map: a frozen registry and an optional
// parent that answers what the map cannot. Read from any thread.
//
//   Ref<HVProviderMap> map = HVProviderMap::providerMapWithModules(modules, nullptr);
//   Ref<NSObject> store = map->getInstance(HVStore::classObject());
#pragma once

#include <HVProvider/HVProviderMapData.h>

class NSArray;

class HVProviderMap : public NSObject {
    OBJC_CLASS(HVProviderMap, NSObject)
public:
    // A new frozen map: each module (conforming to HVProviderModule) adds
    // its registrations in array order, then the singleton scope and each
    // of `scopes` (conforming to HVProviderScope) are registered.
    static Ref<HVProviderMap> providerMapWithModules(NSArray* modules, HVProviderMap* parentMap);
    static Ref<HVProviderMap> providerMapWithModules(NSArray* modules, HVProviderMap* parentMap, NSArray* scopes);

    HVProviderMapData* providerData() const { return m_providerData.get(); }
    HVProviderMap* parentProviderMap() const { return m_parentProviderMap.get(); }

    // The registry's answer, or the parent's when that is nil or NO.
    Id<HVProvider> getProvider(HVClassOrProtocol classOrProtocol);
    Id<HVProvider> getProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);
    Ref<NSObject> getInstance(HVClassOrProtocol classOrProtocol);
    Ref<NSObject> getInstance(HVClassOrProtocol classOrProtocol, NSString* identifier);
    bool hasProvider(HVClassOrProtocol classOrProtocol);
    bool hasProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);

    // Passed to the registry, which is frozen once the map is built.
    void registerScope(NSObject* scope);

private:
    HVProviderMap() = default;

    Ref<HVProviderMapData> m_providerData;
    Ref<HVProviderMap> m_parentProviderMap;
};
