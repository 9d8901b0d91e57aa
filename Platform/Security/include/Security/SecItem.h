// SecItem.h: keychain items, added, found, changed and deleted by
// dictionaries of attributes.
//
// Items live in a per-user store outside the application container, one
// encrypted file per access group, shared by every process entitled to the
// group. Every call may be made from any thread and from several processes at
// once; a call that changes items reads, changes and writes its files under a
// lock, so no change is lost.
//
// Generic-password items are unique by class, access group, service and
// account. A missing service or account is the empty string. Attribute values
// are strings (service, account, access group; UTF-8 data is taken as its
// text), data (generic attribute; a string is taken as its UTF-8 bytes) or
// one of the kSecAttrAccessible... values (also as UTF-8 data of its text).
// kSecValueData is data. The kSecReturn... keys take numbers (booleans).
//
// Access groups: the process's own group is TRELLION_KEYCHAIN_ACCESS_GROUP,
// else "<TRELLION_TEAM_IDENTIFIER>.<main bundle identifier>"; it may also
// reach the groups listed, comma-separated, in TRELLION_KEYCHAIN_ACCESS_GROUPS.
// Items go to the first of these when the attributes name no group, and a
// query without a group searches them all, in that order. Naming any other
// group, or having none, answers errSecMissingEntitlement.
//
// The store's directory is TRELLION_KEYCHAIN_DIR, else
// $XDG_DATA_HOME/Trellion/Keychains, else ~/.local/share/Trellion/Keychains.
#pragma once

#include <Security/SecBase.h>

#include <Foundation/NSString.h>

class NSDictionary;

// MARK: Item classes
extern NSString* const kSecClass;
extern NSString* const kSecClassGenericPassword;

// MARK: Attributes
extern NSString* const kSecAttrAccessGroup;
extern NSString* const kSecAttrService;
extern NSString* const kSecAttrAccount;
extern NSString* const kSecAttrGeneric;
extern NSString* const kSecAttrAccessible;

// Values of kSecAttrAccessible. A new item without one is
// kSecAttrAccessibleWhenUnlocked.
extern NSString* const kSecAttrAccessibleWhenUnlocked;
extern NSString* const kSecAttrAccessibleAfterFirstUnlock;
extern NSString* const kSecAttrAccessibleAlways;
extern NSString* const kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly;
extern NSString* const kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
extern NSString* const kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly;
extern NSString* const kSecAttrAccessibleAlwaysThisDeviceOnly;

// MARK: Values, results and search
extern NSString* const kSecValueData;
extern NSString* const kSecReturnData;
extern NSString* const kSecReturnAttributes;
// kSecMatchLimitOne (the default), kSecMatchLimitAll, or a positive number.
extern NSString* const kSecMatchLimit;
extern NSString* const kSecMatchLimitOne;
extern NSString* const kSecMatchLimitAll;

// MARK: Calls
//
// `result` may be null; it is set to nil first and filled only on success.
// An item's result is its value data (kSecReturnData), its attribute
// dictionary (kSecReturnAttributes), or that dictionary with kSecValueData in
// it (both); nil when neither is asked for.

// Adds one item. errSecDuplicateItem when an item with the same class, access
// group, service and account exists. `result` receives the new item when the
// attributes ask for it.
OSStatus SecItemAdd(NSDictionary* attributes, Ref<NSObject>* result);

// Finds items equal to the query in every attribute it names. With match
// limit one the result is the first match; with kSecMatchLimitAll or a number,
// an array of matches in the order they were added (group by group).
// errSecItemNotFound when nothing matches.
OSStatus SecItemCopyMatching(NSDictionary* query, Ref<NSObject>* result);

// Sets the attributes (and value data) of every item matching the query. The
// query takes no kSecReturn..., kSecMatchLimit or kSecValueData; the
// attributes take no kSecClass. errSecItemNotFound when nothing matches,
// errSecDuplicateItem when a changed item would equal another in class,
// access group, service and account (nothing is changed then).
OSStatus SecItemUpdate(NSDictionary* query, NSDictionary* attributesToUpdate);

// Deletes every item matching the query. errSecItemNotFound when none does.
OSStatus SecItemDelete(NSDictionary* query);
