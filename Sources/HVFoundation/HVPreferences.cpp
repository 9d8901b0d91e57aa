#include <HVFoundation/HVPreferences.h>

#include <Foundation/CFPreferences.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <dispatch/dispatch.h>

OBJC_REGISTER_CLASS(HVPreferences)

static constexpr int64_t kSynchronizationDelay = 15 * int64_t(NSEC_PER_SEC);

HVPreferences::HVPreferences()
    : HVPreferences(nullptr)
{
}

HVPreferences::HVPreferences(NSString* ID)
    : m_ID(ID ? NSString::stringWithString(ID) : nullptr)
{
    // Armed by each change; until then it has no fire time.
    Ref<dispatch_source_s> timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    dispatch_source_set_event_handler(timer.get(), [weakThis = Weak<HVPreferences>(this)] {
        if (Ref<HVPreferences> preferences = weakThis.lock())
            preferences->synchronize();
    });
    dispatch_resume(timer.get());
    Locker locker { m_timerLock };
    m_timer = std::move(timer);
}

HVPreferences::~HVPreferences()
{
    Locker locker { m_timerLock };
    if (m_timer)
        dispatch_source_cancel(m_timer.get());
}

HVPreferences* HVPreferences::appPreferences()
{
    static HVPreferences* const shared = make<HVPreferences>().leakRef();
    return shared;
}

Ref<HVPreferences> HVPreferences::preferencesWithID(NSString* ID)
{
    return make<HVPreferences>(ID);
}

NSString* HVPreferences::domain() const
{
    return m_ID ? m_ID.get() : kCFPreferencesCurrentApplication;
}

Ref<NSObject> HVPreferences::objectForKey(NSString* key) const
{
    if (!key)
        return nullptr;
    if (!m_ID || m_registered)
        return CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
    return CFPreferencesCopyValue(key, m_ID.get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void HVPreferences::setObject(NSObject* object, NSString* key)
{
    if (!key)
        return;
    // Refused before the announcement, as the write itself would be.
    if (object && !NSPropertyListSerialization::propertyListIsValidForFormat(object, NSPropertyListXMLFormat_v1_0))
        NSException::raise(NSInvalidArgumentException, "Attempt to insert non-property list object %@ for key %@", object, key);
    willChangeValueForKey(key);
    CFPreferencesSetValue(key, object, domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    didChangeValueForKey(key);
    scheduleSynchronization();
}

void HVPreferences::removeObjectForKey(NSString* key)
{
    if (!key)
        return;
    CFPreferencesSetValue(key, nullptr, domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    scheduleSynchronization();
}

template<class T>
static Ref<T> objectOfClass(Ref<NSObject> object)
{
    return dyn_cast<T>(object.get());
}

Ref<NSString> HVPreferences::stringForKey(NSString* key) const
{
    return objectOfClass<NSString>(objectForKey(key));
}

Ref<NSArray> HVPreferences::arrayForKey(NSString* key) const
{
    return objectOfClass<NSArray>(objectForKey(key));
}

Ref<NSDictionary> HVPreferences::dictionaryForKey(NSString* key) const
{
    return objectOfClass<NSDictionary>(objectForKey(key));
}

Ref<NSData> HVPreferences::dataForKey(NSString* key) const
{
    return objectOfClass<NSData>(objectForKey(key));
}

bool HVPreferences::boolForKey(NSString* key) const
{
    Ref<NSNumber> number = objectOfClass<NSNumber>(objectForKey(key));
    return number && number->boolValue();
}

int32_t HVPreferences::integerForKey(NSString* key) const
{
    Ref<NSNumber> number = objectOfClass<NSNumber>(objectForKey(key));
    return number ? number->intValue() : 0;
}

float HVPreferences::floatForKey(NSString* key) const
{
    Ref<NSNumber> number = objectOfClass<NSNumber>(objectForKey(key));
    return number ? number->floatValue() : 0;
}

double HVPreferences::doubleForKey(NSString* key) const
{
    Ref<NSNumber> number = objectOfClass<NSNumber>(objectForKey(key));
    return number ? number->doubleValue() : 0;
}

void HVPreferences::setBool(bool value, NSString* key)
{
    setObject(NSNumber::numberWithBool(value).get(), key);
}

void HVPreferences::setInteger(int32_t value, NSString* key)
{
    setObject(NSNumber::numberWithInt(value).get(), key);
}

void HVPreferences::setFloat(float value, NSString* key)
{
    setObject(NSNumber::numberWithFloat(value).get(), key);
}

void HVPreferences::setDouble(double value, NSString* key)
{
    setObject(NSNumber::numberWithDouble(value).get(), key);
}

void HVPreferences::clear()
{
    Ref<NSArray> keys = CFPreferencesCopyKeyList(domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (!keys || !keys->count())
        return;
    CFPreferencesSetMultiple(nullptr, keys.get(), domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    synchronize();
}

void HVPreferences::synchronize()
{
    CFPreferencesSynchronize(domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void HVPreferences::registerWithAppPreferences()
{
    if (!m_ID || m_registered.exchange(true))
        return;
    CFPreferencesAddSuitePreferencesToApp(kCFPreferencesCurrentApplication, m_ID.get());
}

void HVPreferences::unregisterFromAppPreferences()
{
    if (!m_ID || !m_registered.exchange(false))
        return;
    CFPreferencesRemoveSuitePreferencesFromApp(kCFPreferencesCurrentApplication, m_ID.get());
}

Ref<NSDictionary> HVPreferences::dictionaryRepresentation() const
{
    return CFPreferencesCopyMultiple(nullptr, domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void HVPreferences::invalidate()
{
    m_invalidated = true;
    clear();
    unregisterFromAppPreferences();
}

dispatch_source_s* HVPreferences::timer() const
{
    Locker locker { m_timerLock };
    return m_timer.get();
}

void HVPreferences::setTimer(Ref<dispatch_source_s> timer)
{
    Locker locker { m_timerLock };
    m_timer = std::move(timer);
}

void HVPreferences::scheduleSynchronization()
{
    Locker locker { m_timerLock };
    if (m_timer)
        dispatch_source_set_timer(m_timer.get(), dispatch_time(DISPATCH_TIME_NOW, kSynchronizationDelay), DISPATCH_TIME_FOREVER, 1);
}

Ref<NSString> HVPreferences::description() const
{
    Ref<NSString> base = NSObject::description();
    if (!m_ID)
        return base;
    return NSString::stringWithFormat("%@ ID:%@", base.get(), m_ID.get());
}

Ref<NSString> HVPreferences::debugDescription() const
{
    return NSString::stringWithFormat("%@ %@", NSObject::debugDescription().get(), dictionaryRepresentation().get());
}

void HVPreferencesSetBoolOrRemove(HVPreferences* preferences, NSString* key, bool value, bool defaultValue)
{
    if (value == defaultValue)
        preferences->removeObjectForKey(key);
    else
        preferences->setBool(value, key);
}

void HVPreferencesSetIntegerOrRemove(HVPreferences* preferences, NSString* key, int32_t value, int32_t defaultValue)
{
    if (value == defaultValue)
        preferences->removeObjectForKey(key);
    else
        preferences->setInteger(value, key);
}

void HVPreferencesSetDoubleOrRemove(HVPreferences* preferences, NSString* key, double value, double defaultValue)
{
    if (value == defaultValue)
        preferences->removeObjectForKey(key);
    else
        preferences->setDouble(value, key);
}

void HVPreferencesSetObjectOrRemove(HVPreferences* preferences, NSString* key, NSObject* value, NSObject* defaultValue)
{
    if (value == defaultValue || (value && value->isEqual(defaultValue)))
        preferences->removeObjectForKey(key);
    else
        preferences->setObject(value, key);
}
