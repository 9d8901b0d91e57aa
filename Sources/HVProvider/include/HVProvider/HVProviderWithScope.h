// HVProviderWithScope.h: one registration of a provider map: the provider
// and the class of the scope it is scoped to, or none. Immutable.
#pragma once

#include <HVProvider/HVProvider.h>

class HVProviderWithScope : public NSObject {
    OBJC_CLASS(HVProviderWithScope, NSObject)
public:
    // initWithProvider:scopeClass:.
    HVProviderWithScope(Id<HVProvider> provider, Class scopeClass);

    const Id<HVProvider>& provider() const { return m_provider; }
    Class scopeClass() const { return m_scopeClass; }

private:
    const Id<HVProvider> m_provider;
    const Class m_scopeClass;
};
