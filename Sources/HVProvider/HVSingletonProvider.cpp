#include <HVProvider/HVSingletonProvider.h>

#include <mutex>

OBJC_REGISTER_CLASS(HVSingletonProvider)

HVSingletonProvider::HVSingletonProvider(Id<HVProvider> provider)
    : m_provider(std::move(provider))
{
}

Ref<HVSingletonProvider> HVSingletonProvider::singletonProviderWithProvider(Id<HVProvider> provider)
{
    return make<HVSingletonProvider>(std::move(provider));
}

Ref<NSObject> HVSingletonProvider::singleton()
{
    std::lock_guard guard(m_lock);
    return m_singleton;
}

Ref<NSObject> HVSingletonProvider::get()
{
    std::lock_guard guard(m_lock);
    if (!m_singleton && m_provider)
        m_singleton = m_provider->get();
    return m_singleton;
}
