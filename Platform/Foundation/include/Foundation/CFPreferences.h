// CFPreferences.h: preference domains with the platform's C interface.
//
// Kept with Foundation rather than Core Foundation because the values are
// property-list objects. A domain is a property list in
// Library/Preferences/<domain>.plist of the container of the moment; the
// current application's domain is the standard user defaults' own (reads
// and writes go through them). Other domains are cached in memory per
// container and written at each synchronize. A domain name that cannot be a
// file name (empty, "/" inside, "." or "..") is kept in memory only.
//
// The application's search list is its own domain, then the suites added
// with CFPreferencesAddSuitePreferencesToApp in the order added. There is
// one user and one host: the user and host arguments are accepted and
// ignored. Any thread.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;

extern NSString* const kCFPreferencesCurrentApplication;
extern NSString* const kCFPreferencesAnyApplication;
extern NSString* const kCFPreferencesCurrentUser;
extern NSString* const kCFPreferencesAnyUser;
extern NSString* const kCFPreferencesCurrentHost;
extern NSString* const kCFPreferencesAnyHost;

// Through the application's search list (the current application only:
// another id reads that domain alone).
Ref<NSObject> CFPreferencesCopyAppValue(NSString* key, NSString* applicationID);
// The value in that one domain.
Ref<NSObject> CFPreferencesCopyValue(NSString* key, NSString* applicationID, NSString* userName, NSString* hostName);

// A nil value removes the key. A value that is not a property list raises
// NSInvalidArgumentException.
void CFPreferencesSetAppValue(NSString* key, NSObject* value, NSString* applicationID);
void CFPreferencesSetValue(NSString* key, NSObject* value, NSString* applicationID, NSString* userName, NSString* hostName);
void CFPreferencesSetMultiple(NSDictionary* keysToSet, NSArray* keysToRemove, NSString* applicationID, NSString* userName, NSString* hostName);

// The domain's keys (nil when it has none) and values.
Ref<NSArray> CFPreferencesCopyKeyList(NSString* applicationID, NSString* userName, NSString* hostName);
Ref<NSDictionary> CFPreferencesCopyMultiple(NSArray* keysToFetch, NSString* applicationID, NSString* userName, NSString* hostName);

// Writes the domain's changes; without changes, reads it again from disk.
// False when the write failed.
bool CFPreferencesAppSynchronize(NSString* applicationID);
bool CFPreferencesSynchronize(NSString* applicationID, NSString* userName, NSString* hostName);

// Adds a suite to, or removes it from, the current application's search list.
void CFPreferencesAddSuitePreferencesToApp(NSString* applicationID, NSString* suiteID);
void CFPreferencesRemoveSuitePreferencesFromApp(NSString* applicationID, NSString* suiteID);
