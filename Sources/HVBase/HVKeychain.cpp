// HVKeychain.cpp: the shared-keychain record.
#include <HVBase/HVKeychain.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Security/Security.h>

OBJC_REGISTER_CLASS(HVKeychain)

static Ref<NSString> copyOf(NSString* string)
{
    return string ? string->copy() : nullptr;
}

static bool stringsEqual(NSString* a, NSString* b)
{
    return a == b || (a && b && a->isEqualToString(b));
}

static Ref<NSData> utf8Data(NSString* string)
{
    return string->dataUsingEncoding(NSUTF8StringEncoding);
}

HVKeychain::HVKeychain(NSString* service, NSBundle* appBundle)
    : m_appBundle(appBundle)
    , m_genericData(NSMutableDictionary::dictionary())
    , m_service(copyOf(service))
{
    m_keychainServiceID = HVKeychainServiceIDForService(m_service, appBundle ? appBundle->bundleIdentifier().get() : nullptr);
}

Ref<HVKeychain> HVKeychain::sessionKeychainWithAppBundle(NSBundle* appBundle)
{
    return make<HVKeychain>(kSharedKeychainAttrServiceSession, appBundle);
}

Ref<HVKeychain> HVKeychain::keychainWithService(NSString* service)
{
    HVAssert(service != kSharedKeychainAttrServiceSession, "Please use sessionKeychainWithAppBundle instead");
    return make<HVKeychain>(service, nullptr);
}

Ref<HVKeychain> HVKeychain::keychainWithService(NSString* service, NSBundle* appBundle)
{
    return make<HVKeychain>(service, appBundle);
}

Ref<HVKeychain> HVKeychain::keychain()
{
    return make<HVKeychain>(nullptr, nullptr);
}

Ref<HVKeychain> HVKeychain::mainAppSessionKeychain()
{
    Ref<HVKeychain> record = make<HVKeychain>(kSharedKeychainAttrServiceSession, nullptr);
    record->m_keychainServiceID = kSharedKeychainAttrServiceMainAppSession;
    return record;
}

// MARK: - Properties

void HVKeychain::setGenericData(NSDictionary* genericData)
{
    m_genericData = genericData ? genericData->mutableCopy() : nullptr;
}

void HVKeychain::setUserID(NSString* userID) { m_userID = copyOf(userID); }
void HVKeychain::setAccessToken(NSString* accessToken) { m_accessToken = copyOf(accessToken); }
void HVKeychain::setMachineID(NSString* machineID) { m_machineID = copyOf(machineID); }
void HVKeychain::setDeviceID(NSString* deviceID) { m_deviceID = copyOf(deviceID); }
void HVKeychain::setAnalyticsDeviceID(NSString* analyticsDeviceID) { m_analyticsDeviceID = copyOf(analyticsDeviceID); }
void HVKeychain::setCodeGeneratorSecret(NSString* codeGeneratorSecret) { m_codeGeneratorSecret = copyOf(codeGeneratorSecret); }

void HVKeychain::setGenericDataValue(NSObject* value, NSString* key)
{
    if (!m_genericData)
        m_genericData = NSMutableDictionary::dictionary();
    if (value)
        m_genericData->setObject(value->copy(), key);
    else
        m_genericData->removeObjectForKey(key);
}

NSString* HVKeychain::genericString(NSString* key) const
{
    return m_genericData ? dyn_cast<NSString>(m_genericData->objectForKey(key)) : nullptr;
}

#define HV_GENERIC_PROPERTY(getter, setter, key)                               \
    NSString* HVKeychain::getter() const { return genericString(NSSTR(key)); } \
    void HVKeychain::setter(NSString* value) { setGenericDataValue(value, NSSTR(key)); }

HV_GENERIC_PROPERTY(loginUUID, setLoginUUID, "HVLoginUUID")
HV_GENERIC_PROPERTY(userName, setUserName, "HVUserName")
HV_GENERIC_PROPERTY(fullName, setFullName, "HVFullName")
HV_GENERIC_PROPERTY(userAlias, setUserAlias, "HVUserAlias")
HV_GENERIC_PROPERTY(userEmail, setUserEmail, "HVUserEmail")
HV_GENERIC_PROPERTY(sandbox, setSandbox, "HVSandbox")
HV_GENERIC_PROPERTY(actingHVID, setActingHVID, "HVActingHVID")
HV_GENERIC_PROPERTY(actingAccessToken, setActingAccessToken, "HVActingAccessToken")

#undef HV_GENERIC_PROPERTY

// MARK: - Purposes

HVKeychain::Purpose HVKeychain::purpose() const
{
    NSString* service = m_service.get();
    if (!service)
        return Purpose::Unknown;
    if (service->isEqualToString(kSharedKeychainAttrServiceSession))
        return stringsEqual(m_keychainServiceID, kSharedKeychainAttrServiceOndrel) ? Purpose::OndrelSession : Purpose::Session;
    if (service->isEqualToString(kSharedKeychainAttrServicePersistent))
        return Purpose::Persistent;
    if (service->isEqualToString(kSharedKeychainAttrServiceMachineID))
        return Purpose::MachineID;
    if (service->isEqualToString(kSharedKeychainAttrServiceDeviceID))
        return Purpose::DeviceID;
    if (service->isEqualToString(kSharedKeychainAttrServiceAnalyticsDeviceID))
        return Purpose::AnalyticsDeviceID;
    if (service->isEqualToString(kSharedKeychainAttrServiceCodeGenerator))
        return Purpose::CodeGenerator;
    if (service->isEqualToString(kSharedKeychainAttrServiceOndrel))
        return Purpose::OndrelSession;
    return Purpose::Unknown;
}

// MARK: - Readers

static NSObject* attribute(NSDictionary* attributes, NSString* key)
{
    return attributes ? attributes->objectForKey(key) : nullptr;
}

bool HVKeychain::addDataFromSearchResult(NSDictionary* attributes)
{
    m_accessibleAttr = attribute(attributes, kSecAttrAccessible);
    switch (purpose()) {
    case Purpose::Session:
        return addSessionDataFromSearchResult(attributes);
    case Purpose::OndrelSession:
        return addOndrelSessionDataFromSearchResult(attributes);
    case Purpose::Persistent:
        return addPersistentDataFromSearchResult(attributes);
    case Purpose::MachineID:
        return addMachineIDDataFromSearchResult(attributes);
    case Purpose::DeviceID:
        return addDeviceIDDataFromSearchResult(attributes);
    case Purpose::AnalyticsDeviceID:
        return addAnalyticsDeviceIDDataFromSearchResult(attributes);
    case Purpose::CodeGenerator:
        return addCodeGeneratorDataFromSearchResult(attributes);
    case Purpose::Unknown:
        break;
    }
    return false;
}

void HVKeychain::addGenericDataFromSearchResult(NSDictionary* attributes)
{
    Ref<NSDictionary> values = HVKeychainDictionaryFromJSONValue(attribute(attributes, kSecAttrGeneric));
    if (!m_genericData)
        m_genericData = NSMutableDictionary::dictionary();
    if (values)
        m_genericData->setDictionary(values);
    else
        m_genericData->removeAllObjects();
}

bool HVKeychain::addSessionDataFromSearchResult(NSDictionary* attributes)
{
    addOndrelSessionDataFromSearchResult(attributes);
    return m_userID && m_accessToken && m_genericData->count() > 0;
}

bool HVKeychain::addOndrelSessionDataFromSearchResult(NSDictionary* attributes)
{
    m_userID = HVKeychainStringFromValue(attribute(attributes, kSecAttrAccount));
    m_accessToken = HVKeychainStringFromValue(attribute(attributes, kSecValueData));
    addGenericDataFromSearchResult(attributes);
    return m_userID && m_accessToken;
}

bool HVKeychain::addPersistentDataFromSearchResult(NSDictionary* attributes)
{
    addGenericDataFromSearchResult(attributes);
    return true;
}

bool HVKeychain::addMachineIDDataFromSearchResult(NSDictionary* attributes)
{
    m_machineID = HVKeychainStringFromValue(attribute(attributes, kSecValueData));
    return m_machineID;
}

bool HVKeychain::addDeviceIDDataFromSearchResult(NSDictionary* attributes)
{
    m_deviceID = HVKeychainStringFromValue(attribute(attributes, kSecValueData));
    return m_deviceID;
}

bool HVKeychain::addAnalyticsDeviceIDDataFromSearchResult(NSDictionary* attributes)
{
    m_analyticsDeviceID = HVKeychainStringFromValue(attribute(attributes, kSecValueData));
    return m_analyticsDeviceID;
}

bool HVKeychain::addCodeGeneratorDataFromSearchResult(NSDictionary* attributes)
{
    m_codeGeneratorSecret = HVKeychainStringFromValue(attribute(attributes, kSecValueData));
    return m_codeGeneratorSecret;
}

// MARK: - Builders

Ref<HVKeychain> HVKeychain::recordFromSearchResult(NSDictionary* searchResult, bool (HVKeychain::*reader)(NSDictionary*))
{
    Ref<HVKeychain> other = make<HVKeychain>(m_service, m_appBundle);
    other->m_keychainServiceID = m_keychainServiceID;
    (other.get()->*reader)(searchResult);
    return other;
}

Ref<NSMutableDictionary> HVKeychain::valueDataUpdate(NSString* value, NSString* otherValue)
{
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    if (value && !stringsEqual(value, otherValue))
        attributes->setObject(utf8Data(value), kSecValueData);
    return attributes;
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForService(NSDictionary* searchResult)
{
    Ref<NSMutableDictionary> attributes;
    switch (purpose()) {
    case Purpose::Session:
        attributes = keychainUpdateDictionaryForSessionData(searchResult);
        break;
    case Purpose::OndrelSession:
        attributes = keychainUpdateDictionaryForOndrelSessionData(searchResult);
        break;
    case Purpose::Persistent:
        attributes = keychainUpdateDictionaryForPersistentData(searchResult);
        break;
    case Purpose::MachineID:
        attributes = keychainUpdateDictionaryForMachineIDData(searchResult);
        break;
    case Purpose::DeviceID:
        attributes = keychainUpdateDictionaryForDeviceIDData(searchResult);
        break;
    case Purpose::AnalyticsDeviceID:
        attributes = keychainUpdateDictionaryForAnalyticsDeviceIDData(searchResult);
        break;
    case Purpose::CodeGenerator:
        attributes = keychainUpdateDictionaryForCodeGeneratorData(searchResult);
        break;
    case Purpose::Unknown:
        return nullptr;
    }
    updateAccessibilityIfNeeded(attributes, searchResult);
    return attributes;
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForGenericData(NSDictionary* searchResult)
{
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    Ref<NSDictionary> stored = HVKeychainDictionaryFromJSONValue(attribute(searchResult, kSecAttrGeneric));
    if (m_genericData && !(stored && m_genericData->isEqualToDictionary(stored))) {
        if (Ref<NSData> json = HVKeychainJSONDataFromDictionary(m_genericData))
            attributes->setObject(json, kSecAttrGeneric);
    }
    return attributes;
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForSessionData(NSDictionary* searchResult)
{
    Ref<HVKeychain> other = recordFromSearchResult(searchResult, &HVKeychain::addOndrelSessionDataFromSearchResult);
    Ref<NSMutableDictionary> attributes = valueDataUpdate(m_accessToken, other->m_accessToken);
    if (m_userID && !stringsEqual(m_userID, other->m_userID))
        attributes->setObject(utf8Data(m_userID), kSecAttrAccount);
    attributes->addEntriesFromDictionary(keychainUpdateDictionaryForGenericData(searchResult));
    return attributes;
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForOndrelSessionData(NSDictionary* searchResult)
{
    return keychainUpdateDictionaryForSessionData(searchResult);
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForPersistentData(NSDictionary* searchResult)
{
    return keychainUpdateDictionaryForGenericData(searchResult);
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForMachineIDData(NSDictionary* searchResult)
{
    Ref<HVKeychain> other = recordFromSearchResult(searchResult, &HVKeychain::addMachineIDDataFromSearchResult);
    return valueDataUpdate(m_machineID, other->m_machineID);
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForDeviceIDData(NSDictionary* searchResult)
{
    Ref<HVKeychain> other = recordFromSearchResult(searchResult, &HVKeychain::addDeviceIDDataFromSearchResult);
    return valueDataUpdate(m_deviceID, other->m_deviceID);
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForAnalyticsDeviceIDData(NSDictionary* searchResult)
{
    Ref<HVKeychain> other = recordFromSearchResult(searchResult, &HVKeychain::addAnalyticsDeviceIDDataFromSearchResult);
    return valueDataUpdate(m_analyticsDeviceID, other->m_analyticsDeviceID);
}

Ref<NSMutableDictionary> HVKeychain::keychainUpdateDictionaryForCodeGeneratorData(NSDictionary* searchResult)
{
    Ref<HVKeychain> other = recordFromSearchResult(searchResult, &HVKeychain::addCodeGeneratorDataFromSearchResult);
    return valueDataUpdate(m_codeGeneratorSecret, other->m_codeGeneratorSecret);
}

void HVKeychain::updateAccessibilityIfNeeded(NSMutableDictionary* attributes, NSDictionary* searchResult)
{
    if (!m_accessibleAttr || !attributes)
        return;
    NSObject* current = attribute(searchResult, kSecAttrAccessible);
    if (!current || !current->isEqual(m_accessibleAttr))
        attributes->setObject(m_accessibleAttr, kSecAttrAccessible);
}

static bool isFilled(NSString* string)
{
    return string && string->length() > 0;
}

bool HVKeychain::validateServiceDataForSave() const
{
    switch (purpose()) {
    case Purpose::Session:
        return isFilled(m_keychainServiceID) && isFilled(m_userID) && isFilled(m_accessToken) && m_genericData && m_genericData->count();
    case Purpose::OndrelSession:
        return isFilled(m_userID) && isFilled(m_accessToken);
    case Purpose::MachineID:
        return isFilled(m_machineID);
    case Purpose::DeviceID:
        return isFilled(m_deviceID);
    case Purpose::AnalyticsDeviceID:
        return isFilled(m_analyticsDeviceID);
    case Purpose::CodeGenerator:
    case Purpose::Persistent:
        return true;
    case Purpose::Unknown:
        break;
    }
    return false;
}

// MARK: - Store delegate

Ref<NSString> HVKeychain::accessGroup() const
{
    return kSharedKeychainAccessGroup;
}

Ref<NSObject> HVKeychain::dataForKeychainResult(NSObject* result)
{
    auto* attributes = dyn_cast<NSDictionary>(result);
    if (result && !attributes)
        return nullptr;
    Ref<HVKeychain> record = make<HVKeychain>(m_service, m_appBundle);
    record->m_keychainServiceID = m_keychainServiceID;
    record->addDataFromSearchResult(attributes);
    return record;
}

Ref<NSDictionary> HVKeychain::keychainDictionaryForData(NSObject* data)
{
    auto* record = dyn_cast<HVKeychain>(data);
    if (!record)
        return nullptr;
    return record->keychainUpdateDictionaryForService(nullptr);
}

// MARK: - Persistence

bool HVKeychain::load()
{
    return load(nullptr);
}

bool HVKeychain::load(Ref<NSError>* error)
{
    Ref<HVTracer> tracer = HVTraceBegin("%s service=%@ keychain service ID=%@", "-[HVKeychain load:]", m_service.get(), m_keychainServiceID.get());
    Ref<NSObject> loaded = HVKeychainStore::sharedInstance()->load(this, error);
    if (!loaded) {
        HVTraceEnd(std::move(tracer));
        return false;
    }
    Ref<NSDictionary> attributes = keychainDictionaryForData(loaded);
    bool complete = addDataFromSearchResult(attributes);
    HVTraceEnd(std::move(tracer));
    return complete;
}

void HVKeychain::reloadIfNeeded()
{
    load();
}

bool HVKeychain::save(Ref<NSError>* error)
{
    Ref<HVKeychain> self(this);
    return HVKeychainStore::sharedInstance()->update(
        this, [self](NSObject*) -> Ref<NSObject> { return self; }, error);
}

bool HVKeychain::saveAtomically(const std::function<bool(HVKeychain*)>& block, Ref<NSError>* error)
{
    Ref<HVKeychain> self(this);
    return HVKeychainStore::sharedInstance()->update(
        this,
        [self, &block](NSObject* current) -> Ref<NSObject> {
            self->addDataFromSearchResult(self->keychainDictionaryForData(current));
            if (!block || !block(self))
                return nullptr;
            return self;
        },
        error);
}

void HVKeychain::deleteFromKeychain()
{
    HVKeychainStore::sharedInstance()->remove(this, nullptr);
    m_userID = nullptr;
    m_accessToken = nullptr;
    setActingHVID(nullptr);
    setActingAccessToken(nullptr);
    m_genericData = NSMutableDictionary::dictionary();
    m_machineID = nullptr;
    m_deviceID = nullptr;
    m_analyticsDeviceID = nullptr;
    m_codeGeneratorSecret = nullptr;
}

Ref<NSString> HVKeychain::description() const
{
    NSString* secretMarker = NSSTR("<set>");
    return NSString::stringWithFormat(
        "HVKeychain<%p>: service/app ID: %@, uid: %@, name: %@, fullname: %@, alias: %@, email: %@, token: %@, machine ID: %@, device ID: %@, analytics device ID: %@, login UUID: %@, code generator secret: %@",
        static_cast<const void*>(this), m_keychainServiceID.get(), m_userID.get(), userName(), fullName(), userAlias(), userEmail(),
        m_accessToken ? secretMarker : nullptr, m_machineID.get(), m_deviceID.get(), m_analyticsDeviceID.get(), loginUUID(),
        m_codeGeneratorSecret ? secretMarker : nullptr);
}
