// HVKeychainStore.cpp: the keychain store.
#include <HVBase/HVKeychainStore.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Security/Security.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVKeychainStore)

NSString* const HVKeychainErrorDomain = NSString::constantString("HVKeychainErrorDomain");
NSString* const HVKeychainServiceIDErrorKey = NSString::constantString("HVKeychainServiceIDErrorKey");

namespace {

enum class Operation { Create,
    Load,
    Update,
    Remove };

NSString* buildFailureMessage(Operation operation)
{
    switch (operation) {
    case Operation::Create:
        return NSSTR("Failed to build data for creating the keychain");
    case Operation::Load:
        return NSSTR("Failed to build data for loading the keychain");
    case Operation::Update:
        return NSSTR("Failed to build data for updating the keychain");
    case Operation::Remove:
        return NSSTR("Failed to build data for removing the keychain");
    }
    return nullptr;
}

NSString* keychainFailureMessage(Operation operation)
{
    switch (operation) {
    case Operation::Create:
        return NSSTR("Failed to create the keychain");
    case Operation::Load:
        return NSSTR("Failed to load the keychain");
    case Operation::Update:
        return NSSTR("Failed to update the keychain");
    case Operation::Remove:
        return NSSTR("Failed to remove the keychain");
    }
    return nullptr;
}

bool isNotFound(NSError* error)
{
    return error && error->code() == errSecItemNotFound && error->domain()->isEqualToString(NSOSStatusErrorDomain);
}

void assertReadOnlyAccess(const HVKeychainItemDescriptor& item)
{
    HVAssert(!item || item->limitToOneResult(), "Access to multiple items should be read only.");
}

} // namespace

HVKeychainStore::HVKeychainStore()
{
    Ref<NSString> label = NSString::stringWithFormat("%@.hvkeychainstore", HVReverseDomainPrefix);
    m_queue = dispatch_queue_create(label->UTF8String(), DISPATCH_QUEUE_SERIAL);
}

HVKeychainStore::~HVKeychainStore() = default;

HVKeychainStore* HVKeychainStore::sharedInstance()
{
    static HVKeychainStore* const store = make<HVKeychainStore>().leakRef();
    return store;
}

// MARK: - Queries

Ref<NSMutableDictionary> HVKeychainStore::defaultDictionaryForItem(const HVKeychainItemDescriptor& item)
{
    HVAssert(item, "Invalid keychain item descriptor");
    if (!item)
        return nullptr;
    Ref<NSString> serviceID = item->serviceID();
    Ref<NSString> accessGroup = item->accessGroup();
    // Without the service the query would reach other entries of the group.
    if (!serviceID || !accessGroup)
        return nullptr;
    Ref<NSMutableDictionary> query = NSMutableDictionary::dictionaryWithKeysAndObjects({
        { kSecClass, kSecClassGenericPassword },
        { kSecAttrAccessGroup, accessGroup },
        { kSecAttrService, serviceID },
    });
    if (item->supportsServicesWithMultipleAccounts()) {
        if (Ref<NSString> userID = item->userID())
            query->setObject(userID->dataUsingEncoding(NSUTF8StringEncoding), kSecAttrAccount);
    }
    return query;
}

Ref<NSMutableDictionary> HVKeychainStore::searchDictionaryForItem(const HVKeychainItemDescriptor& item)
{
    Ref<NSMutableDictionary> query = defaultDictionaryForItem(item);
    if (!query)
        return nullptr;
    if (item->limitToOneResult()) {
        query->setObject(kSecMatchLimitOne, kSecMatchLimit);
        query->setObject(NSNumber::numberWithBool(true), kSecReturnData);
    } else {
        query->setObject(kSecMatchLimitAll, kSecMatchLimit);
        query->setObject(NSNumber::numberWithBool(false), kSecReturnData);
    }
    query->setObject(NSNumber::numberWithBool(true), kSecReturnAttributes);
    return query;
}

// MARK: - Errors

Ref<NSError> HVKeychainStore::genericErrorWithDomain(NSString* domain, NSInteger code, NSString* serviceID, NSString* description)
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    if (description)
        userInfo->setObject(description, NSLocalizedDescriptionKey);
    if (serviceID)
        userInfo->setObject(serviceID->copy(), HVKeychainServiceIDErrorKey);
    return NSError::errorWithDomain(domain, code, userInfo);
}

Ref<NSError> HVKeychainStore::keychainErrorWithCode(NSInteger code, const HVKeychainItemDescriptor& item, NSString* description)
{
    return genericErrorWithDomain(HVKeychainErrorDomain, code, item ? item->serviceID().get() : nullptr, description);
}

Ref<NSError> HVKeychainStore::secErrorWithStatus(OSStatus status, const HVKeychainItemDescriptor& item, NSString* description)
{
    return genericErrorWithDomain(NSOSStatusErrorDomain, status, item ? item->serviceID().get() : nullptr, description);
}

// MARK: - Primitives

void HVKeychainStore::_create(const HVKeychainItemDescriptor& item, NSObject* data, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError)
{
    assertReadOnlyAccess(item);
    Ref<NSMutableDictionary> attributes = defaultDictionaryForItem(item);
    if (!attributes) {
        onError(keychainErrorWithCode(HVKeychainErrorCodeInvalidItemData, item, buildFailureMessage(Operation::Create)));
        return;
    }
    if (Ref<NSDictionary> values = item->keychainDictionaryForData(data))
        attributes->addEntriesFromDictionary(values);
    OSStatus status = SecItemAdd(attributes, nullptr);
    if (status != errSecSuccess) {
        onError(secErrorWithStatus(status, item, keychainFailureMessage(Operation::Create)));
        return;
    }
    onSuccess();
}

void HVKeychainStore::_load_unsafe(const HVKeychainItemDescriptor& item, const HVKeychainResultBlock& onSuccess, const HVKeychainErrorBlock& onError)
{
    Ref<NSMutableDictionary> query = searchDictionaryForItem(item);
    if (!query) {
        onError(keychainErrorWithCode(HVKeychainErrorCodeInvalidItemData, item, buildFailureMessage(Operation::Load)));
        return;
    }
    Ref<NSObject> result;
    OSStatus status = SecItemCopyMatching(query, &result);
    if (status != errSecSuccess) {
        onError(secErrorWithStatus(status, item, keychainFailureMessage(Operation::Load)));
        return;
    }
    Ref<NSObject> data = item->dataForKeychainResult(result);
    onSuccess(data);
}

void HVKeychainStore::_load(const HVKeychainItemDescriptor& item, const HVKeychainResultBlock& onSuccess, const HVKeychainErrorBlock& onError)
{
    _load_unsafe(item, onSuccess, [&](NSError* error) {
        if (isNotFound(error)) {
            Ref<NSObject> empty = item->dataForKeychainResult(nullptr);
            onSuccess(empty);
            return;
        }
        onError(error);
    });
}

void HVKeychainStore::_update(const HVKeychainItemDescriptor& item, const HVKeychainDataBlock& data, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError)
{
    assertReadOnlyAccess(item);
    _load_unsafe(
        item,
        [&](NSObject* current) {
            Ref<NSObject> updated = data(current);
            if (!updated) {
                onSuccess();
                return;
            }
            Ref<NSMutableDictionary> query = defaultDictionaryForItem(item);
            Ref<NSDictionary> attributes = item->keychainDictionaryForData(updated);
            if (!query || !attributes) {
                onError(keychainErrorWithCode(HVKeychainErrorCodeInvalidItemData, item, buildFailureMessage(Operation::Update)));
                return;
            }
            OSStatus status = SecItemUpdate(query, attributes);
            if (status != errSecSuccess) {
                onError(secErrorWithStatus(status, item, keychainFailureMessage(Operation::Update)));
                return;
            }
            onSuccess();
        },
        [&](NSError* error) {
            if (!isNotFound(error)) {
                onError(error);
                return;
            }
            Ref<NSObject> empty = item->dataForKeychainResult(nullptr);
            Ref<NSObject> created = data(empty);
            if (!created) {
                onSuccess();
                return;
            }
            _create(item, created, onSuccess, onError);
        });
}

void HVKeychainStore::_remove(const HVKeychainItemDescriptor& item, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError)
{
    assertReadOnlyAccess(item);
    Ref<NSMutableDictionary> query = defaultDictionaryForItem(item);
    if (!query) {
        onError(keychainErrorWithCode(HVKeychainErrorCodeInvalidItemData, item, buildFailureMessage(Operation::Remove)));
        return;
    }
    OSStatus status = SecItemDelete(query);
    if (status != errSecSuccess) {
        onError(secErrorWithStatus(status, item, keychainFailureMessage(Operation::Remove)));
        return;
    }
    onSuccess();
}

// MARK: - Asynchronous forms

namespace {

HVKeychainDoneBlock forwardDone(dispatch_queue_t queue, HVKeychainDoneBlock block)
{
    return [queue, block = std::move(block)] { dispatch_async(queue.get(), block); };
}

HVKeychainResultBlock forwardResult(dispatch_queue_t queue, HVKeychainResultBlock block)
{
    return [queue, block = std::move(block)](NSObject* data) {
        dispatch_async(queue.get(), [block, data = Ref<NSObject>(data)] { block(data); });
    };
}

HVKeychainErrorBlock forwardError(dispatch_queue_t queue, HVKeychainErrorBlock block)
{
    return [queue, block = std::move(block)](NSError* error) {
        dispatch_async(queue.get(), [block, error = Ref<NSError>(error)] { block(error); });
    };
}

} // namespace

void HVKeychainStore::create(const HVKeychainItemDescriptor& item, Ref<NSObject> data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue)
{
    HVAssert(item && data && onSuccess && onError && targetQueue && item->limitToOneResult());
    if (!onSuccess || !onError || !targetQueue)
        return;
    dispatch_async(m_queue.get(), [self = Ref(this), item, data, done = forwardDone(targetQueue, std::move(onSuccess)), failed = forwardError(targetQueue, std::move(onError))] {
        self->_create(item, data, done, failed);
    });
}

void HVKeychainStore::load(const HVKeychainItemDescriptor& item, HVKeychainResultBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue)
{
    HVAssert(item && onSuccess && onError && targetQueue);
    if (!onSuccess || !onError || !targetQueue)
        return;
    dispatch_async(m_queue.get(), [self = Ref(this), item, loaded = forwardResult(targetQueue, std::move(onSuccess)), failed = forwardError(targetQueue, std::move(onError))] {
        self->_load(item, loaded, failed);
    });
}

void HVKeychainStore::save(const HVKeychainItemDescriptor& item, Ref<NSObject> data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue)
{
    update(
        item, [data](NSObject*) { return data; }, std::move(onSuccess), std::move(onError), std::move(targetQueue));
}

void HVKeychainStore::update(const HVKeychainItemDescriptor& item, HVKeychainDataBlock data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue)
{
    HVAssert(item && data && onSuccess && onError && targetQueue);
    if (!data || !onSuccess || !onError || !targetQueue)
        return;
    dispatch_async(m_queue.get(), [self = Ref(this), item, data = std::move(data), done = forwardDone(targetQueue, std::move(onSuccess)), failed = forwardError(targetQueue, std::move(onError))] {
        self->_update(item, data, done, failed);
    });
}

void HVKeychainStore::remove(const HVKeychainItemDescriptor& item, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue)
{
    HVAssert(item && onSuccess && onError && targetQueue);
    if (!onSuccess || !onError || !targetQueue)
        return;
    dispatch_async(m_queue.get(), [self = Ref(this), item, done = forwardDone(targetQueue, std::move(onSuccess)), failed = forwardError(targetQueue, std::move(onError))] {
        self->_remove(item, done, failed);
    });
}

// MARK: - Synchronous forms

namespace {

void setError(Ref<NSError>* slot, Ref<NSError> error)
{
    if (slot)
        *slot = std::move(error);
}

} // namespace

bool HVKeychainStore::create(const HVKeychainItemDescriptor& item, NSObject* data, Ref<NSError>* error)
{
    HVAssert(item && data);
    bool succeeded = false;
    Ref<NSError> failure;
    dispatch_sync(m_queue.get(), [&] {
        _create(
            item, data, [&] { succeeded = true; }, [&](NSError* e) { failure = e; });
    });
    setError(error, failure);
    return succeeded;
}

Ref<NSObject> HVKeychainStore::load(const HVKeychainItemDescriptor& item, Ref<NSError>* error)
{
    HVAssert(item);
    Ref<NSObject> result;
    Ref<NSError> failure;
    dispatch_sync(m_queue.get(), [&] {
        _load(
            item, [&](NSObject* data) { result = data; }, [&](NSError* e) { failure = e; });
    });
    setError(error, failure);
    return result;
}

bool HVKeychainStore::save(const HVKeychainItemDescriptor& item, NSObject* data, Ref<NSError>* error)
{
    HVAssert(item && data);
    Ref<NSObject> retained = data;
    return update(
        item, [retained](NSObject*) { return retained; }, error);
}

bool HVKeychainStore::update(const HVKeychainItemDescriptor& item, const HVKeychainDataBlock& data, Ref<NSError>* error)
{
    HVAssert(item);
    bool succeeded = false;
    Ref<NSError> failure;
    dispatch_sync(m_queue.get(), [&] {
        _update(
            item, data, [&] { succeeded = true; }, [&](NSError* e) { failure = e; });
    });
    setError(error, failure);
    return succeeded;
}

bool HVKeychainStore::remove(const HVKeychainItemDescriptor& item, Ref<NSError>* error)
{
    bool succeeded = false;
    Ref<NSError> failure;
    dispatch_sync(m_queue.get(), [&] {
        _remove(
            item, [&] { succeeded = true; }, [&](NSError* e) { failure = e; });
    });
    setError(error, failure);
    return succeeded;
}
