#include <HVProvider/HVProviderWithScope.h>

OBJC_REGISTER_CLASS(HVProviderWithScope)

HVProviderWithScope::HVProviderWithScope(Id<HVProvider> provider, Class scopeClass)
    : m_provider(std::move(provider))
    , m_scopeClass(scopeClass)
{
}
