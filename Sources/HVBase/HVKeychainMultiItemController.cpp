// HVKeychainMultiItemController.cpp: the read-only multi-entry controller.
#include <HVBase/HVKeychainMultiItemController.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(HVKeychainMultiItemController)

HVKeychainMultiItemController::HVKeychainMultiItemController(NSString* serviceID, NSString* accessGroup)
    : m_serviceID(serviceID ? serviceID->copy() : nullptr)
    , m_accessGroup(accessGroup ? accessGroup->copy() : nullptr)
{
}

Ref<NSObject> HVKeychainMultiItemController::dataForKeychainResult(NSObject* result)
{
    if (!result)
        return NSMutableDictionary::dictionary();
    auto* array = dyn_cast<NSArray>(result);
    if (!array)
        return nullptr;
    Ref<NSMutableDictionary> items = NSMutableDictionary::dictionaryWithCapacity(array->count());
    for (NSObject* element : *array) {
        auto* attributes = dyn_cast<NSDictionary>(element);
        if (!attributes)
            continue;
        Ref<HVKeychainItem> item = HVKeychainItemFromAttributes(attributes);
        if (item->userID())
            items->setObject(item, item->userID());
    }
    return items;
}

void HVKeychainMultiItemController::loadItemsWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainItemsBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainResultBlock loaded;
    if (onSuccess)
        loaded = [onSuccess = std::move(onSuccess)](NSObject* data) { onSuccess(dyn_cast<NSDictionary>(data)); };
    HVKeychainStore::sharedInstance()->load(this, std::move(loaded), std::move(onError), std::move(targetQueue));
}

Ref<NSDictionary> HVKeychainMultiItemController::loadItems(Ref<NSError>* error)
{
    Ref<NSObject> data = HVKeychainStore::sharedInstance()->load(this, error);
    return Ref<NSDictionary>(dyn_cast<NSDictionary>(data.get()));
}
