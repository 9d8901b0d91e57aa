#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <Foundation/NSUserDefaults.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVPreferences)

// One queue for every instance: a new instance of a domain reads it only
// after the writes an earlier one scheduled.
static dispatch_queue_s* writeQueue()
{
    static dispatch_queue_s* const queue = dispatch_queue_create("HVPreferences.write", DISPATCH_QUEUE_SERIAL).leakRef();
    return queue;
}

HVPreferences::HVPreferences(NSString* domainName)
    : m_domainName(NSString::stringWithString(domainName))
    , m_values(make<NSMutableDictionary>())
{
    Ref<NSDictionary> stored;
    dispatch_sync(writeQueue(), [&] { stored = NSUserDefaults::standardUserDefaults()->persistentDomainForName(m_domainName.get()); });
    if (stored)
        m_values = NSMutableDictionary::dictionaryWithDictionary(stored.get());
}

HVPreferences::~HVPreferences() = default;

Ref<NSObject> HVPreferences::objectForKey(NSString* key) const
{
    if (!key)
        return nullptr;
    Locker locker { m_lock };
    return m_values->objectForKey(key);
}

void HVPreferences::setObject(NSObject* value, NSString* key)
{
    if (!key)
        return;
    // Checked here: the write runs later, on the queue.
    if (value && !NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListXMLFormat_v1_0))
        NSException::raise(NSInvalidArgumentException, "Attempt to insert non-property list object %@ for key %@", value, key);
    Ref<NSObject> copy = value ? value->copy() : nullptr;
    willChangeValueForKey(key);
    {
        Locker locker { m_lock };
        if (copy)
            m_values->setObject(copy.get(), key);
        else
            m_values->removeObjectForKey(key);
    }
    didChangeValueForKey(key);
    scheduleWrite();
}

Ref<NSObject> HVPreferences::valueForUndefinedKey(NSString* key) const
{
    return objectForKey(key);
}

void HVPreferences::scheduleWrite()
{
    {
        Locker locker { m_lock };
        if (m_writeScheduled)
            return;
        m_writeScheduled = true;
    }
    Ref<HVPreferences> protectedThis(this);
    dispatch_async(writeQueue(), [protectedThis] { protectedThis->write(); });
}

void HVPreferences::synchronize()
{
    Ref<HVPreferences> protectedThis(this);
    dispatch_sync(writeQueue(), [protectedThis] { protectedThis->write(); });
}

void HVPreferences::write()
{
    Ref<NSDictionary> values;
    {
        Locker locker { m_lock };
        m_writeScheduled = false;
        values = NSDictionary::dictionaryWithDictionary(m_values.get());
    }
    NSUserDefaults::standardUserDefaults()->setPersistentDomain(values.get(), m_domainName.get());
}
