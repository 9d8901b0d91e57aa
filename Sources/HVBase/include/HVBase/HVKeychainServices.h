// HVKeychainServices.h: the shared-keychain vocabulary of the maker's apps:
// the build settings, the one access group, the service names and the rule
// that maps a purpose and an app bundle to a service id.
#pragma once

#include <Foundation/NSString.h>

class NSArray;

// MARK: - Build settings (the same in every app sharing the keychain)

// The maker's reverse-domain prefix; every service id begins with it.
extern NSString* const HVReverseDomainPrefix;
// The maker's 10-character platform team identifier.
extern NSString* const HVAppTeamIdentifier;
// The main social app: release, two development builds, in-house and the
// code-named build.
NSArray* HVMainAppBundleIdentifiers();
// The in-house build of the code-named main app.
extern NSString* const HVMainAppInHouseBundleIdentifier;
// The chat app: release, code-named release and development.
NSArray* HVOndrelAppBundleIdentifiers();
// This product: release and in-house.
NSArray* HVTrellionBundleIdentifiers();

// MARK: - Access group and services

// HVAppTeamIdentifier followed by ".platformFamily".
extern NSString* const kSharedKeychainAccessGroup;

// A purpose, not a service id: an app's signed-in session.
extern NSString* const kSharedKeychainAttrServiceSession;
extern NSString* const kSharedKeychainAttrServicePersistent;
extern NSString* const kSharedKeychainAttrServiceMachineID;
extern NSString* const kSharedKeychainAttrServiceDeviceID;
extern NSString* const kSharedKeychainAttrServiceAnalyticsDeviceID;
extern NSString* const kSharedKeychainAttrServiceCodeGenerator;
extern NSString* const kSharedKeychainAttrServiceOndrel;
extern NSString* const kSharedKeychainAttrServiceTrellion;
extern NSString* const kSharedKeychainAttrServiceMainAppSession;

// The service id of a purpose for an app bundle; nil for an unknown service
// or the session purpose without a bundle identifier.
Ref<NSString> HVKeychainServiceIDForService(NSString* service, NSString* bundleIdentifier);

// A keychain attribute as a string: data as UTF-8, a string copied; nil for
// anything else and for an empty result.
Ref<NSString> HVKeychainStringFromValue(NSObject* value);
