// HVBlockProvider.h: a provider that calls its block on every get.
// Usable from any thread; the block decides what it returns.
#pragma once

#include <HVProvider/HVProvider.h>

#include <functional>

class HVBlockProvider : public NSObject, public HVProvider {
    OBJC_CLASS(HVBlockProvider, NSObject, HVProvider)
public:
    using Block = std::function<Ref<NSObject>()>;

    // initWithBlock:.
    explicit HVBlockProvider(Block block);
    static Ref<HVBlockProvider> providerWithBlock(Block block);

    const Block& block() const { return m_block; }
    void setBlock(Block block) { m_block = std::move(block); }

    // The block's result, anew on each call; nil without a block.
    Ref<NSObject> get() override;

private:
    Block m_block;
};
