// CFPreferences.cpp
#include <Foundation/CFPreferences.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <Foundation/NSUserDefaults.h>
#include <ObjC/Lock.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

NSString* const kCFPreferencesCurrentApplication = NSString::constantString("kCFPreferencesCurrentApplication");
NSString* const kCFPreferencesAnyApplication = NSString::constantString("kCFPreferencesAnyApplication");
NSString* const kCFPreferencesCurrentUser = NSString::constantString("kCFPreferencesCurrentUser");
NSString* const kCFPreferencesAnyUser = NSString::constantString("kCFPreferencesAnyUser");
NSString* const kCFPreferencesCurrentHost = NSString::constantString("kCFPreferencesCurrentHost");
NSString* const kCFPreferencesAnyHost = NSString::constantString("kCFPreferencesAnyHost");

namespace {

struct Domain {
    Ref<NSMutableDictionary> values;
    bool dirty { false };
};

struct ContainerPreferences {
    std::map<std::string, Domain> domains;
    std::vector<std::string> suites;
};

Lock preferencesLock;

// Keyed by container: each test's container starts empty.
std::map<std::string, ContainerPreferences>& containers() REQUIRES(preferencesLock)
{
    static auto* const table = new std::map<std::string, ContainerPreferences>;
    return *table;
}

bool isFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool isCurrentApplication(NSString* applicationID)
{
    if (!applicationID || applicationID->isEqualToString(kCFPreferencesCurrentApplication))
        return true;
    Ref<NSString> identifier = NSBundle::mainBundle() ? NSBundle::mainBundle()->bundleIdentifier() : nullptr;
    return identifier && identifier->isEqualToString(applicationID);
}

Domain& domainLocked(const std::string& name) REQUIRES(preferencesLock)
{
    Domain& domain = containers()[services::containerPath()].domains[name];
    if (domain.values)
        return domain;
    Ref<NSDictionary> stored = isFileName(name) ? NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSString::stringWithUTF8String(name).get()) : nullptr;
    domain.values = stored ? NSMutableDictionary::dictionaryWithDictionary(stored.get()) : make<NSMutableDictionary>();
    return domain;
}

void checkValue(NSObject* value, NSString* key)
{
    if (value && !NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListXMLFormat_v1_0))
        NSException::raise(NSInvalidArgumentException, "Attempt to insert non-property list object %@ for key %@", value, key);
}

}

Ref<NSObject> CFPreferencesCopyValue(NSString* key, NSString* applicationID, NSString*, NSString*)
{
    if (!key)
        return nullptr;
    if (isCurrentApplication(applicationID))
        return NSUserDefaults::standardUserDefaults()->objectForKey(key);
    Locker locker { preferencesLock };
    return domainLocked(applicationID->utf8()).values->objectForKey(key);
}

Ref<NSObject> CFPreferencesCopyAppValue(NSString* key, NSString* applicationID)
{
    if (!key)
        return nullptr;
    if (!isCurrentApplication(applicationID))
        return CFPreferencesCopyValue(key, applicationID, nullptr, nullptr);
    if (Ref<NSObject> value = NSUserDefaults::standardUserDefaults()->objectForKey(key))
        return value;
    Locker locker { preferencesLock };
    std::vector<std::string> suites = containers()[services::containerPath()].suites;
    for (const std::string& suite : suites) {
        if (NSObject* value = domainLocked(suite).values->objectForKey(key))
            return value;
    }
    return nullptr;
}

void CFPreferencesSetMultiple(NSDictionary* keysToSet, NSArray* keysToRemove, NSString* applicationID, NSString*, NSString*)
{
    if (keysToSet) {
        for (NSObject* key : *keysToSet)
            checkValue(keysToSet->objectForKey(key), cast<NSString>(key));
    }
    if (isCurrentApplication(applicationID)) {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        if (keysToSet) {
            for (NSObject* key : *keysToSet)
                defaults->setObject(keysToSet->objectForKey(key), cast<NSString>(key));
        }
        if (keysToRemove) {
            for (NSObject* key : *keysToRemove)
                defaults->removeObjectForKey(cast<NSString>(key));
        }
        return;
    }
    Locker locker { preferencesLock };
    Domain& domain = domainLocked(applicationID->utf8());
    if (keysToSet) {
        for (NSObject* key : *keysToSet)
            domain.values->setObject(keysToSet->objectForKey(key)->copy().get(), key);
    }
    if (keysToRemove) {
        for (NSObject* key : *keysToRemove)
            domain.values->removeObjectForKey(key);
    }
    domain.dirty = true;
}

void CFPreferencesSetValue(NSString* key, NSObject* value, NSString* applicationID, NSString* userName, NSString* hostName)
{
    if (!key)
        return;
    if (value) {
        Ref<NSDictionary> keysToSet = NSDictionary::dictionaryWithObject(value, key);
        CFPreferencesSetMultiple(keysToSet.get(), nullptr, applicationID, userName, hostName);
        return;
    }
    Ref<NSArray> keysToRemove = NSArray::arrayWithObject(key);
    CFPreferencesSetMultiple(nullptr, keysToRemove.get(), applicationID, userName, hostName);
}

void CFPreferencesSetAppValue(NSString* key, NSObject* value, NSString* applicationID)
{
    CFPreferencesSetValue(key, value, applicationID, nullptr, nullptr);
}

Ref<NSDictionary> CFPreferencesCopyMultiple(NSArray* keysToFetch, NSString* applicationID, NSString*, NSString*)
{
    Ref<NSDictionary> all;
    if (isCurrentApplication(applicationID)) {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        // The application's own domain, without the registered defaults.
        Ref<NSString> identifier = NSBundle::mainBundle() ? NSBundle::mainBundle()->bundleIdentifier() : nullptr;
        all = identifier ? defaults->persistentDomainForName(identifier.get()) : nullptr;
        if (!all)
            all = defaults->dictionaryRepresentation();
    } else {
        Locker locker { preferencesLock };
        all = domainLocked(applicationID->utf8()).values->copy();
    }
    if (!keysToFetch)
        return all;
    Ref<NSMutableDictionary> result = make<NSMutableDictionary>();
    for (NSObject* key : *keysToFetch) {
        if (NSObject* value = all->objectForKey(key))
            result->setObject(value, key);
    }
    return result;
}

Ref<NSArray> CFPreferencesCopyKeyList(NSString* applicationID, NSString* userName, NSString* hostName)
{
    Ref<NSDictionary> all = CFPreferencesCopyMultiple(nullptr, applicationID, userName, hostName);
    if (!all || !all->count())
        return nullptr;
    return all->allKeys();
}

bool CFPreferencesSynchronize(NSString* applicationID, NSString*, NSString*)
{
    if (isCurrentApplication(applicationID))
        return NSUserDefaults::standardUserDefaults()->synchronize();
    std::string name = applicationID->utf8();
    if (!isFileName(name))
        return true;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> domainName = NSString::stringWithUTF8String(name);
    Ref<NSDictionary> changed;
    {
        Locker locker { preferencesLock };
        Domain& domain = domainLocked(name);
        if (domain.dirty) {
            changed = domain.values->copy();
            domain.dirty = false;
        }
    }
    // The user defaults post their change notification: written without
    // the lock.
    if (!changed) {
        Ref<NSDictionary> stored = defaults->persistentDomainForName(domainName.get());
        Locker locker { preferencesLock };
        Domain& domain = domainLocked(name);
        if (!domain.dirty)
            domain.values = stored ? NSMutableDictionary::dictionaryWithDictionary(stored.get()) : make<NSMutableDictionary>();
        return true;
    }
    if (changed->count())
        defaults->setPersistentDomain(changed.get(), domainName.get());
    else
        defaults->removePersistentDomainForName(domainName.get());
    return true;
}

bool CFPreferencesAppSynchronize(NSString* applicationID)
{
    return CFPreferencesSynchronize(applicationID, nullptr, nullptr);
}

void CFPreferencesAddSuitePreferencesToApp(NSString* applicationID, NSString* suiteID)
{
    if (!suiteID || !isCurrentApplication(applicationID))
        return;
    Locker locker { preferencesLock };
    auto& suites = containers()[services::containerPath()].suites;
    std::string name = suiteID->utf8();
    if (std::find(suites.begin(), suites.end(), name) == suites.end())
        suites.push_back(name);
}

void CFPreferencesRemoveSuitePreferencesFromApp(NSString* applicationID, NSString* suiteID)
{
    if (!suiteID || !isCurrentApplication(applicationID))
        return;
    Locker locker { preferencesLock };
    std::erase(containers()[services::containerPath()].suites, suiteID->utf8());
}
