// HVProviderMapData.h: the registry of a provider map, and the free
// functions of class-providable classes and scoped singletons.
//
// A registry is open while its map is built (modules register providers and
// scopes), then frozen for good; a frozen registry is read from any thread
// without locks. Open registries used as scope tables are written and read
// under the monitor lock of the table object (OBJC_SYNCHRONIZED).
//
// Lookups take a class or a protocol and an identifier string; the forms
// without an identifier use the default identifier "".
#pragma once

#include <HVProvider/HVProvider.h>

#include <Foundation/NSDictionary.h>

#include <unordered_map>
#include <utility>
#include <vector>

class NSString;

// Class or protocol -> (identifier -> HVProviderWithScope). The inner
// dictionaries compare identifiers by string equality.
using HVClassOrProtocolMap = std::unordered_map<HVClassOrProtocol, Ref<NSMutableDictionary>, HVClassOrProtocolHash>;
// Scope class -> scope object, in registration order.
using HVScopeMap = std::vector<std::pair<Class, Ref<NSObject>>>;

class HVProviderMapData : public NSObject {
    OBJC_CLASS(HVProviderMapData, NSObject)
public:
    // An empty registry, not frozen.
    HVProviderMapData() = default;

    // MARK: Registration (open registries only)

    // The provider must conform to HVProvider; the scope class, when given,
    // names a scope registered with registerScope by lookup time. A later
    // registration of the same class or protocol and identifier replaces
    // the earlier one.
    void setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol);
    void setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier);
    void setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, Class scopedTo);
    void setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier, Class scopedTo);
    // Stores the scope (conforming to HVProviderScope) under its own class;
    // a later scope of the same class replaces the earlier one.
    void registerScope(NSObject* scope);
    void freeze();

    // MARK: Lookups

    // The registered provider, or for a class-providable class a provider
    // that builds it (scoped by the scope that matches the class); nil with
    // the "Must have provider object" assertion when there is none.
    Id<HVProvider> getProvider(HVClassOrProtocol classOrProtocol);
    Id<HVProvider> getProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);
    // A class-providable class is built (or taken from its scope) without
    // consulting its registrations; anything else is `get` on the provider
    // lookup. Nil when nothing provides it.
    Ref<NSObject> getInstance(HVClassOrProtocol classOrProtocol);
    Ref<NSObject> getInstance(HVClassOrProtocol classOrProtocol, NSString* identifier);
    // Whether getProvider would give a provider (no assertion).
    bool hasProvider(HVClassOrProtocol classOrProtocol);
    bool hasProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);
    // Whether the registrations alone give a provider.
    bool hasRegisteredProvider(HVClassOrProtocol classOrProtocol);
    bool hasRegisteredProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);

    // MARK: Raw state

    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen) { m_frozen = frozen; }
    const HVClassOrProtocolMap& classOrProtocolMap() const { return m_classOrProtocolMap; }
    void setClassOrProtocolMap(HVClassOrProtocolMap map) { m_classOrProtocolMap = std::move(map); }
    const HVScopeMap& scopeMap() const { return m_scopeMap; }
    void setScopeMap(HVScopeMap map) { m_scopeMap = std::move(map); }

private:
    void setProvider(NSObject* provider, HVClassOrProtocol classOrProtocol, NSString* identifier, Class scopedTo, const char* frozenMessage);
    Id<HVProvider> registeredProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);
    Id<HVProvider> lookUpProvider(HVClassOrProtocol classOrProtocol, NSString* identifier);
    Id<HVProviderScope> scopeForScopeClass(Class scopeClass) const;
    Id<HVProviderScope> scopeForClass(Class cls) const;
    Ref<NSObject> instance(HVClassOrProtocol classOrProtocol, NSString* identifier);

    HVClassOrProtocolMap m_classOrProtocolMap;
    HVScopeMap m_scopeMap;
    bool m_frozen { false };
};

// YES for a class (not a protocol) that conforms to HVClassProvidable.
bool HVIsClassProvidable(HVClassOrProtocol classOrProtocol);

// A new HVBlockProvider that builds a new instance of the class with the
// registry on each get; with a scope, what the scope makes of it instead.
// The block holds the registry weakly (the registry's scopes keep the
// providers they make) and gives nil once the registry is gone.
Id<HVProvider> HVCreateClassProvidableProvider(Class cls, HVProviderMapData* providerMapData, const Id<HVProviderScope>& scope);
// With a scope, `get` on the scoped provider; without, a new instance.
Ref<NSObject> HVCreateClassProvidableInstance(Class cls, HVProviderMapData* providerMapData, const Id<HVProviderScope>& scope);

// The provider registered in the table for the class or protocol and
// identifier; when there is none, a new HVSingletonProvider around
// `provider`, registered there. Atomic under the table's monitor lock.
Id<HVProvider> HVScopedSingletonProvider(HVProviderMapData* singletonTable, const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier);
