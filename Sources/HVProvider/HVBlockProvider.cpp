#include <HVProvider/HVBlockProvider.h>

OBJC_REGISTER_CLASS(HVBlockProvider)

HVBlockProvider::HVBlockProvider(Block block)
    : m_block(std::move(block))
{
}

Ref<HVBlockProvider> HVBlockProvider::providerWithBlock(Block block)
{
    return make<HVBlockProvider>(std::move(block));
}

Ref<NSObject> HVBlockProvider::get()
{
    return m_block ? m_block() : nullptr;
}
