// HVKeychain.h: a mutable record of one shared-keychain entry, chosen by a
// purpose (the session of an app bundle, or one of the per-purpose
// services). Load, change and save it back through the keychain store; it is
// its own item descriptor. Not safe for use from several threads at once.
#pragma once

#include <HVBase/HVKeychainStore.h>

#include <Foundation/NSDictionary.h>

class NSBundle;

class HVKeychain : public NSObject, public HVKeychainStoreDelegate {
    OBJC_CLASS(HVKeychain, NSObject, HVKeychainStoreDelegate)
public:
    HVKeychain(NSString* service, NSBundle* appBundle);

    static Ref<HVKeychain> sessionKeychainWithAppBundle(NSBundle* appBundle);
    static Ref<HVKeychain> keychainWithService(NSString* service);
    static Ref<HVKeychain> keychainWithService(NSString* service, NSBundle* appBundle);
    // No service id: every store operation on it fails.
    static Ref<HVKeychain> keychain();
    // The main social app's session, read through the shared access group.
    static Ref<HVKeychain> mainAppSessionKeychain();

    NSBundle* appBundle() const { return m_appBundle.get(); }
    NSString* keychainServiceID() const { return m_keychainServiceID.get(); }
    NSMutableDictionary* genericData() const { return m_genericData.get(); }
    void setGenericData(NSDictionary* genericData);
    NSString* service() const { return m_service.get(); }
    Ref<NSString> userID() const override { return m_userID; }
    void setUserID(NSString* userID);
    NSString* accessToken() const { return m_accessToken.get(); }
    void setAccessToken(NSString* accessToken);
    NSString* machineID() const { return m_machineID.get(); }
    void setMachineID(NSString* machineID);
    NSString* deviceID() const { return m_deviceID.get(); }
    void setDeviceID(NSString* deviceID);
    NSString* analyticsDeviceID() const { return m_analyticsDeviceID.get(); }
    void setAnalyticsDeviceID(NSString* analyticsDeviceID);
    NSString* codeGeneratorSecret() const { return m_codeGeneratorSecret.get(); }
    void setCodeGeneratorSecret(NSString* codeGeneratorSecret);
    // The accessibility constant to write, or nil to leave the entry's.
    NSObject* accessibleAttr() const { return m_accessibleAttr.get(); }
    void setAccessibleAttr(NSObject* accessibleAttr) { m_accessibleAttr = accessibleAttr; }

    // Generic values.
    NSString* loginUUID() const;
    void setLoginUUID(NSString* value);
    NSString* userName() const;
    void setUserName(NSString* value);
    NSString* fullName() const;
    void setFullName(NSString* value);
    NSString* userAlias() const;
    void setUserAlias(NSString* value);
    NSString* userEmail() const;
    void setUserEmail(NSString* value);
    NSString* sandbox() const;
    void setSandbox(NSString* value);
    NSString* actingHVID() const;
    void setActingHVID(NSString* value);
    NSString* actingAccessToken() const;
    void setActingAccessToken(NSString* value);
    // Stores a copy of the value; nil removes the key.
    void setGenericDataValue(NSObject* value, NSString* key);

    // Persistence, synchronous through the shared store. A missing entry
    // loads as an empty record: NO without an error.
    bool load();
    bool load(Ref<NSError>* error);
    void reloadIfNeeded();
    bool save(Ref<NSError>* error);
    // Reads the entry into the record and runs the block on the store's
    // queue; writes the record only when it returns YES.
    bool saveAtomically(const std::function<bool(HVKeychain*)>& block, Ref<NSError>* error);
    void deleteFromKeychain();

    // Conversions by purpose.
    bool addDataFromSearchResult(NSDictionary* attributes);
    void addGenericDataFromSearchResult(NSDictionary* attributes);
    bool addSessionDataFromSearchResult(NSDictionary* attributes);
    bool addOndrelSessionDataFromSearchResult(NSDictionary* attributes);
    bool addPersistentDataFromSearchResult(NSDictionary* attributes);
    bool addMachineIDDataFromSearchResult(NSDictionary* attributes);
    bool addDeviceIDDataFromSearchResult(NSDictionary* attributes);
    bool addAnalyticsDeviceIDDataFromSearchResult(NSDictionary* attributes);
    bool addCodeGeneratorDataFromSearchResult(NSDictionary* attributes);

    // The attributes that bring an entry with these attributes up to this
    // record (every set field for a nil search result); nil for an unknown
    // purpose.
    Ref<NSMutableDictionary> keychainUpdateDictionaryForService(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForGenericData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForSessionData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForOndrelSessionData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForPersistentData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForMachineIDData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForDeviceIDData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForAnalyticsDeviceIDData(NSDictionary* searchResult);
    Ref<NSMutableDictionary> keychainUpdateDictionaryForCodeGeneratorData(NSDictionary* searchResult);
    void updateAccessibilityIfNeeded(NSMutableDictionary* attributes, NSDictionary* searchResult);
    bool validateServiceDataForSave() const;

    // HVKeychainStoreDelegate
    Ref<NSString> serviceID() const override { return m_keychainServiceID; }
    bool supportsServicesWithMultipleAccounts() const override { return false; }
    Ref<NSString> accessGroup() const override;
    bool limitToOneResult() const override { return true; }
    Ref<NSObject> dataForKeychainResult(NSObject* result) override;
    Ref<NSDictionary> keychainDictionaryForData(NSObject* data) override;

    NSString* label() const { return nullptr; }
    // The access token and code-generator secret show only whether set.
    Ref<NSString> description() const override;

private:
    enum class Purpose { Session,
        OndrelSession,
        Persistent,
        MachineID,
        DeviceID,
        AnalyticsDeviceID,
        CodeGenerator,
        Unknown };
    Purpose purpose() const;
    NSString* genericString(NSString* key) const;
    Ref<HVKeychain> recordFromSearchResult(NSDictionary* searchResult, bool (HVKeychain::*reader)(NSDictionary*));
    Ref<NSMutableDictionary> valueDataUpdate(NSString* value, NSString* otherValue);

    Ref<NSBundle> m_appBundle;
    Ref<NSString> m_keychainServiceID;
    Ref<NSMutableDictionary> m_genericData;
    Ref<NSString> m_service;
    Ref<NSString> m_userID;
    Ref<NSString> m_accessToken;
    Ref<NSString> m_machineID;
    Ref<NSString> m_deviceID;
    Ref<NSString> m_analyticsDeviceID;
    Ref<NSString> m_codeGeneratorSecret;
    Ref<NSObject> m_accessibleAttr;
};
