#include <HVProvider/HVSingletonProvider.h>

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
    Locker locker { m_lock };
    return m_singleton;
}

Ref<NSObject> HVSingletonProvider::get()
{
    Locker locker { m_lock };
    if (!m_singleton && m_provider)
        m_singleton = m_provider->get();
    return m_singleton;
}
