// HVProvider.h: the protocols of dependency injection.
//
// Code asks a provider map (HVProviderMap.h) for an object by the class or
// protocol it needs; a provider makes or returns the value, a scope keeps
// one value per scope, a module adds registrations while a map is built.
#pragma once

#include <HVProvider/HVClassOrProtocol.h>

#include <ObjC/Id.h>

class HVProviderMapData;
class NSString;

// Makes or returns the provided value.
class HVProvider {
    OBJC_PROTOCOL(HVProvider)
public:
    virtual ~HVProvider() = default;
    virtual Ref<NSObject> get() = 0;
};

// Wraps a provider so that its value is kept once per scope; names the
// marker protocol of the classes it scopes.
class HVProviderScope {
    OBJC_PROTOCOL(HVProviderScope)
public:
    virtual ~HVProviderScope() = default;
    // scopeProvider:forClassOrProtocol: (the default identifier "") and
    // scopeProvider:forClassOrProtocol:withIdentifier:.
    virtual Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol) = 0;
    virtual Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier) = 0;
    virtual const Protocol* scopedClassProtocol() const = 0;
};

// A class that a map builds on demand, with no registration.
//
// The map builds it through the runtime's class factory
// (Class::createInstance(), which OBJC_REGISTER_CLASS gives every
// default-constructible class) and then sends initWithProviderMapData: with
// the registry, from which the object takes its own dependencies. A class
// is looked up by its Class only, so the runtime's zero-argument factory is
// the one way to make it; the initialiser is therefore the second step of
// construction, called exactly once, right after the constructor. A class
// that keeps the registry should keep it weakly: the map's scopes keep the
// singletons they make.
class HVClassProvidable {
    OBJC_PROTOCOL(HVClassProvidable)
public:
    virtual ~HVClassProvidable() = default;
    virtual void initWithProviderMapData(HVProviderMapData* providerMapData) = 0;
};

// Marker: one instance per map (matched by HVProviderSingletonScope).
class HVSingletonClassProvidable : public HVClassProvidable {
    OBJC_PROTOCOL(HVSingletonClassProvidable, HVClassProvidable)
};

// Marker: one instance per user session (matched by the session scope).
class HVSessionClassProvidable : public HVClassProvidable {
    OBJC_PROTOCOL(HVSessionClassProvidable, HVClassProvidable)
};

// Adds its registrations while a map is built (and only then).
class HVProviderModule {
    OBJC_PROTOCOL(HVProviderModule)
public:
    virtual ~HVProviderModule() = default;
    virtual void addConfigurationToProviderData(HVProviderMapData* providerMapData) = 0;
};

// A module made with the user session: a conforming class's constructor
// takes the session (initWithSession:); the session class lives above this
// library, so the protocol itself carries no method.
class HVProviderModuleRequiringSession : public HVProviderModule {
    OBJC_PROTOCOL(HVProviderModuleRequiringSession, HVProviderModule)
};
