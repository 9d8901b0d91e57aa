// HVKeychainMultiItemController.h: reads every entry of a service at once,
// without their secrets. Never writes.
#pragma once

#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainStore.h>

// The loaded items by user id.
using HVKeychainItemsBlock = std::function<void(NSDictionary* itemsByUserID)>;

class HVKeychainMultiItemController : public NSObject, public HVKeychainStoreDelegate {
    OBJC_CLASS(HVKeychainMultiItemController, NSObject, HVKeychainStoreDelegate)
public:
    HVKeychainMultiItemController(NSString* serviceID, NSString* accessGroup);

    // HVKeychainStoreDelegate
    Ref<NSString> serviceID() const override { return m_serviceID; }
    bool supportsServicesWithMultipleAccounts() const override { return true; }
    Ref<NSString> userID() const override { return nullptr; }
    Ref<NSString> accessGroup() const override { return m_accessGroup; }
    bool limitToOneResult() const override { return false; }
    Ref<NSObject> dataForKeychainResult(NSObject* result) override;
    Ref<NSDictionary> keychainDictionaryForData(NSObject*) override { return nullptr; }

    void loadItemsWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainItemsBlock onSuccess, HVKeychainErrorBlock onError);
    Ref<NSDictionary> loadItems(Ref<NSError>* error);

private:
    Ref<NSString> m_serviceID;
    Ref<NSString> m_accessGroup;
};
