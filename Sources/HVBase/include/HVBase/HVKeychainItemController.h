// HVKeychainItemController.h: reads and writes one keychain entry (service
// id, access group, optional user id) through the keychain store, as
// HVKeychainItem values. Any thread; callbacks run on the target queue.
#pragma once

#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainStore.h>

class NSBundle;

using HVKeychainItemBlock = std::function<void(HVKeychainItem* item)>;
// Takes the current item, returns the item to write or nil for none.
using HVKeychainItemUpdateBlock = std::function<Ref<HVKeychainItem>(HVKeychainItem* current)>;

class HVKeychainItemController : public NSObject, public HVKeychainStoreDelegate {
    OBJC_CLASS(HVKeychainItemController, NSObject, HVKeychainStoreDelegate)
public:
    HVKeychainItemController(NSString* serviceID, NSString* accessGroup, NSString* userID = nullptr);
    // The service id of the purpose for the bundle, in the shared group.
    static Ref<HVKeychainItemController> controllerWithService(NSString* service, NSBundle* appBundle, NSString* userID = nullptr);

    static Ref<HVKeychainItemController> sessionKeychainWithAppBundle(NSBundle* appBundle);
    static Ref<HVKeychainItemController> keychainWithService(NSString* service, NSBundle* appBundle);
    static Ref<HVKeychainItemController> keychainWithService(NSString* service);
    // No service id: every operation fails.
    static Ref<HVKeychainItemController> sessionKeychain();

    // HVKeychainStoreDelegate
    Ref<NSString> serviceID() const override { return m_serviceID; }
    bool supportsServicesWithMultipleAccounts() const override { return true; }
    Ref<NSString> userID() const override { return m_userID; }
    Ref<NSString> accessGroup() const override { return m_accessGroup; }
    bool limitToOneResult() const override { return true; }
    Ref<NSObject> dataForKeychainResult(NSObject* result) override;
    Ref<NSDictionary> keychainDictionaryForData(NSObject* data) override;

    void createItem(HVKeychainItem* item, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError);
    void loadItemWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainItemBlock onSuccess, HVKeychainErrorBlock onError);
    void saveItem(HVKeychainItem* item, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError);
    void updateItem(HVKeychainItemUpdateBlock update, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError);
    void removeItemWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError);

    bool createItem(HVKeychainItem* item, Ref<NSError>* error);
    bool saveItem(HVKeychainItem* item, Ref<NSError>* error);
    Ref<HVKeychainItem> loadItem(Ref<NSError>* error);
    bool updateItem(const HVKeychainItemUpdateBlock& update, Ref<NSError>* error);
    bool removeItem(Ref<NSError>* error);

private:
    Ref<NSString> m_serviceID;
    Ref<NSString> m_userID;
    Ref<NSString> m_accessGroup;
};
