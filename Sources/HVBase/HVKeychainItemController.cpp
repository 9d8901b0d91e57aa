// HVKeychainItemController.cpp: the single-entry keychain controller.
#include <HVBase/HVKeychainItemController.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>

#include <Foundation/NSBundle.h>
#include <Security/Security.h>

OBJC_REGISTER_CLASS(HVKeychainItemController)

HVKeychainItemController::HVKeychainItemController(NSString* serviceID, NSString* accessGroup, NSString* userID)
    : m_serviceID(serviceID ? serviceID->copy() : nullptr)
    , m_userID(userID ? userID->copy() : nullptr)
    , m_accessGroup(accessGroup ? accessGroup->copy() : nullptr)
{
}

Ref<HVKeychainItemController> HVKeychainItemController::controllerWithService(NSString* service, NSBundle* appBundle, NSString* userID)
{
    Ref<NSString> serviceID = HVKeychainServiceIDForService(service, appBundle ? appBundle->bundleIdentifier().get() : nullptr);
    return make<HVKeychainItemController>(serviceID, kSharedKeychainAccessGroup, userID);
}

Ref<HVKeychainItemController> HVKeychainItemController::sessionKeychainWithAppBundle(NSBundle* appBundle)
{
    return controllerWithService(kSharedKeychainAttrServiceSession, appBundle);
}

Ref<HVKeychainItemController> HVKeychainItemController::keychainWithService(NSString* service, NSBundle* appBundle)
{
    return controllerWithService(service, appBundle);
}

Ref<HVKeychainItemController> HVKeychainItemController::keychainWithService(NSString* service)
{
    HVAssert(service != kSharedKeychainAttrServiceSession, "Please use sessionKeychainWithAppBundle instead");
    return controllerWithService(service, nullptr);
}

Ref<HVKeychainItemController> HVKeychainItemController::sessionKeychain()
{
    return controllerWithService(kSharedKeychainAttrServiceSession, nullptr);
}

static bool stringsEqual(NSString* a, NSString* b)
{
    return a == b || (a && b && a->isEqualToString(b));
}

Ref<NSDictionary> HVKeychainItemController::keychainDictionaryForData(NSObject* data)
{
    auto* item = dyn_cast<HVKeychainItem>(data);
    HVAssert(item, "incorrect data type used with HVKeychainStoreDelegate");
    HVAssert(!item || !item->serviceID() || stringsEqual(item->serviceID(), m_serviceID), "trying to use a HVKeychainItem for a different keychain service");
    HVAssert(!item || !item->userID() || !m_userID || stringsEqual(item->userID(), m_userID), "trying to use a HVKeychainItem for a different userID");
    // Another object has no attributes to write: the store reports the
    // failure instead of reading a wrong type.
    if (!item)
        return nullptr;
    return HVKeychainAttributesForItem(item);
}

Ref<NSObject> HVKeychainItemController::dataForKeychainResult(NSObject* result)
{
    if (result) {
        auto* attributes = dyn_cast<NSDictionary>(result);
        return attributes ? HVKeychainItemFromAttributes(attributes) : nullptr;
    }
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    if (m_serviceID)
        attributes->setObject(m_serviceID, kSecAttrService);
    if (m_userID)
        attributes->setObject(m_userID, kSecAttrAccount);
    return HVKeychainItemFromAttributes(attributes);
}

// MARK: - Operations

void HVKeychainItemController::createItem(HVKeychainItem* item, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainStore::sharedInstance()->create(this, Ref<NSObject>(item), std::move(onSuccess), std::move(onError), std::move(targetQueue));
}

void HVKeychainItemController::loadItemWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainItemBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainResultBlock loaded;
    if (onSuccess)
        loaded = [onSuccess = std::move(onSuccess)](NSObject* data) { onSuccess(dyn_cast<HVKeychainItem>(data)); };
    HVKeychainStore::sharedInstance()->load(this, std::move(loaded), std::move(onError), std::move(targetQueue));
}

void HVKeychainItemController::saveItem(HVKeychainItem* item, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainStore::sharedInstance()->save(this, Ref<NSObject>(item), std::move(onSuccess), std::move(onError), std::move(targetQueue));
}

static HVKeychainDataBlock dataBlockOf(HVKeychainItemUpdateBlock update)
{
    if (!update)
        return nullptr;
    return [update = std::move(update)](NSObject* current) -> Ref<NSObject> { return update(dyn_cast<HVKeychainItem>(current)); };
}

void HVKeychainItemController::updateItem(HVKeychainItemUpdateBlock update, dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainStore::sharedInstance()->update(this, dataBlockOf(std::move(update)), std::move(onSuccess), std::move(onError), std::move(targetQueue));
}

void HVKeychainItemController::removeItemWithTargetQueue(dispatch_queue_t targetQueue, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError)
{
    HVKeychainStore::sharedInstance()->remove(this, std::move(onSuccess), std::move(onError), std::move(targetQueue));
}

bool HVKeychainItemController::createItem(HVKeychainItem* item, Ref<NSError>* error)
{
    return HVKeychainStore::sharedInstance()->create(this, item, error);
}

bool HVKeychainItemController::saveItem(HVKeychainItem* item, Ref<NSError>* error)
{
    return HVKeychainStore::sharedInstance()->save(this, item, error);
}

Ref<HVKeychainItem> HVKeychainItemController::loadItem(Ref<NSError>* error)
{
    Ref<NSObject> data = HVKeychainStore::sharedInstance()->load(this, error);
    return Ref<HVKeychainItem>(dyn_cast<HVKeychainItem>(data.get()));
}

bool HVKeychainItemController::updateItem(const HVKeychainItemUpdateBlock& update, Ref<NSError>* error)
{
    return HVKeychainStore::sharedInstance()->update(this, dataBlockOf(update), error);
}

bool HVKeychainItemController::removeItem(Ref<NSError>* error)
{
    return HVKeychainStore::sharedInstance()->remove(this, error);
}
