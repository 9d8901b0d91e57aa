// HVKeychainItem.cpp: keychain items and their attribute conversions.
#include <HVBase/HVKeychainItem.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/HVMath.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSJSONSerialization.h>
#include <Security/Security.h>

OBJC_REGISTER_CLASS(HVKeychainItem)

NSString* const HVKeychainItemUserNameKey = NSString::constantString("HVUserName");
NSString* const HVKeychainItemViewerAccessTokensKey = NSString::constantString("HVViewerAccessTokens");

static Ref<NSString> copyOf(NSString* string)
{
    return string ? string->copy() : nullptr;
}

HVKeychainItem::HVKeychainItem(NSString* serviceID, NSString* userID, NSString* secretValue, NSObject* accessibleAttr, NSDictionary* genericData)
    : m_serviceID(copyOf(serviceID))
    , m_userID(copyOf(userID))
    , m_secretValue(copyOf(secretValue))
    , m_accessibleAttr(accessibleAttr)
    , m_genericData(genericData)
{
}

HVKeychainItem::HVKeychainItem(NSString* serviceID, NSString* userID)
    : HVKeychainItem(serviceID, userID, nullptr, nullptr, nullptr)
{
}

HVKeychainItem::HVKeychainItem(NSString* serviceID)
    : HVKeychainItem(serviceID, nullptr)
{
}

HVKeychainItem::HVKeychainItem()
    : HVKeychainItem(nullptr)
{
}

Ref<HVKeychainItem> HVKeychainItem::copyWithUserID(NSString* userID) const
{
    return make<HVKeychainItem>(m_serviceID, userID, m_secretValue, m_accessibleAttr, m_genericData);
}

Ref<HVKeychainItem> HVKeychainItem::copyWithSecretValue(NSString* secretValue) const
{
    return make<HVKeychainItem>(m_serviceID, m_userID, secretValue, m_accessibleAttr, m_genericData);
}

Ref<HVKeychainItem> HVKeychainItem::copyWithAccessibleAttr(NSObject* accessibleAttr) const
{
    return make<HVKeychainItem>(m_serviceID, m_userID, m_secretValue, accessibleAttr, m_genericData);
}

Ref<HVKeychainItem> HVKeychainItem::copyWithGenericData(NSDictionary* genericData) const
{
    return make<HVKeychainItem>(m_serviceID, m_userID, m_secretValue, m_accessibleAttr, genericData);
}

Ref<HVKeychainItem> HVKeychainItem::copyWithGenericValue(NSObject* value, NSString* key) const
{
    Ref<NSMutableDictionary> genericData = m_genericData ? m_genericData->mutableCopy() : NSMutableDictionary::dictionary();
    if (value)
        genericData->setObject(value, key);
    else
        genericData->removeObjectForKey(key);
    return copyWithGenericData(genericData);
}

NSObject* HVKeychainItem::genericValueForKey(NSString* key) const
{
    return m_genericData ? m_genericData->objectForKey(key) : nullptr;
}

Ref<HVKeychainItem> HVKeychainItem::userID(NSString* userID)
{
    return make<HVKeychainItem>(nullptr, userID, nullptr, nullptr, nullptr);
}

Ref<HVKeychainItem> HVKeychainItem::secretValue(NSString* secretValue)
{
    return make<HVKeychainItem>(nullptr, nullptr, secretValue, nullptr, nullptr);
}

Ref<HVKeychainItem> HVKeychainItem::accessibleAttr(NSObject* accessibleAttr)
{
    return make<HVKeychainItem>(nullptr, nullptr, nullptr, accessibleAttr, nullptr);
}

Ref<HVKeychainItem> HVKeychainItem::genericData(NSDictionary* genericData)
{
    return make<HVKeychainItem>(nullptr, nullptr, nullptr, nullptr, genericData);
}

Ref<HVKeychainItem> HVKeychainItem::genericValue(NSObject* value, NSString* key)
{
    return make<HVKeychainItem>()->copyWithGenericValue(value, key);
}

static bool fieldsEqual(const NSObject* a, const NSObject* b)
{
    return a == b || (a && a->isEqual(b));
}

bool HVKeychainItem::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* item = dyn_cast<HVKeychainItem>(other);
    if (!item)
        return false;
    return fieldsEqual(m_serviceID, item->m_serviceID) && fieldsEqual(m_userID, item->m_userID)
        && fieldsEqual(m_secretValue, item->m_secretValue) && fieldsEqual(m_accessibleAttr, item->m_accessibleAttr)
        && fieldsEqual(m_genericData, item->m_genericData);
}

NSUInteger HVKeychainItem::hash() const
{
    const NSObject* fields[] = { m_serviceID.get(), m_userID.get(), m_secretValue.get(), m_accessibleAttr.get(), m_genericData.get() };
    uint32_t hashes[5];
    for (size_t index = 0; index < 5; ++index)
        hashes[index] = fields[index] ? static_cast<uint32_t>(fields[index]->hash()) : 0;
    return HVIntegerArrayHash(hashes, 5);
}

Ref<NSString> HVKeychainItem::description() const
{
    return NSString::stringWithFormat("HVKeychainItem { serviceID: %@, userID: %@, secretValue: %@, accessibleAttr: %@, genericData: %@ }",
        m_serviceID.get(), m_userID.get(), m_secretValue ? NSSTR("<set>") : nullptr, m_accessibleAttr.get(),
        m_genericData ? m_genericData->allKeys().get() : nullptr);
}

// MARK: - Helpers

NSString* HVKeychainItemGetDeviceID(HVKeychainItem* item)
{
    HVAssert(item && fieldsEqual(item->serviceID(), kSharedKeychainAttrServiceDeviceID));
    return item ? item->secretValue() : nullptr;
}

Ref<HVKeychainItem> HVKeychainItemCopyWithDeviceID(HVKeychainItem* item, NSString* deviceID)
{
    HVAssert(item && fieldsEqual(item->serviceID(), kSharedKeychainAttrServiceDeviceID));
    return item ? item->copyWithSecretValue(deviceID) : nullptr;
}

NSString* HVKeychainItemGetAnalyticsDeviceID(HVKeychainItem* item)
{
    HVAssert(item && fieldsEqual(item->serviceID(), kSharedKeychainAttrServiceAnalyticsDeviceID));
    return item ? item->secretValue() : nullptr;
}

Ref<HVKeychainItem> HVKeychainItemCopyWithUserName(HVKeychainItem* item, NSString* userName)
{
    return item ? item->copyWithGenericValue(userName, HVKeychainItemUserNameKey) : nullptr;
}

NSObject* HVKeychainItemGetViewerAccessTokens(HVKeychainItem* item)
{
    return item ? item->genericValueForKey(HVKeychainItemViewerAccessTokensKey) : nullptr;
}

Ref<HVKeychainItem> HVKeychainItemCopyWithViewerAccessTokens(HVKeychainItem* item, NSObject* tokens)
{
    return item ? item->copyWithGenericValue(tokens, HVKeychainItemViewerAccessTokensKey) : nullptr;
}

// MARK: - Attributes

Ref<NSData> HVKeychainJSONDataFromDictionary(NSDictionary* dictionary)
{
    if (!dictionary || !NSJSONSerialization::isValidJSONObject(dictionary))
        return nullptr;
    return NSJSONSerialization::dataWithJSONObject(dictionary, NSJSONWritingOptions {}, nullptr);
}

Ref<NSDictionary> HVKeychainDictionaryFromJSONValue(NSObject* value)
{
    Ref<NSString> text = HVKeychainStringFromValue(value);
    if (!text)
        return nullptr;
    Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(text->dataUsingEncoding(NSUTF8StringEncoding), NSJSONReadingOptions {}, nullptr);
    return Ref<NSDictionary>(dyn_cast<NSDictionary>(object.get()));
}

static Ref<NSData> utf8DataOf(NSObject* value)
{
    if (auto* string = dyn_cast<NSString>(value))
        return string->dataUsingEncoding(NSUTF8StringEncoding);
    if (auto* data = dyn_cast<NSData>(value))
        return Ref<NSData>(const_cast<NSData*>(data));
    return nullptr;
}

Ref<NSMutableDictionary> HVKeychainAttributesForItem(HVKeychainItem* item)
{
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    if (!item)
        return attributes;
    if (item->userID())
        attributes->setObject(utf8DataOf(item->userID()), kSecAttrAccount);
    if (item->secretValue())
        attributes->setObject(utf8DataOf(item->secretValue()), kSecValueData);
    if (Ref<NSData> accessible = utf8DataOf(item->accessibleAttr()))
        attributes->setObject(accessible, kSecAttrAccessible);
    if (Ref<NSData> generic = HVKeychainJSONDataFromDictionary(item->genericData()))
        attributes->setObject(generic, kSecAttrGeneric);
    return attributes;
}

Ref<HVKeychainItem> HVKeychainItemFromAttributes(NSDictionary* attributes)
{
    if (!attributes)
        return make<HVKeychainItem>();
    return make<HVKeychainItem>(HVKeychainStringFromValue(attributes->objectForKey(kSecAttrService)),
        HVKeychainStringFromValue(attributes->objectForKey(kSecAttrAccount)),
        HVKeychainStringFromValue(attributes->objectForKey(kSecValueData)),
        attributes->objectForKey(kSecAttrAccessible),
        HVKeychainDictionaryFromJSONValue(attributes->objectForKey(kSecAttrGeneric)));
}
