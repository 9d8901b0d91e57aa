// NSPersistentStore.cpp
#include <CoreData/NSPersistentStore.h>

#include "StoreBackend.h"

#include <CoreData/NSPersistentStoreCoordinator.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <atomic>

OBJC_REGISTER_CLASS(NSPersistentStore)

static std::atomic<uint64_t> s_storeSerialNumbers { 0 };

NSPersistentStore::NSPersistentStore(NSPersistentStoreCoordinator* coordinator, NSString* type, NSString* configurationName, NSURL* url, NSDictionary* options, std::unique_ptr<coredata::StoreBackend> backend)
    : m_coordinator(coordinator)
    , m_type(type ? type->copy() : nullptr)
    , m_configurationName(configurationName ? configurationName->copy() : nullptr)
    , m_URL(url)
    , m_options(options ? options->copy() : nullptr)
    , m_serialNumber(++s_storeSerialNumbers)
    , m_backend(std::move(backend))
{
    auto* readOnly = m_options ? dyn_cast<NSNumber>(m_options->objectForKey(NSReadOnlyPersistentStoreOption)) : nullptr;
    m_readOnly = readOnly && readOnly->boolValue();
}

NSPersistentStore::~NSPersistentStore()
{
    if (m_backend)
        m_backend->close();
}

void NSPersistentStore::setIdentifier(NSString* identifier)
{
    m_identifier = identifier ? identifier->copy() : nullptr;
}

Ref<NSDictionary> NSPersistentStore::metadata() const
{
    Locker locker { m_lock };
    return m_metadata;
}

void NSPersistentStore::setMetadataValue(NSDictionary* metadata)
{
    Ref<NSDictionary> copy = metadata ? metadata->copy() : nullptr;
    Locker locker { m_lock };
    m_metadata = copy;
}

Ref<NSPersistentStoreCoordinator> NSPersistentStore::persistentStoreCoordinator() const
{
    return m_coordinator.lock();
}

bool NSPersistentStore::metadataChanged() const
{
    Locker locker { m_lock };
    return m_metadataChanged;
}

void NSPersistentStore::setMetadataChanged(bool changed)
{
    Locker locker { m_lock };
    m_metadataChanged = changed;
}

void NSPersistentStore::detach()
{
    m_coordinator = nullptr;
}

Ref<NSString> NSPersistentStore::description() const
{
    return NSString::stringWithFormat("<%s: %p> (URL: %@)", class_getName(getClass()), static_cast<const void*>(this), m_URL ? m_URL->absoluteString().get() : nullptr);
}
