// HVKeychainStore.h: the one road to the keychain. Every keychain call of
// the process runs on the shared store's serial queue; item descriptors name
// an entry and convert between the caller's data object and attributes.
//
// Any thread may call the public operations. Descriptor conversions and
// update data blocks run on the store's queue; a synchronous call must never
// be made from there (it would wait for itself).
#pragma once

#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <ObjC/Id.h>
#include <Security/SecBase.h>
#include <dispatch/object.h>

#include <functional>

class NSDictionary;
class NSMutableDictionary;

extern NSString* const HVKeychainErrorDomain;
// User info key of an error: the service id of its item.
extern NSString* const HVKeychainServiceIDErrorKey;

enum : NSInteger {
    // The query or the attributes of an operation could not be built.
    HVKeychainErrorCodeInvalidItemData = 2,
};

// Names one keychain entry (or all entries of a service) and converts
// between the caller's data object and keychain attributes.
class HVKeychainStoreDelegate {
    OBJC_PROTOCOL(HVKeychainStoreDelegate, NSObjectProtocol)
public:
    virtual ~HVKeychainStoreDelegate() = default;
    virtual Ref<NSString> serviceID() const = 0;
    // Whether the account (userID) is part of the entry's identity.
    virtual bool supportsServicesWithMultipleAccounts() const = 0;
    virtual Ref<NSString> userID() const = 0;
    virtual Ref<NSString> accessGroup() const = 0;
    // NO: the descriptor names every entry of its service, read only.
    virtual bool limitToOneResult() const = 0;
    // What the keychain returned (a dictionary, an array or nil for a
    // missing entry) as the caller's data object.
    virtual Ref<NSObject> dataForKeychainResult(NSObject* result) = 0;
    virtual Ref<NSDictionary> keychainDictionaryForData(NSObject* data) = 0;
};

using HVKeychainItemDescriptor = Id<HVKeychainStoreDelegate>;
using HVKeychainDoneBlock = std::function<void()>;
using HVKeychainResultBlock = std::function<void(NSObject* data)>;
using HVKeychainErrorBlock = std::function<void(NSError* error)>;
// Takes the current data object, returns the one to write or nil for none.
using HVKeychainDataBlock = std::function<Ref<NSObject>(NSObject* current)>;

class HVKeychainStore : public NSObject {
    OBJC_CLASS(HVKeychainStore, NSObject)
public:
    HVKeychainStore();
    ~HVKeychainStore() override;

    static HVKeychainStore* sharedInstance();

    // The item's identity query; nil without a service id or access group.
    static Ref<NSMutableDictionary> defaultDictionaryForItem(const HVKeychainItemDescriptor& item);
    // The identity query with the search options.
    static Ref<NSMutableDictionary> searchDictionaryForItem(const HVKeychainItemDescriptor& item);

    static Ref<NSError> genericErrorWithDomain(NSString* domain, NSInteger code, NSString* serviceID, NSString* description);
    static Ref<NSError> keychainErrorWithCode(NSInteger code, const HVKeychainItemDescriptor& item, NSString* description);
    static Ref<NSError> secErrorWithStatus(OSStatus status, const HVKeychainItemDescriptor& item, NSString* description);

    // Queue-bound primitives: run on the store's queue only, call exactly
    // one of their blocks there.
    void _create(const HVKeychainItemDescriptor& item, NSObject* data, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError);
    void _load_unsafe(const HVKeychainItemDescriptor& item, const HVKeychainResultBlock& onSuccess, const HVKeychainErrorBlock& onError);
    // A missing entry loads as the descriptor's empty data object.
    void _load(const HVKeychainItemDescriptor& item, const HVKeychainResultBlock& onSuccess, const HVKeychainErrorBlock& onError);
    void _update(const HVKeychainItemDescriptor& item, const HVKeychainDataBlock& data, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError);
    void _remove(const HVKeychainItemDescriptor& item, const HVKeychainDoneBlock& onSuccess, const HVKeychainErrorBlock& onError);

    // Asynchronous: return at once; exactly one block runs, on the queue.
    // A call missing a block or the queue does nothing.
    void create(const HVKeychainItemDescriptor& item, Ref<NSObject> data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue);
    void load(const HVKeychainItemDescriptor& item, HVKeychainResultBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue);
    void save(const HVKeychainItemDescriptor& item, Ref<NSObject> data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue);
    void update(const HVKeychainItemDescriptor& item, HVKeychainDataBlock data, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue);
    void remove(const HVKeychainItemDescriptor& item, HVKeychainDoneBlock onSuccess, HVKeychainErrorBlock onError, dispatch_queue_t targetQueue);

    // Synchronous: block until the operation ran on the store's queue.
    // `error` may be null; cleared on success.
    bool create(const HVKeychainItemDescriptor& item, NSObject* data, Ref<NSError>* error);
    Ref<NSObject> load(const HVKeychainItemDescriptor& item, Ref<NSError>* error);
    bool save(const HVKeychainItemDescriptor& item, NSObject* data, Ref<NSError>* error);
    bool update(const HVKeychainItemDescriptor& item, const HVKeychainDataBlock& data, Ref<NSError>* error);
    bool remove(const HVKeychainItemDescriptor& item, Ref<NSError>* error);

    dispatch_queue_s* queue() const { return m_queue.get(); }

private:
    dispatch_queue_t m_queue;
};
