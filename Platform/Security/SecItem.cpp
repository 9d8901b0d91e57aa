// SecItem.cpp: the keychain calls: checking queries and attributes, choosing
// access groups, matching items and building results.
#include <Security/SecItem.h>

#include "KeychainAccessGroups.h"
#include "KeychainStore.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <new>
#include <tuple>

NSString* const kSecClass = NSString::constantString("class");
NSString* const kSecClassGenericPassword = NSString::constantString("genp");

NSString* const kSecAttrAccessGroup = NSString::constantString("agrp");
NSString* const kSecAttrService = NSString::constantString("svce");
NSString* const kSecAttrAccount = NSString::constantString("acct");
NSString* const kSecAttrGeneric = NSString::constantString("gena");
NSString* const kSecAttrAccessible = NSString::constantString("pdmn");

NSString* const kSecAttrAccessibleWhenUnlocked = NSString::constantString("ak");
NSString* const kSecAttrAccessibleAfterFirstUnlock = NSString::constantString("ck");
NSString* const kSecAttrAccessibleAlways = NSString::constantString("dk");
NSString* const kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly = NSString::constantString("akpu");
NSString* const kSecAttrAccessibleWhenUnlockedThisDeviceOnly = NSString::constantString("aku");
NSString* const kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = NSString::constantString("cku");
NSString* const kSecAttrAccessibleAlwaysThisDeviceOnly = NSString::constantString("dku");

NSString* const kSecValueData = NSString::constantString("v_Data");
NSString* const kSecReturnData = NSString::constantString("r_Data");
NSString* const kSecReturnAttributes = NSString::constantString("r_Attributes");
NSString* const kSecMatchLimit = NSString::constantString("m_Limit");
NSString* const kSecMatchLimitOne = NSString::constantString("m_LimitOne");
NSString* const kSecMatchLimitAll = NSString::constantString("m_LimitAll");

using keychain::Bytes;
using keychain::GroupItems;
using keychain::KeychainItem;
using keychain::KeychainStore;

namespace {

// Where a dictionary is used; each use takes its own set of keys.
enum class Use { Add, Search, UpdateQuery, UpdateAttributes, Delete };

// A query or an attribute dictionary, checked and converted.
struct ItemQuery {
    ~ItemQuery()
    {
        if (data)
            keychain::wipe(*data);
    }

    std::optional<std::string> itemClass;
    std::optional<std::string> accessGroup;
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<Bytes> generic;
    std::optional<std::string> accessible;
    std::optional<Bytes> data;
    bool returnData { false };
    bool returnAttributes { false };
    size_t matchLimit { 1 };
    // Match limit one (or none given): a single result, not an array.
    bool returnsSingleItem { true };
};

}

static NSString* accessibilityConstant(std::string_view text)
{
    for (NSString* constant : { kSecAttrAccessibleWhenUnlocked, kSecAttrAccessibleAfterFirstUnlock, kSecAttrAccessibleAlways, kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly, kSecAttrAccessibleWhenUnlockedThisDeviceOnly, kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, kSecAttrAccessibleAlwaysThisDeviceOnly }) {
        if (constant->utf8() == text)
            return constant;
    }
    return nullptr;
}

// Text attributes take strings, or data holding UTF-8 text.
static std::optional<std::string> textValue(NSObject* value)
{
    if (auto* string = dyn_cast<NSString>(value))
        return string->utf8();
    if (auto* data = dyn_cast<NSData>(value)) {
        if (!NSString::stringWithData(data, NSUTF8StringEncoding))
            return std::nullopt;
        return std::string(data->view());
    }
    return std::nullopt;
}

// Data attributes take data, or strings as their UTF-8 bytes.
static std::optional<Bytes> bytesValue(NSObject* value)
{
    if (auto* data = dyn_cast<NSData>(value))
        return Bytes(data->view().begin(), data->view().end());
    if (auto* string = dyn_cast<NSString>(value)) {
        std::string text = string->utf8();
        return Bytes(text.begin(), text.end());
    }
    return std::nullopt;
}

// The field of a text attribute, null for other keys.
static std::optional<std::string>* textAttribute(ItemQuery& query, NSString* key)
{
    if (key->isEqualToString(kSecAttrAccessGroup))
        return &query.accessGroup;
    if (key->isEqualToString(kSecAttrService))
        return &query.service;
    if (key->isEqualToString(kSecAttrAccount))
        return &query.account;
    return nullptr;
}

static OSStatus parseDictionary(NSDictionary* dictionary, Use use, ItemQuery& query)
{
    if (!dictionary)
        return errSecParam;
    bool takesValueData = use == Use::Add || use == Use::UpdateAttributes;
    bool takesReturnKeys = use == Use::Add || use == Use::Search;
    for (NSObject* keyObject : *dictionary) {
        auto* key = dyn_cast<NSString>(keyObject);
        if (!key)
            return errSecParam;
        NSObject* value = dictionary->objectForKey(key);
        if (key->isEqualToString(kSecClass)) {
            auto* itemClass = dyn_cast<NSString>(value);
            if (use == Use::UpdateAttributes || !itemClass)
                return errSecParam;
            query.itemClass = itemClass->utf8();
        } else if (std::optional<std::string>* field = textAttribute(query, key)) {
            *field = textValue(value);
            if (!*field)
                return errSecParam;
        } else if (key->isEqualToString(kSecAttrGeneric)) {
            query.generic = bytesValue(value);
            if (!query.generic)
                return errSecParam;
        } else if (key->isEqualToString(kSecAttrAccessible)) {
            std::optional<std::string> text = textValue(value);
            if (!text || !accessibilityConstant(*text))
                return errSecParam;
            query.accessible = std::move(text);
        } else if (key->isEqualToString(kSecValueData)) {
            auto* data = dyn_cast<NSData>(value);
            if (!takesValueData || !data)
                return errSecParam;
            query.data = Bytes(data->view().begin(), data->view().end());
        } else if (key->isEqualToString(kSecReturnData) || key->isEqualToString(kSecReturnAttributes)) {
            auto* flag = dyn_cast<NSNumber>(value);
            if (!takesReturnKeys || !flag)
                return errSecParam;
            (key->isEqualToString(kSecReturnData) ? query.returnData : query.returnAttributes) = flag->boolValue();
        } else if (key->isEqualToString(kSecMatchLimit)) {
            if (use != Use::Search)
                return errSecParam;
            auto* number = dyn_cast<NSNumber>(value);
            if (value->isEqual(kSecMatchLimitOne)) {
                query.matchLimit = 1;
                query.returnsSingleItem = true;
            } else if (value->isEqual(kSecMatchLimitAll)) {
                query.matchLimit = SIZE_MAX;
                query.returnsSingleItem = false;
            } else if (number && !number->isBoolean() && number->longLongValue() > 0) {
                query.matchLimit = static_cast<size_t>(number->longLongValue());
                query.returnsSingleItem = false;
            } else
                return errSecParam;
        } else
            return errSecParam;
    }
    if (use == Use::UpdateAttributes)
        return errSecSuccess;
    if (!query.itemClass)
        return errSecParam;
    if (*query.itemClass != kSecClassGenericPassword->utf8())
        return errSecNoSuchClass;
    return errSecSuccess;
}

static bool isEntitled(const std::vector<std::string>& entitled, const std::string& group)
{
    return std::find(entitled.begin(), entitled.end(), group) != entitled.end();
}

// The groups a query searches: the one it names, else all the process may reach.
static OSStatus searchedGroups(const ItemQuery& query, const std::vector<std::string>& entitled, std::vector<std::string>& groups)
{
    if (entitled.empty())
        return errSecMissingEntitlement;
    if (!query.accessGroup) {
        groups = entitled;
        return errSecSuccess;
    }
    if (!isEntitled(entitled, *query.accessGroup))
        return errSecMissingEntitlement;
    groups = { *query.accessGroup };
    return errSecSuccess;
}

static bool matches(const KeychainItem& item, const ItemQuery& query)
{
    return item.itemClass == *query.itemClass
        && (!query.accessGroup || item.accessGroup == *query.accessGroup)
        && (!query.service || item.service == *query.service)
        && (!query.account || item.account == *query.account)
        && (!query.generic || item.generic == *query.generic)
        && (!query.accessible || item.accessible == *query.accessible);
}

static Ref<NSString> stringFromText(const std::string& text)
{
    Ref<NSString> string = NSString::stringWithUTF8String(std::string_view(text));
    return string ? string : NSString::string();
}

static Ref<NSObject> resultForItem(const KeychainItem& item, const ItemQuery& query)
{
    Ref<NSData> data = query.returnData ? NSData::dataWithBytes(item.data.data(), static_cast<NSUInteger>(item.data.size())) : nullptr;
    if (!query.returnAttributes)
        return data;
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    attributes->setObject(kSecClassGenericPassword, kSecClass);
    attributes->setObject(stringFromText(item.accessGroup), kSecAttrAccessGroup);
    attributes->setObject(stringFromText(item.service), kSecAttrService);
    attributes->setObject(stringFromText(item.account), kSecAttrAccount);
    if (NSString* accessible = accessibilityConstant(item.accessible))
        attributes->setObject(accessible, kSecAttrAccessible);
    if (item.generic)
        attributes->setObject(NSData::dataWithBytes(item.generic->data(), static_cast<NSUInteger>(item.generic->size())), kSecAttrGeneric);
    if (data)
        attributes->setObject(data, kSecValueData);
    return NSDictionary::dictionaryWithDictionary(attributes);
}

static bool hasDuplicateItems(const std::vector<KeychainItem>& items)
{
    std::set<std::tuple<std::string, std::string, std::string>> keys;
    for (const KeychainItem& item : items) {
        if (!keys.emplace(item.itemClass, item.service, item.account).second)
            return true;
    }
    return false;
}

static void applyChanges(const ItemQuery& changes, KeychainItem& item)
{
    if (changes.accessGroup)
        item.accessGroup = *changes.accessGroup;
    if (changes.service)
        item.service = *changes.service;
    if (changes.account)
        item.account = *changes.account;
    if (changes.generic)
        item.generic = *changes.generic;
    if (changes.accessible)
        item.accessible = *changes.accessible;
    if (changes.data) {
        keychain::wipe(item.data);
        item.data = *changes.data;
    }
}

// Runs a call with the store of the current settings; running out of memory
// is a status, not an exception through the caller.
template<class Body>
static OSStatus withStore(const Body& body)
{
    try {
        std::optional<std::string> directory = KeychainStore::defaultDirectory();
        if (!directory)
            return errSecNotAvailable;
        return body(KeychainStore(*directory));
    } catch (const std::bad_alloc&) {
        return errSecAllocate;
    }
}

OSStatus SecItemAdd(NSDictionary* attributes, Ref<NSObject>* result)
{
    if (result)
        *result = nullptr;
    return withStore([&](const KeychainStore& store) -> OSStatus {
        ItemQuery query;
        if (OSStatus status = parseDictionary(attributes, Use::Add, query); status != errSecSuccess)
            return status;
        std::vector<std::string> entitled = keychain::processAccessGroups();
        if (entitled.empty())
            return errSecMissingEntitlement;
        std::string group = query.accessGroup.value_or(entitled.front());
        if (!isEntitled(entitled, group))
            return errSecMissingEntitlement;

        KeychainItem item;
        item.itemClass = *query.itemClass;
        item.accessGroup = group;
        item.service = query.service.value_or("");
        item.account = query.account.value_or("");
        item.generic = query.generic;
        item.accessible = query.accessible.value_or(kSecAttrAccessibleWhenUnlocked->utf8());
        item.data = query.data.value_or(Bytes());
        OSStatus status = store.modify({ group }, [&](GroupItems& items, std::set<std::string>& changed) -> OSStatus {
            std::vector<KeychainItem>& list = items[group];
            for (const KeychainItem& existing : list) {
                if (existing.hasSamePrimaryKey(item))
                    return errSecDuplicateItem;
            }
            list.push_back(item);
            changed.insert(group);
            return errSecSuccess;
        });
        if (status == errSecSuccess && result && (query.returnData || query.returnAttributes))
            *result = resultForItem(item, query);
        return status;
    });
}

OSStatus SecItemCopyMatching(NSDictionary* query, Ref<NSObject>* result)
{
    if (result)
        *result = nullptr;
    return withStore([&](const KeychainStore& store) -> OSStatus {
        ItemQuery search;
        if (OSStatus status = parseDictionary(query, Use::Search, search); status != errSecSuccess)
            return status;
        std::vector<std::string> groups;
        if (OSStatus status = searchedGroups(search, keychain::processAccessGroups(), groups); status != errSecSuccess)
            return status;

        std::vector<KeychainItem> found;
        for (const std::string& group : groups) {
            if (found.size() >= search.matchLimit)
                break;
            std::vector<KeychainItem> items;
            if (OSStatus status = store.readItems(group, items); status != errSecSuccess)
                return status;
            for (KeychainItem& item : items) {
                if (found.size() < search.matchLimit && matches(item, search))
                    found.push_back(std::move(item));
            }
        }
        if (found.empty())
            return errSecItemNotFound;
        if (!result || (!search.returnData && !search.returnAttributes))
            return errSecSuccess;
        if (search.returnsSingleItem) {
            *result = resultForItem(found.front(), search);
            return errSecSuccess;
        }
        Ref<NSMutableArray> results = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(found.size()));
        for (const KeychainItem& item : found)
            results->addObject(resultForItem(item, search));
        *result = NSArray::arrayWithArray(results);
        return errSecSuccess;
    });
}

OSStatus SecItemUpdate(NSDictionary* query, NSDictionary* attributesToUpdate)
{
    return withStore([&](const KeychainStore& store) -> OSStatus {
        ItemQuery search;
        ItemQuery changes;
        if (OSStatus status = parseDictionary(query, Use::UpdateQuery, search); status != errSecSuccess)
            return status;
        if (OSStatus status = parseDictionary(attributesToUpdate, Use::UpdateAttributes, changes); status != errSecSuccess)
            return status;
        std::vector<std::string> entitled = keychain::processAccessGroups();
        std::vector<std::string> groups;
        if (OSStatus status = searchedGroups(search, entitled, groups); status != errSecSuccess)
            return status;
        if (changes.accessGroup && !isEntitled(entitled, *changes.accessGroup))
            return errSecMissingEntitlement;

        std::set<std::string> locked(groups.begin(), groups.end());
        if (changes.accessGroup)
            locked.insert(*changes.accessGroup);
        return store.modify(locked, [&](GroupItems& items, std::set<std::string>& changed) -> OSStatus {
            GroupItems moved;
            for (const std::string& group : groups) {
                std::vector<KeychainItem>& list = items[group];
                std::vector<KeychainItem> kept;
                bool didChange = false;
                for (KeychainItem& item : list) {
                    if (!matches(item, search)) {
                        kept.push_back(std::move(item));
                        continue;
                    }
                    didChange = true;
                    applyChanges(changes, item);
                    if (item.accessGroup == group)
                        kept.push_back(std::move(item));
                    else
                        moved[item.accessGroup].push_back(std::move(item));
                }
                list = std::move(kept);
                if (didChange)
                    changed.insert(group);
            }
            if (changed.empty())
                return errSecItemNotFound;
            for (auto& [group, list] : moved) {
                std::move(list.begin(), list.end(), std::back_inserter(items[group]));
                changed.insert(group);
            }
            for (const std::string& group : changed) {
                if (hasDuplicateItems(items[group]))
                    return errSecDuplicateItem;
            }
            return errSecSuccess;
        });
    });
}

OSStatus SecItemDelete(NSDictionary* query)
{
    return withStore([&](const KeychainStore& store) -> OSStatus {
        ItemQuery search;
        if (OSStatus status = parseDictionary(query, Use::Delete, search); status != errSecSuccess)
            return status;
        std::vector<std::string> groups;
        if (OSStatus status = searchedGroups(search, keychain::processAccessGroups(), groups); status != errSecSuccess)
            return status;
        return store.modify({ groups.begin(), groups.end() }, [&](GroupItems& items, std::set<std::string>& changed) -> OSStatus {
            for (const std::string& group : groups) {
                if (std::erase_if(items[group], [&](const KeychainItem& item) { return matches(item, search); }))
                    changed.insert(group);
            }
            return changed.empty() ? errSecItemNotFound : errSecSuccess;
        });
    });
}
