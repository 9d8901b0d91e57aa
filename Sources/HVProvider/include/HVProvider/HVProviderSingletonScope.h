// HVProviderSingletonScope.h: the scope of one value per provider map.
// Every built map registers one; it matches HVSingletonClassProvidable
// classes. Thread-safe: its table is written under the table's lock.
#pragma once

#include <HVProvider/HVProviderMapData.h>

class HVProviderSingletonScope : public NSObject, public HVProviderScope {
    OBJC_CLASS(HVProviderSingletonScope, NSObject, HVProviderScope)
public:
    HVProviderSingletonScope();

    // The table of this scope's singleton providers; never frozen.
    HVProviderMapData* singletonMap() const { return m_singletonMap.get(); }

    Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol) override;
    Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier) override;
    const Protocol* scopedClassProtocol() const override;

private:
    const Ref<HVProviderMapData> m_singletonMap;
};
