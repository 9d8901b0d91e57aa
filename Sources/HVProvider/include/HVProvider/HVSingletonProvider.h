// HVSingletonProvider.h: a provider that keeps the first non-nil value of
// the provider it wraps. Thread-safe: concurrent first calls make one value.
// The wrapped provider must not ask the same singleton provider again.
#pragma once

#include <HVBase/Mutex.h>
#include <HVProvider/HVProvider.h>

class HVSingletonProvider : public NSObject, public HVProvider {
    OBJC_CLASS(HVSingletonProvider, NSObject, HVProvider)
public:
    // initWithProvider:.
    explicit HVSingletonProvider(Id<HVProvider> provider);
    static Ref<HVSingletonProvider> singletonProviderWithProvider(Id<HVProvider> provider);

    const Id<HVProvider>& provider() const { return m_provider; }
    // The value once made; nil before.
    Ref<NSObject> singleton() EXCLUDES(m_lock);

    // The singleton, made on first need; a nil value is not kept.
    Ref<NSObject> get() override EXCLUDES(m_lock);

private:
    const Id<HVProvider> m_provider;
    Ref<NSObject> m_singleton GUARDED_BY(m_lock);
    Mutex m_lock;
};
