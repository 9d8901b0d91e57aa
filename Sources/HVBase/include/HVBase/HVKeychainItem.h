// HVKeychainItem.h: one keychain entry as callers see it, its helpers and
// its conversions to and from keychain attributes. An immutable value.
#pragma once

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

class HVKeychainItem : public NSObject {
    OBJC_CLASS(HVKeychainItem, NSObject)
public:
    HVKeychainItem(NSString* serviceID, NSString* userID, NSString* secretValue, NSObject* accessibleAttr, NSDictionary* genericData);
    HVKeychainItem(NSString* serviceID, NSString* userID);
    explicit HVKeychainItem(NSString* serviceID);
    HVKeychainItem();

    NSString* serviceID() const { return m_serviceID.get(); }
    NSString* userID() const { return m_userID.get(); }
    NSString* secretValue() const { return m_secretValue.get(); }
    NSObject* accessibleAttr() const { return m_accessibleAttr.get(); }
    NSDictionary* genericData() const { return m_genericData.get(); }

    Ref<HVKeychainItem> copyWithUserID(NSString* userID) const;
    Ref<HVKeychainItem> copyWithSecretValue(NSString* secretValue) const;
    Ref<HVKeychainItem> copyWithAccessibleAttr(NSObject* accessibleAttr) const;
    Ref<HVKeychainItem> copyWithGenericData(NSDictionary* genericData) const;
    // A nil value removes the key.
    Ref<HVKeychainItem> copyWithGenericValue(NSObject* value, NSString* key) const;
    NSObject* genericValueForKey(NSString* key) const;

    // Items with no service id and only one field set.
    static Ref<HVKeychainItem> userID(NSString* userID);
    static Ref<HVKeychainItem> secretValue(NSString* secretValue);
    static Ref<HVKeychainItem> accessibleAttr(NSObject* accessibleAttr);
    static Ref<HVKeychainItem> genericData(NSDictionary* genericData);
    static Ref<HVKeychainItem> genericValue(NSObject* value, NSString* key);

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // The secret value shows only whether it is set, the generic data only
    // its keys.
    Ref<NSString> description() const override;

private:
    Ref<NSString> m_serviceID;
    Ref<NSString> m_userID;
    Ref<NSString> m_secretValue;
    Ref<NSObject> m_accessibleAttr;
    Ref<NSDictionary> m_genericData; // kept by reference
};

// Generic-data keys.
extern NSString* const HVKeychainItemUserNameKey; // "HVUserName"
extern NSString* const HVKeychainItemViewerAccessTokensKey; // "HVViewerAccessTokens"

NSString* HVKeychainItemGetDeviceID(HVKeychainItem* item);
Ref<HVKeychainItem> HVKeychainItemCopyWithDeviceID(HVKeychainItem* item, NSString* deviceID);
NSString* HVKeychainItemGetAnalyticsDeviceID(HVKeychainItem* item);
Ref<HVKeychainItem> HVKeychainItemCopyWithUserName(HVKeychainItem* item, NSString* userName);
NSObject* HVKeychainItemGetViewerAccessTokens(HVKeychainItem* item);
Ref<HVKeychainItem> HVKeychainItemCopyWithViewerAccessTokens(HVKeychainItem* item, NSObject* tokens);

// The attributes of the item's set fields, each as UTF-8 data (the generic
// data as its JSON text).
Ref<NSMutableDictionary> HVKeychainAttributesForItem(HVKeychainItem* item);
Ref<HVKeychainItem> HVKeychainItemFromAttributes(NSDictionary* attributes);

// The JSON text of a dictionary as UTF-8 data, and back (nil unless the text
// is a JSON object). Shared with the session record.
Ref<NSData> HVKeychainJSONDataFromDictionary(NSDictionary* dictionary);
Ref<NSDictionary> HVKeychainDictionaryFromJSONValue(NSObject* value);
