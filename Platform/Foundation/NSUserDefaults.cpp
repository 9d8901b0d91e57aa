// NSUserDefaults.cpp
#include <Foundation/NSUserDefaults.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <dispatch/dispatch.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

NSString* const NSUserDefaultsDidChangeNotification = NSString::constantString("NSUserDefaultsDidChangeNotification");
NSString* const NSRegistrationDomain = NSString::constantString("NSRegistrationDomain");

OBJC_REGISTER_CLASS(NSUserDefaults)

namespace {

Lock standardLock;
Ref<NSUserDefaults> standardDefaults GUARDED_BY(standardLock);

bool isValidDomainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Containers copied all the way down, leaves copied: later changes to what
// the caller passed do not reach the stored value.
Ref<NSObject> deepCopy(NSObject* value)
{
    if (auto* array = dyn_cast<NSArray>(value)) {
        std::vector<Ref<NSObject>> objects;
        for (NSObject* element : *array)
            objects.push_back(deepCopy(element));
        return make<NSArray>(std::move(objects));
    }
    if (auto* dictionary = dyn_cast<NSDictionary>(value)) {
        Ref<NSMutableDictionary> copy = make<NSMutableDictionary>();
        for (NSObject* key : *dictionary)
            copy->setObject(deepCopy(dictionary->objectForKey(key)), key);
        return copy->copy();
    }
    return value->copy();
}

Ref<NSMutableDictionary> readDomainFile(const std::string& path)
{
    auto contents = services::readFile(path);
    if (!contents)
        return nullptr;
    Ref<NSData> data = make<NSData>(contents->data(), static_cast<NSUInteger>(contents->size()));
    Ref<NSObject> plist = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr);
    auto* dictionary = dyn_cast<NSDictionary>(plist.get());
    if (!dictionary)
        return nullptr;
    return NSMutableDictionary::dictionaryWithDictionary(dictionary);
}

bool writeDomainFile(const std::string& container, const std::string& path, NSDictionary* domain)
{
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(domain, NSPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data)
        return false;
    // A container that has been removed is not brought back.
    struct stat info;
    if (stat(container.c_str(), &info) != 0)
        return false;
    size_t slash = path.find_last_of('/');
    if (!services::makeDirectories(path.substr(0, slash), 0700))
        return false;
    return services::writeFileAtomically(path, data->view(), 0600);
}

dispatch_queue_s* writerQueue()
{
    static dispatch_queue_s* const queue = dispatch_queue_create("NSUserDefaults writer", DISPATCH_QUEUE_SERIAL).leakRef();
    return queue;
}

}

NSUserDefaults::NSUserDefaults()
    : m_container(services::preparedContainerPath())
    , m_registration(make<NSMutableDictionary>())
{
    Ref<NSString> identifier = NSBundle::mainBundle() ? NSBundle::mainBundle()->bundleIdentifier() : nullptr;
    std::string name = identifier ? identifier->utf8() : std::string();
    if (!isValidDomainName(name))
        name = NSProcessInfo::processInfo()->processName()->utf8();
    if (!isValidDomainName(name))
        name = "Application";
    m_domainName = name;
}

NSUserDefaults::~NSUserDefaults() = default;

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults()
{
    Locker locker { standardLock };
    if (!standardDefaults)
        standardDefaults = make<NSUserDefaults>();
    return standardDefaults;
}

void NSUserDefaults::resetStandardUserDefaults()
{
    Ref<NSUserDefaults> previous;
    {
        Locker locker { standardLock };
        previous = std::move(standardDefaults);
        standardDefaults = nullptr;
    }
    if (previous)
        previous->synchronize();
}

std::string NSUserDefaults::pathForDomain(const std::string& name) const
{
    return m_container + "/Library/Preferences/" + name + ".plist";
}

void NSUserDefaults::loadLocked() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_application = readDomainFile(pathForDomain(m_domainName));
    if (!m_application)
        m_application = make<NSMutableDictionary>();
}

bool NSUserDefaults::writeLocked()
{
    if (!writeDomainFile(m_container, pathForDomain(m_domainName), m_application))
        return false;
    m_dirty = false;
    return true;
}

void NSUserDefaults::scheduleWriteLocked()
{
    m_dirty = true;
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    dispatch_async(writerQueue(), [self = Ref<NSUserDefaults>(this)] {
        Locker locker { self->m_lock };
        self->m_writeScheduled = false;
        if (self->m_dirty)
            self->writeLocked();
    });
}

void NSUserDefaults::didChange()
{
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification, this);
}

Ref<NSObject> NSUserDefaults::objectForKey(NSString* key) const
{
    if (!key)
        return nullptr;
    Locker locker { m_lock };
    loadLocked();
    if (NSObject* value = m_application->objectForKey(key))
        return value;
    return m_registration->objectForKey(key);
}

void NSUserDefaults::setObject(NSObject* value, NSString* key)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[NSUserDefaults setObject:forKey:]: attempt to insert nil key");
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListXMLFormat_v1_0))
        NSException::raise(NSInvalidArgumentException, "*** -[NSUserDefaults setObject:forKey:]: Attempt to insert non-property list object %@ for key %@", value, key);
    Ref<NSObject> stored = deepCopy(value);
    {
        Locker locker { m_lock };
        loadLocked();
        m_application->setObject(stored, key);
        scheduleWriteLocked();
    }
    didChange();
}

void NSUserDefaults::removeObjectForKey(NSString* key)
{
    if (!key)
        return;
    {
        Locker locker { m_lock };
        loadLocked();
        if (!m_application->objectForKey(key))
            return;
        m_application->removeObjectForKey(key);
        scheduleWriteLocked();
    }
    didChange();
}

Ref<NSString> NSUserDefaults::stringForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    if (auto* string = dyn_cast<NSString>(value.get()))
        return string;
    if (auto* number = dyn_cast<NSNumber>(value.get()))
        return number->stringValue();
    return nullptr;
}

Ref<NSArray> NSUserDefaults::arrayForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    return dyn_cast<NSArray>(value.get());
}

Ref<NSArray> NSUserDefaults::stringArrayForKey(NSString* key) const
{
    Ref<NSArray> array = arrayForKey(key);
    if (!array)
        return nullptr;
    for (NSObject* element : *array) {
        if (!dyn_cast<NSString>(element))
            return nullptr;
    }
    return array;
}

Ref<NSDictionary> NSUserDefaults::dictionaryForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    return dyn_cast<NSDictionary>(value.get());
}

Ref<NSData> NSUserDefaults::dataForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    return dyn_cast<NSData>(value.get());
}

NSInteger NSUserDefaults::integerForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    if (auto* number = dyn_cast<NSNumber>(value.get()))
        return number->integerValue();
    if (auto* string = dyn_cast<NSString>(value.get()))
        return string->integerValue();
    return 0;
}

float NSUserDefaults::floatForKey(NSString* key) const
{
    return static_cast<float>(doubleForKey(key));
}

double NSUserDefaults::doubleForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    if (auto* number = dyn_cast<NSNumber>(value.get()))
        return number->doubleValue();
    if (auto* string = dyn_cast<NSString>(value.get()))
        return string->doubleValue();
    return 0;
}

bool NSUserDefaults::boolForKey(NSString* key) const
{
    Ref<NSObject> value = objectForKey(key);
    if (auto* number = dyn_cast<NSNumber>(value.get()))
        return number->boolValue();
    if (auto* string = dyn_cast<NSString>(value.get()))
        return string->boolValue();
    return false;
}

void NSUserDefaults::setInteger(NSInteger value, NSString* key)
{
    setObject(NSNumber::numberWithInteger(value), key);
}

void NSUserDefaults::setFloat(float value, NSString* key)
{
    setObject(NSNumber::numberWithFloat(value), key);
}

void NSUserDefaults::setDouble(double value, NSString* key)
{
    setObject(NSNumber::numberWithDouble(value), key);
}

void NSUserDefaults::setBool(bool value, NSString* key)
{
    setObject(NSNumber::numberWithBool(value), key);
}

void NSUserDefaults::registerDefaults(NSDictionary* registrationDictionary)
{
    if (!registrationDictionary)
        return;
    {
        Locker locker { m_lock };
        for (NSObject* key : *registrationDictionary)
            m_registration->setObject(deepCopy(registrationDictionary->objectForKey(key)), key);
    }
    didChange();
}

Ref<NSDictionary> NSUserDefaults::dictionaryRepresentation() const
{
    Locker locker { m_lock };
    loadLocked();
    Ref<NSMutableDictionary> merged = NSMutableDictionary::dictionaryWithDictionary(m_registration);
    merged->addEntriesFromDictionary(m_application);
    return merged->copy();
}

bool NSUserDefaults::synchronize()
{
    Locker locker { m_lock };
    if (m_dirty)
        return writeLocked();
    // Nothing to write: take in what others wrote to the file meanwhile.
    m_loaded = false;
    loadLocked();
    return true;
}

Ref<NSDictionary> NSUserDefaults::persistentDomainForName(NSString* domainName) const
{
    std::string name = domainName ? domainName->utf8() : std::string();
    if (!isValidDomainName(name))
        return nullptr;
    Locker locker { m_lock };
    if (name == m_domainName) {
        loadLocked();
        return m_application->copy();
    }
    Ref<NSMutableDictionary> domain = readDomainFile(pathForDomain(name));
    return domain ? domain->copy() : nullptr;
}

void NSUserDefaults::setPersistentDomain(NSDictionary* domain, NSString* domainName)
{
    std::string name = domainName ? domainName->utf8() : std::string();
    if (!isValidDomainName(name))
        NSException::raise(NSInvalidArgumentException, "*** -[NSUserDefaults setPersistentDomain:forName:]: invalid domain name %@", domainName);
    if (!domain)
        NSException::raise(NSInvalidArgumentException, "*** -[NSUserDefaults setPersistentDomain:forName:]: nil domain");
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(domain, NSPropertyListXMLFormat_v1_0))
        NSException::raise(NSInvalidArgumentException, "*** -[NSUserDefaults setPersistentDomain:forName:]: Attempt to insert non-property list object %@ for domain %@", domain, domainName);
    Ref<NSObject> copy = deepCopy(domain);
    {
        Locker locker { m_lock };
        if (name == m_domainName) {
            m_loaded = true;
            m_application = NSMutableDictionary::dictionaryWithDictionary(cast<NSDictionary>(copy.get()));
            scheduleWriteLocked();
        } else
            writeDomainFile(m_container, pathForDomain(name), cast<NSDictionary>(copy.get()));
    }
    didChange();
}

void NSUserDefaults::removePersistentDomainForName(NSString* domainName)
{
    std::string name = domainName ? domainName->utf8() : std::string();
    if (!isValidDomainName(name))
        return;
    {
        Locker locker { m_lock };
        if (name == m_domainName) {
            m_loaded = true;
            m_application = make<NSMutableDictionary>();
            m_dirty = false;
        }
        unlink(pathForDomain(name).c_str());
    }
    didChange();
}
