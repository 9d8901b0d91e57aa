// AtomicStore.cpp: rows in memory, by root entity and primary key; the
// binary store's file is a keyed archive of them.
//
// File layout (a dictionary): "metadata"; "keys", root entity name to the
// last primary key handed out; "rows", one array per object: entity name,
// primary key, version, then its values by property index (NSNull for
// nil, transformable values as stored data, a to-one relationship as
// {entity name, key}); "toMany", one array per relationship of an object:
// entity name, relationship name, source key, then {entity name, key} per
// member.
#include "AtomicStore.h"

#include "ValueCoding.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <map>

namespace coredata {

namespace {

struct StoredRow {
    NSEntityDescription* entity { nullptr };
    // Transformable values as stored data.
    SnapshotRef values;
};

struct Table {
    int64_t lastKey { 0 };
    std::map<int64_t, StoredRow> rows;
};

struct ToManyKey {
    NSRelationshipDescription* relationship;
    int64_t source;
    bool operator<(const ToManyKey& other) const { return relationship != other.relationship ? relationship < other.relationship : source < other.source; }
};

Ref<NSError> corruptFileError(NSURL* url, NSString* reason)
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    if (url) {
        userInfo->setObject(url->path(), NSFilePathErrorKey);
        userInfo->setObject(url, NSURLErrorKey);
    }
    return makeError(NSFileReadCorruptFileError, reason, userInfo);
}

class AtomicStore final : public StoreBackend {
public:
    explicit AtomicStore(Ref<NSURL> url)
        : m_url(std::move(url))
    {
    }

    bool open(NSPersistentStore* store, NSManagedObjectModel* model, NSDictionary*, Ref<NSDictionary>& metadata, Ref<NSError>* error) override
    {
        m_store = store;
        m_model = model;
        NSString* type = m_url ? NSBinaryStoreType : NSInMemoryStoreType;
        if (!m_url || !NSFileManager::defaultManager()->fileExistsAtPath(m_url->path())) {
            metadata = newStoreMetadata(type, model);
            m_metadata = metadata;
            return !m_url || write(error);
        }
        if (!read(error))
            return false;
        if (!checkStoreMetadata(m_metadata, type, model, m_url.get(), error))
            return false;
        metadata = m_metadata;
        return true;
    }

    void close() override { }

    bool fetch(const FetchPlan& plan, FetchResult& result, Ref<NSError>*) override
    {
        auto found = m_tables.find(plan.entity->rootEntity());
        if (found == m_tables.end())
            return true;
        for (auto& [key, row] : found->second.rows) {
            bool matches = plan.includesSubentities ? row.entity->isKindOfEntity(plan.entity) : row.entity == plan.entity;
            if (!matches)
                continue;
            FetchedRow fetched;
            fetched.objectID = NSManagedObjectID::permanentID(row.entity, m_store, key);
            if (plan.wantsSnapshots)
                fetched.snapshot = readable(row);
            result.rows.push_back(std::move(fetched));
        }
        return true;
    }

    bool snapshot(NSManagedObjectID* objectID, SnapshotRef& result, Ref<NSError>*) override
    {
        const StoredRow* row = find(objectID);
        result = row ? readable(*row) : nullptr;
        return true;
    }

    bool toManyMembers(const std::vector<NSManagedObjectID*>& sources, NSRelationshipDescription* relationship,
        std::vector<std::vector<Ref<NSManagedObjectID>>>& members, Ref<NSError>*) override
    {
        members.assign(sources.size(), {});
        for (size_t i = 0; i < sources.size(); ++i) {
            auto found = m_toMany.find({ relationship, sources[i]->primaryKey() });
            if (found == m_toMany.end())
                continue;
            for (const Ref<NSManagedObjectID>& member : found->second) {
                if (find(member.get()))
                    members[i].push_back(member);
            }
        }
        return true;
    }

    bool versions(const std::vector<NSManagedObjectID*>& objectIDs, std::vector<int64_t>& versions, Ref<NSError>*) override
    {
        versions.clear();
        for (NSManagedObjectID* objectID : objectIDs) {
            const StoredRow* row = find(objectID);
            versions.push_back(row ? row->values->version : -1);
        }
        return true;
    }

    bool allocatePrimaryKeys(NSEntityDescription* rootEntity, NSUInteger count, int64_t& first, Ref<NSError>*) override
    {
        Table& table = m_tables[rootEntity];
        first = table.lastKey + 1;
        table.lastKey += static_cast<int64_t>(count);
        return true;
    }

    bool save(const SaveChanges& changes, Ref<NSError>* error) override
    {
        // Applied to copies, so that a failed write leaves the store as it was.
        std::unordered_map<NSEntityDescription*, Table> tables = m_tables;
        std::map<ToManyKey, std::vector<Ref<NSManagedObjectID>>> toMany = m_toMany;
        Ref<NSDictionary> metadata = changes.metadata ? changes.metadata : m_metadata;
        for (const SaveChanges::Row& row : changes.inserted)
            tables[row.objectID->entity()->rootEntity()].rows[row.objectID->primaryKey()] = { row.objectID->entity(), storable(row.objectID->entity(), row.values) };
        for (const SaveChanges::Row& row : changes.updated)
            tables[row.objectID->entity()->rootEntity()].rows[row.objectID->primaryKey()] = { row.objectID->entity(), storable(row.objectID->entity(), row.values) };
        for (const Ref<NSManagedObjectID>& objectID : changes.deleted) {
            tables[objectID->entity()->rootEntity()].rows.erase(objectID->primaryKey());
            for (auto it = toMany.begin(); it != toMany.end();) {
                if (it->first.source == objectID->primaryKey() && objectID->entity()->isKindOfEntity(it->first.relationship->entity()))
                    it = toMany.erase(it);
                else
                    ++it;
            }
        }
        for (const SaveChanges::ToMany& change : changes.toMany)
            toMany[{ change.relationship, change.source->primaryKey() }] = change.members;

        std::swap(tables, m_tables);
        std::swap(toMany, m_toMany);
        Ref<NSDictionary> previousMetadata = m_metadata;
        m_metadata = metadata;
        if (m_url && !write(error)) {
            std::swap(tables, m_tables);
            std::swap(toMany, m_toMany);
            m_metadata = previousMetadata;
            return false;
        }
        return true;
    }

    bool read(Ref<NSError>* error);
    bool write(Ref<NSError>* error) const;

private:
    const StoredRow* find(NSManagedObjectID* objectID) const
    {
        if (objectID->isTemporaryID())
            return nullptr;
        auto table = m_tables.find(objectID->entity()->rootEntity());
        if (table == m_tables.end())
            return nullptr;
        auto row = table->second.rows.find(objectID->primaryKey());
        return row == table->second.rows.end() ? nullptr : &row->second;
    }

    // Transformable values become stored data (so that nothing the objects
    // hold is shared with the store).
    static SnapshotRef storable(NSEntityDescription* entity, const SnapshotRef& values)
    {
        auto stored = std::make_shared<Snapshot>(*values);
        const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
        for (size_t i = 0; i < properties.size() && i < stored->values.size(); ++i) {
            auto* attribute = dyn_cast<NSAttributeDescription>(properties[i]);
            if (attribute && attribute->attributeType() == NSTransformableAttributeType)
                stored->values[i] = storedDataOfValue(attribute, stored->values[i].get());
        }
        return stored;
    }

    static SnapshotRef readable(const StoredRow& row)
    {
        const std::vector<NSPropertyDescription*>& properties = row.entity->allProperties();
        bool hasTransformable = false;
        for (NSPropertyDescription* property : properties) {
            auto* attribute = dyn_cast<NSAttributeDescription>(property);
            hasTransformable = hasTransformable || (attribute && attribute->attributeType() == NSTransformableAttributeType);
        }
        if (!hasTransformable)
            return row.values;
        auto values = std::make_shared<Snapshot>(*row.values);
        for (size_t i = 0; i < properties.size() && i < values->values.size(); ++i) {
            auto* attribute = dyn_cast<NSAttributeDescription>(properties[i]);
            if (attribute && attribute->attributeType() == NSTransformableAttributeType)
                values->values[i] = valueOfStoredData(attribute, dyn_cast<NSData>(values->values[i].get()));
        }
        return values;
    }

    Ref<NSArray> encodeReference(NSManagedObjectID* objectID) const
    {
        return NSArray::arrayWithObjects({ objectID->entity()->name(), NSNumber::numberWithLongLong(objectID->primaryKey()).get() });
    }

    Ref<NSManagedObjectID> decodeReference(NSObject* object) const
    {
        auto* array = dyn_cast<NSArray>(object);
        if (!array || array->count() != 2)
            return nullptr;
        NSEntityDescription* entity = m_model->entityNamed(dyn_cast<NSString>(array->objectAtIndex(0)));
        auto* key = dyn_cast<NSNumber>(array->objectAtIndex(1));
        if (!entity || !key)
            return nullptr;
        return NSManagedObjectID::permanentID(entity, m_store, key->longLongValue());
    }

    Ref<NSURL> m_url;
    NSPersistentStore* m_store { nullptr };
    NSManagedObjectModel* m_model { nullptr };
    Ref<NSDictionary> m_metadata;
    std::unordered_map<NSEntityDescription*, Table> m_tables;
    std::map<ToManyKey, std::vector<Ref<NSManagedObjectID>>> m_toMany;
};

bool AtomicStore::write(Ref<NSError>* error) const
{
    Ref<NSMutableDictionary> keys = NSMutableDictionary::dictionary();
    Ref<NSMutableArray> rows = NSMutableArray::array();
    for (const auto& [root, table] : m_tables) {
        keys->setObject(NSNumber::numberWithLongLong(table.lastKey), root->name());
        for (const auto& [key, row] : table.rows) {
            Ref<NSMutableArray> encoded = NSMutableArray::arrayWithObjects({ row.entity->name(), NSNumber::numberWithLongLong(key).get(),
                NSNumber::numberWithLongLong(row.values->version).get() });
            const std::vector<NSPropertyDescription*>& properties = row.entity->allProperties();
            for (size_t i = 0; i < properties.size(); ++i) {
                NSObject* value = i < row.values->values.size() ? row.values->values[i].get() : nullptr;
                if (auto* objectID = dyn_cast<NSManagedObjectID>(value))
                    encoded->addObject(encodeReference(objectID));
                else
                    encoded->addObject(value ? value : NSNull::null());
            }
            rows->addObject(encoded);
        }
    }
    Ref<NSMutableArray> toMany = NSMutableArray::array();
    for (const auto& [key, members] : m_toMany) {
        Ref<NSMutableArray> encoded = NSMutableArray::arrayWithObjects({ key.relationship->entity()->name(), key.relationship->name(),
            NSNumber::numberWithLongLong(key.source).get() });
        for (const Ref<NSManagedObjectID>& member : members)
            encoded->addObject(encodeReference(member));
        toMany->addObject(encoded);
    }
    Ref<NSDictionary> root = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("metadata"), m_metadata.get() },
        { NSSTR("keys"), keys.get() },
        { NSSTR("rows"), rows.get() },
        { NSSTR("toMany"), toMany.get() },
    });
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(root);
    if (!data->writeToFile(m_url->path(), NSDataWritingAtomic, error))
        return false;
    return true;
}

bool AtomicStore::read(Ref<NSError>* error)
{
    Ref<NSData> data = NSData::dataWithContentsOfFile(m_url->path(), NSDataReadingOptions {}, error);
    if (!data)
        return false;
    Ref<NSDictionary> root;
    try {
        root = dyn_cast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    } catch (const ObjCException&) {
    }
    auto* metadata = root ? dyn_cast<NSDictionary>(root->objectForKey(NSSTR("metadata"))) : nullptr;
    auto* keys = root ? dyn_cast<NSDictionary>(root->objectForKey(NSSTR("keys"))) : nullptr;
    auto* rows = root ? dyn_cast<NSArray>(root->objectForKey(NSSTR("rows"))) : nullptr;
    auto* toMany = root ? dyn_cast<NSArray>(root->objectForKey(NSSTR("toMany"))) : nullptr;
    if (!metadata || !keys || !rows || !toMany)
        return fail(error, corruptFileError(m_url, NSSTR("The file is not a binary store.")));
    m_metadata = metadata;
    // Rows of a model the file was not written with are checked by the
    // metadata; what follows only reads rows that fit the model.
    if (!m_model->isConfigurationCompatibleWithStoreMetadata(nullptr, metadata))
        return true;
    for (NSObject* name : *keys) {
        NSEntityDescription* entity = m_model->entityNamed(dyn_cast<NSString>(name));
        auto* last = dyn_cast<NSNumber>(keys->objectForKey(name));
        if (!entity || !last)
            return fail(error, corruptFileError(m_url, NSSTR("The binary store's keys are damaged.")));
        m_tables[entity].lastKey = last->longLongValue();
    }
    for (NSObject* object : *rows) {
        auto* encoded = dyn_cast<NSArray>(object);
        NSEntityDescription* entity = encoded && encoded->count() >= 3 ? m_model->entityNamed(dyn_cast<NSString>(encoded->objectAtIndex(0))) : nullptr;
        auto* key = entity ? dyn_cast<NSNumber>(encoded->objectAtIndex(1)) : nullptr;
        auto* version = entity ? dyn_cast<NSNumber>(encoded->objectAtIndex(2)) : nullptr;
        if (!key || !version || encoded->count() != 3 + entity->allProperties().size())
            return fail(error, corruptFileError(m_url, NSSTR("A row of the binary store is damaged.")));
        auto values = std::make_shared<Snapshot>();
        values->version = version->longLongValue();
        const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
        values->values.resize(properties.size());
        for (size_t i = 0; i < properties.size(); ++i) {
            NSObject* value = encoded->objectAtIndex(static_cast<NSUInteger>(3 + i));
            if (value == NSNull::null())
                continue;
            if (dyn_cast<NSRelationshipDescription>(properties[i]))
                values->values[i] = decodeReference(value);
            else
                values->values[i] = value;
        }
        m_tables[entity->rootEntity()].rows[key->longLongValue()] = { entity, values };
    }
    for (NSObject* object : *toMany) {
        auto* encoded = dyn_cast<NSArray>(object);
        NSEntityDescription* entity = encoded && encoded->count() >= 3 ? m_model->entityNamed(dyn_cast<NSString>(encoded->objectAtIndex(0))) : nullptr;
        auto* relationship = entity ? dyn_cast<NSRelationshipDescription>(entity->propertyNamed(dyn_cast<NSString>(encoded->objectAtIndex(1)))) : nullptr;
        auto* source = relationship ? dyn_cast<NSNumber>(encoded->objectAtIndex(2)) : nullptr;
        if (!source)
            return fail(error, corruptFileError(m_url, NSSTR("A relationship of the binary store is damaged.")));
        std::vector<Ref<NSManagedObjectID>> members;
        for (NSUInteger i = 3; i < encoded->count(); ++i) {
            if (Ref<NSManagedObjectID> member = decodeReference(encoded->objectAtIndex(i)))
                members.push_back(member);
        }
        m_toMany[{ relationship, source->longLongValue() }] = std::move(members);
    }
    return true;
}

} // namespace

std::unique_ptr<StoreBackend> makeInMemoryStore()
{
    return std::make_unique<AtomicStore>(nullptr);
}

std::unique_ptr<StoreBackend> makeBinaryStore(NSURL* url)
{
    return std::make_unique<AtomicStore>(Ref<NSURL>(url));
}

Ref<NSDictionary> binaryStoreMetadata(NSURL* url, Ref<NSError>* error)
{
    Ref<NSData> data = NSData::dataWithContentsOfFile(url->path(), NSDataReadingOptions {}, error);
    if (!data)
        return nullptr;
    Ref<NSDictionary> root;
    try {
        root = dyn_cast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    } catch (const ObjCException&) {
    }
    auto* metadata = root ? dyn_cast<NSDictionary>(root->objectForKey(NSSTR("metadata"))) : nullptr;
    if (!metadata) {
        fail(error, corruptFileError(url, NSSTR("The file is not a binary store.")));
        return nullptr;
    }
    return Ref<NSDictionary>(metadata);
}

} // namespace coredata
