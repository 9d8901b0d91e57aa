// NSPersistentStore.h: one store added to a coordinator: its type, file,
// options and metadata. The coordinator serialises all access to it.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <memory>

class NSDictionary;
class NSPersistentStoreCoordinator;
class NSURL;

namespace coredata {
class StoreBackend;
}

class NSPersistentStore : public NSObject {
    OBJC_CLASS(NSPersistentStore, NSObject)
public:
    ~NSPersistentStore() override;

    // NSSQLiteStoreType, NSBinaryStoreType or NSInMemoryStoreType.
    NSString* type() const { return m_type.get(); }
    NSURL* URL() const { return m_URL.get(); }
    // The store's UUID (NSStoreUUIDKey of its metadata).
    NSString* identifier() const { return m_identifier.get(); }
    NSString* configurationName() const { return m_configurationName.get(); }
    NSDictionary* options() const { return m_options.get(); }
    bool isReadOnly() const { return m_readOnly; }
    Ref<NSPersistentStoreCoordinator> persistentStoreCoordinator() const;
    // The metadata as last read or set (through the coordinator).
    Ref<NSDictionary> metadata() const EXCLUDES(m_lock);

    Ref<NSString> description() const override;

    // MARK: For the store's own use.
    NSPersistentStore(NSPersistentStoreCoordinator* coordinator, NSString* type, NSString* configurationName, NSURL* url, NSDictionary* options, std::unique_ptr<coredata::StoreBackend> backend);
    coredata::StoreBackend& backend() const { return *m_backend; }
    // Unique in the process, never reused.
    uint64_t serialNumber() const { return m_serialNumber; }
    void setIdentifier(NSString* identifier);
    void setMetadataValue(NSDictionary* metadata) EXCLUDES(m_lock);
    // Set metadata waits for the next save to the store.
    bool metadataChanged() const EXCLUDES(m_lock);
    void setMetadataChanged(bool changed) EXCLUDES(m_lock);
    void detach();

private:
    Weak<NSPersistentStoreCoordinator> m_coordinator;
    Ref<NSString> m_type;
    Ref<NSString> m_configurationName;
    Ref<NSURL> m_URL;
    Ref<NSDictionary> m_options;
    // Set once while the store is added, before anyone else sees it.
    Ref<NSString> m_identifier;
    mutable Lock m_lock;
    Ref<NSDictionary> m_metadata GUARDED_BY(m_lock);
    bool m_metadataChanged GUARDED_BY(m_lock) { false };
    bool m_readOnly { false };
    uint64_t m_serialNumber;
    std::unique_ptr<coredata::StoreBackend> m_backend;
};
