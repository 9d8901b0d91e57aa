#include <HVProvider/HVProviderMapData.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVTrace.h>
#include <HVProvider/HVBlockProvider.h>
#include <HVProvider/HVProviderWithScope.h>
#include <HVProvider/HVSingletonProvider.h>

#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVProviderMapData)

namespace {

constexpr const char* kFrozenMessage = "Must not have been frozen or made thread-safe";
constexpr const char* kObjectFrozenMessage = "Object must not have been frozen or made thread-safe";
constexpr const char* kNotClassProvidableMessage = "classOrProtocol must conform to HVClassProvidable protocol";

NSString* defaultIdentifier()
{
    return NSSTR("");
}

// A new instance of a class-providable class, initialised with the registry.
Ref<NSObject> newClassProvidableInstance(Class cls, HVProviderMapData* providerMapData)
{
    if (!cls)
        return nullptr;
    Ref<NSObject> object = cls->createInstance();
    HVAssert(object);
    Id<HVClassProvidable> providable(object);
    if (!providable)
        return nullptr;
    providable->initWithProviderMapData(providerMapData);
    return object;
}

}

// MARK: - Registration

void HVProviderMapData::setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol)
{
    setProvider(provider, classOrProtocol, defaultIdentifier(), nullptr, kFrozenMessage);
}

void HVProviderMapData::setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    setProvider(provider, classOrProtocol, identifier, nullptr, kObjectFrozenMessage);
}

void HVProviderMapData::setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, Class scopedTo)
{
    setProvider(provider, classOrProtocol, defaultIdentifier(), scopedTo, kObjectFrozenMessage);
}

void HVProviderMapData::setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier, Class scopedTo)
{
    setProvider(provider, classOrProtocol, identifier, scopedTo, kObjectFrozenMessage);
}

void HVProviderMapData::setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier, Class scopedTo, const char* frozenMessage)
{
    HVAssert(!m_frozen, frozenMessage);
    if (m_frozen)
        return;
    Id<HVProvider> conformingProvider(provider);
    HVAssert(conformingProvider, "Provider must conform to HVProvider protocol");
    // A registration that could not answer `get` is refused.
    if (!conformingProvider)
        return;
    HVAssert(classOrProtocol, "Must have created classOrProtocol object");
    HVAssert(identifier, "Must have identifier string");
    if (!classOrProtocol || !identifier)
        return;

    Ref<NSMutableDictionary>& providers = m_classOrProtocolMap[classOrProtocol];
    if (!providers)
        providers = NSMutableDictionary::dictionary();
    providers->setObject(make<HVProviderWithScope>(conformingProvider, scopedTo).get(), identifier);
}

void HVProviderMapData::registerScope(NSObject* scope)
{
    HVAssertWithConditionText(!m_frozen, "(!_frozen)");
    if (m_frozen)
        return;
    Id<HVProviderScope> conformingScope(scope);
    HVAssert(conformingScope, "Must have conformed to HVProviderScope protocol");
    if (!conformingScope)
        return;

    Class scopeClass = scope->getClass();
    for (auto& entry : m_scopeMap) {
        if (entry.first == scopeClass) {
            entry.second = scope;
            return;
        }
    }
    m_scopeMap.emplace_back(scopeClass, scope);
}

void HVProviderMapData::freeze()
{
    HVAssert(!m_frozen, kObjectFrozenMessage);
    m_frozen = true;
}

// MARK: - Lookups

Id<HVProvider> HVProviderMapData::registeredProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    HVAssert(classOrProtocol, "Must have created classOrProtocol object");
    HVAssert(identifier, "Must have identifier string");
    if (!classOrProtocol || !identifier)
        return nullptr;

    auto providers = m_classOrProtocolMap.find(classOrProtocol);
    if (providers == m_classOrProtocolMap.end() || !providers->second)
        return nullptr;
    NSObject* value = providers->second->objectForKey(identifier);
    if (!value)
        return nullptr;
    auto* registration = dyn_cast<HVProviderWithScope>(value);
    HVAssert(registration, "Must have supported HVProviderWithScope type");
    if (!registration)
        return nullptr;
    if (!registration->scopeClass())
        return registration->provider();

    Id<HVProviderScope> scope = scopeForScopeClass(registration->scopeClass());
    HVAssert(scope, "scopeClass must have scope");
    Id<HVProvider> provider;
    if (scope)
        provider = scope->scopeProvider(registration->provider(), classOrProtocol, identifier);
    HVAssert(provider, "scopeClass must have provider");
    return provider;
}

Id<HVProviderScope> HVProviderMapData::scopeForScopeClass(Class scopeClass) const
{
    for (const auto& entry : m_scopeMap) {
        if (entry.first != scopeClass)
            continue;
        Id<HVProviderScope> scope(entry.second);
        HVAssert(scope, "Must have conformed to HVProviderScope protocol");
        return scope;
    }
    return nullptr;
}

Id<HVProviderScope> HVProviderMapData::scopeForClass(Class cls) const
{
    for (const auto& entry : m_scopeMap) {
        Id<HVProviderScope> scope(entry.second);
        if (scope && cls->conformsToProtocol(scope->scopedClassProtocol()))
            return scope;
    }
    return nullptr;
}

Id<HVProvider> HVProviderMapData::lookUpProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    if (Id<HVProvider> provider = registeredProvider(classOrProtocol, identifier))
        return provider;
    if (HVIsClassProvidable(classOrProtocol)) {
        Class cls = classOrProtocol.asClass();
        return HVCreateClassProvidableProvider(cls, this, scopeForClass(cls));
    }
    return nullptr;
}

Id<HVProvider> HVProviderMapData::getProvider(HVClassOrProtocol classOrProtocol)
{
    return getProvider(classOrProtocol, defaultIdentifier());
}

Id<HVProvider> HVProviderMapData::getProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    Id<HVProvider> provider = lookUpProvider(classOrProtocol, identifier);
    HVAssert(provider, "Must have provider object");
    return provider;
}

Ref<NSObject> HVProviderMapData::getInstance(HVClassOrProtocol classOrProtocol)
{
    Ref<HVTracer> tracer = HVTraceBegin("-[HVProviderMapData getInstance:%s]", classOrProtocol.name());
    Ref<NSObject> result = instance(classOrProtocol, defaultIdentifier());
    HVTraceEnd(std::move(tracer));
    return result;
}

Ref<NSObject> HVProviderMapData::getInstance(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    Ref<HVTracer> tracer = HVTraceBegin("-[HVProviderMapData getInstance:%s withIdentifier:%@]", classOrProtocol.name(), identifier);
    Ref<NSObject> result = instance(classOrProtocol, identifier);
    HVTraceEnd(std::move(tracer));
    return result;
}

Ref<NSObject> HVProviderMapData::instance(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    if (HVIsClassProvidable(classOrProtocol)) {
        Class cls = classOrProtocol.asClass();
        return HVCreateClassProvidableInstance(cls, this, scopeForClass(cls));
    }
    Id<HVProvider> provider = lookUpProvider(classOrProtocol, identifier);
    return provider ? provider->get() : nullptr;
}

bool HVProviderMapData::hasProvider(HVClassOrProtocol classOrProtocol)
{
    return hasProvider(classOrProtocol, defaultIdentifier());
}

bool HVProviderMapData::hasProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    return static_cast<bool>(lookUpProvider(classOrProtocol, identifier));
}

bool HVProviderMapData::hasRegisteredProvider(HVClassOrProtocol classOrProtocol)
{
    return hasRegisteredProvider(classOrProtocol, defaultIdentifier());
}

bool HVProviderMapData::hasRegisteredProvider(HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    return static_cast<bool>(registeredProvider(classOrProtocol, identifier));
}

// MARK: - Class-providable classes and scoped singletons

bool HVIsClassProvidable(HVClassOrProtocol classOrProtocol)
{
    Class cls = classOrProtocol.asClass();
    return cls && cls->conformsToProtocol(HVClassProvidable::protocolObject());
}

Id<HVProvider> HVCreateClassProvidableProvider(Class cls, HVProviderMapData* providerMapData, const Id<HVProviderScope>& scope)
{
    HVAssert(HVIsClassProvidable(cls), kNotClassProvidableMessage);
    // Weak: the registry keeps its scopes, which keep what they make.
    Ref<HVBlockProvider> provider = HVBlockProvider::providerWithBlock([cls, weakData = Weak<HVProviderMapData>(providerMapData)]() -> Ref<NSObject> {
        Ref<HVProviderMapData> providerMapData = weakData.lock();
        if (!providerMapData)
            return nullptr;
        return newClassProvidableInstance(cls, providerMapData.get());
    });
    if (scope)
        return scope->scopeProvider(Id<HVProvider>(provider), cls);
    return Id<HVProvider>(provider);
}

Ref<NSObject> HVCreateClassProvidableInstance(Class cls, HVProviderMapData* providerMapData, const Id<HVProviderScope>& scope)
{
    if (scope) {
        Id<HVProvider> provider = HVCreateClassProvidableProvider(cls, providerMapData, scope);
        return provider ? provider->get() : nullptr;
    }
    HVAssert(HVIsClassProvidable(cls), kNotClassProvidableMessage);
    return newClassProvidableInstance(cls, providerMapData);
}

Id<HVProvider> HVScopedSingletonProvider(HVProviderMapData* singletonTable, const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier)
{
    if (!singletonTable)
        return nullptr;
    OBJC_SYNCHRONIZED(singletonTable)
    {
        if (singletonTable->hasRegisteredProvider(classOrProtocol, identifier))
            return singletonTable->getProvider(classOrProtocol, identifier);
        Ref<HVSingletonProvider> singleton = HVSingletonProvider::singletonProviderWithProvider(provider);
        singletonTable->setProvider(singleton.get(), classOrProtocol, identifier);
        return Id<HVProvider>(singleton);
    }
    return nullptr;
}
