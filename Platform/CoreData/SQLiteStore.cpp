// SQLiteStore.cpp
#include "SQLiteStore.h"

#include "SQLiteDatabase.h"
#include "SQLitePredicate.h"
#include "SQLiteSchema.h"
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
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <optional>

namespace coredata {

namespace {

using namespace sqlite;

// The pragmas a store may be given, each with the values it may take (a
// value may also be a number where the pragma takes one).
struct PragmaRule {
    const char* name;
    std::initializer_list<const char*> keywords;
    bool takesNumber;
};

constexpr PragmaRule kPragmaRules[] = {
    { "journal_mode", { "DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF" }, false },
    { "synchronous", { "OFF", "NORMAL", "FULL", "EXTRA" }, true },
    { "cache_size", {}, true },
    { "auto_vacuum", { "NONE", "FULL", "INCREMENTAL" }, true },
    { "secure_delete", { "ON", "OFF", "TRUE", "FALSE", "FAST" }, true },
    { "temp_store", { "DEFAULT", "FILE", "MEMORY" }, true },
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// "PRAGMA name = value" for an allowed pragma and value, else nothing.
std::optional<std::string> pragmaStatement(NSObject* key, NSObject* value)
{
    auto* name = dyn_cast<NSString>(key);
    if (!name)
        return std::nullopt;
    std::string pragma = name->utf8();
    for (const PragmaRule& rule : kPragmaRules) {
        if (pragma != rule.name)
            continue;
        if (auto* number = dyn_cast<NSNumber>(value)) {
            if (!rule.takesNumber)
                return std::nullopt;
            return "PRAGMA " + pragma + " = " + std::to_string(number->longLongValue());
        }
        auto* text = dyn_cast<NSString>(value);
        if (!text)
            return std::nullopt;
        std::string word = upper(text->utf8());
        for (const char* keyword : rule.keywords) {
            if (word == keyword)
                return "PRAGMA " + pragma + " = " + word;
        }
        if (rule.takesNumber && !word.empty() && word.find_first_not_of("-0123456789") == std::string::npos && word.find('-', 1) == std::string::npos)
            return "PRAGMA " + pragma + " = " + word;
        return std::nullopt;
    }
    return std::nullopt;
}

Ref<NSData> archivedMetadata(NSDictionary* metadata)
{
    return NSKeyedArchiver::archivedDataWithRootObject(metadata);
}

Ref<NSDictionary> unarchivedMetadata(const void* bytes, int length)
{
    if (!bytes || length <= 0)
        return nullptr;
    try {
        return dyn_cast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(NSData::dataWithBytes(bytes, static_cast<NSUInteger>(length))));
    } catch (const ObjCException&) {
        return nullptr;
    }
}

Ref<NSString> stringColumn(sqlite3_stmt* statement, int column)
{
    auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    int bytes = sqlite3_column_bytes16(statement, column);
    return make<NSString>(std::u16string(text ? text : u"", static_cast<size_t>(bytes) / sizeof(char16_t)));
}

Ref<NSObject> attributeColumn(sqlite3_stmt* statement, int column, NSAttributeDescription* attribute)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return nullptr;
    switch (attribute->attributeType()) {
    case NSInteger16AttributeType:
        return NSNumber::numberWithShort(static_cast<short>(sqlite3_column_int64(statement, column)));
    case NSInteger32AttributeType:
        return NSNumber::numberWithInt(static_cast<int32_t>(sqlite3_column_int64(statement, column)));
    case NSInteger64AttributeType:
        return NSNumber::numberWithLongLong(sqlite3_column_int64(statement, column));
    case NSBooleanAttributeType:
        return NSNumber::numberWithBool(sqlite3_column_int64(statement, column) != 0);
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
        return NSNumber::numberWithDouble(sqlite3_column_double(statement, column));
    case NSFloatAttributeType:
        return NSNumber::numberWithFloat(static_cast<float>(sqlite3_column_double(statement, column)));
    case NSStringAttributeType:
        return stringColumn(statement, column);
    case NSDateAttributeType:
        return NSDate::dateWithTimeIntervalSinceReferenceDate(sqlite3_column_double(statement, column));
    case NSBinaryDataAttributeType:
        return NSData::dataWithBytes(sqlite3_column_blob(statement, column), static_cast<NSUInteger>(sqlite3_column_bytes(statement, column)));
    case NSTransformableAttributeType:
    case NSUndefinedAttributeType:
    case NSObjectIDAttributeType:
        return valueOfStoredData(attribute, NSData::dataWithBytes(sqlite3_column_blob(statement, column), static_cast<NSUInteger>(sqlite3_column_bytes(statement, column))));
    }
    return nullptr;
}

void bindAttribute(Statement& statement, int index, NSAttributeDescription* attribute, NSObject* value)
{
    if (!value) {
        statement.bindNull(index);
        return;
    }
    switch (attribute->attributeType()) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSBooleanAttributeType:
        if (auto* number = dyn_cast<NSNumber>(value))
            statement.bindInt64(index, number->longLongValue());
        else
            statement.bindNull(index);
        return;
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
        if (auto* number = dyn_cast<NSNumber>(value))
            statement.bindDouble(index, number->doubleValue());
        else
            statement.bindNull(index);
        return;
    case NSStringAttributeType:
    case NSDateAttributeType:
    case NSBinaryDataAttributeType:
        statement.bindObject(index, value);
        return;
    case NSTransformableAttributeType:
    case NSUndefinedAttributeType:
    case NSObjectIDAttributeType:
        if (Ref<NSData> data = storedDataOfValue(attribute, value))
            statement.bindBlob(index, data);
        else
            statement.bindNull(index);
        return;
    }
}

class SQLiteStore final : public StoreBackend {
public:
    explicit SQLiteStore(Ref<NSURL> url)
        : m_url(std::move(url))
        , m_path(m_url->path())
    {
    }

    bool open(NSPersistentStore* store, NSManagedObjectModel* model, NSDictionary* options, Ref<NSDictionary>& metadata, Ref<NSError>* error) override
    {
        m_store = store;
        m_schema = std::make_unique<Schema>(model);
        bool readOnly = store->isReadOnly();
        if (!m_database.open(m_path->utf8(), readOnly))
            return fail(error, m_database.error(m_path));

        std::vector<std::string> pragmas = { "PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL" };
        auto* requested = options ? dyn_cast<NSDictionary>(options->objectForKey(NSSQLitePragmasOption)) : nullptr;
        if (requested) {
            for (NSObject* key : *requested) {
                std::optional<std::string> pragma = pragmaStatement(key, requested->objectForKey(key));
                if (!pragma) {
                    return fail(error, makeError(NSPersistentStoreOpenError, NSString::stringWithFormat("The SQLite pragma %@ = %@ is not one a store takes", key, requested->objectForKey(key)),
                        NSDictionary::dictionaryWithObject(m_path, NSFilePathErrorKey)));
                }
                pragmas.push_back(*pragma);
            }
        }
        if (readOnly)
            pragmas = { "PRAGMA query_only = 1" };
        for (const std::string& pragma : pragmas) {
            if (!m_database.execute(pragma))
                return fail(error, m_database.error(m_path));
        }

        std::optional<bool> hasMetadataTable = tableExists("Z$METADATA");
        if (!hasMetadataTable)
            return fail(error, m_database.error(m_path));
        if (!*hasMetadataTable) {
            if (readOnly)
                return fail(error, makeError(NSPersistentStoreOpenError, NSSTR("A read-only store must exist"), NSDictionary::dictionaryWithObject(m_path, NSFilePathErrorKey)));
            std::optional<bool> empty = isEmptyDatabase();
            if (!empty)
                return fail(error, m_database.error(m_path));
            if (!*empty)
                return fail(error, makeError(NSPersistentStoreIncompatibleSchemaError, NSSTR("The file is an SQLite database but no store"), NSDictionary::dictionaryWithObject(m_path, NSFilePathErrorKey)));
            metadata = newStoreMetadata(NSSQLiteStoreType, model);
            if (!createSchema(metadata))
                return fail(error, m_database.error(m_path));
            return true;
        }
        Ref<NSDictionary> stored = readMetadata();
        if (!stored) {
            if (m_database.lastCode() != SQLITE_OK)
                return fail(error, m_database.error(m_path));
            return fail(error, makeError(NSFileReadCorruptFileError, NSSTR("The store's metadata cannot be read"), NSDictionary::dictionaryWithObject(m_path, NSFilePathErrorKey)));
        }
        if (!checkStoreMetadata(stored, NSSQLiteStoreType, model, m_url.get(), error))
            return false;
        if (!readOnly) {
            for (const std::string& statement : m_schema->indexStatements()) {
                if (!m_database.execute(statement))
                    return fail(error, m_database.error(m_path));
            }
        }
        metadata = stored;
        return true;
    }

    void close() override { m_database.close(); }

    bool fetch(const FetchPlan& plan, FetchResult& result, Ref<NSError>* error) override
    {
        const Table& table = m_schema->tableOf(plan.entity);
        std::string sql = std::string("SELECT ") + (plan.wantsSnapshots ? table.selectList : "t.\"Z_PK\", t.\"Z_ENT\", t.\"Z_OPT\"") + " FROM " + quoted(table.name) + " t";
        std::vector<Ref<NSObject>> bindings;
        std::vector<std::string> conditions;

        std::vector<NSEntityDescription*> entities;
        if (plan.includesSubentities)
            entities = plan.entity->selfAndDescendants();
        else
            entities.push_back(plan.entity);
        if (entities.size() != plan.entity->rootEntity()->selfAndDescendants().size()) {
            std::string list;
            for (NSEntityDescription* entity : entities) {
                list += list.empty() ? "?" : ", ?";
                bindings.push_back(NSNumber::numberWithInt(entity->entityNumber()));
            }
            conditions.push_back("t.\"Z_ENT\" IN (" + list + ")");
        }
        CompiledPredicate compiled = compilePredicate(*m_schema, m_store, plan.entity, plan.predicate);
        if (!compiled.sql.empty()) {
            conditions.push_back(compiled.sql);
            for (Ref<NSObject>& binding : compiled.bindings)
                bindings.push_back(std::move(binding));
        }
        result.predicateApplied = !compiled.residual;
        for (size_t i = 0; i < conditions.size(); ++i)
            sql += (i ? " AND " : " WHERE ") + conditions[i];
        std::string orderBy;
        result.sortApplied = compileSortDescriptors(plan.entity, table, plan.sortDescriptors, orderBy);
        if (result.sortApplied)
            sql += orderBy;
        result.windowApplied = result.predicateApplied && result.sortApplied && (plan.limit || plan.offset);
        if (result.windowApplied) {
            sql += " LIMIT ? OFFSET ?";
            bindings.push_back(NSNumber::numberWithLongLong(plan.limit ? static_cast<long long>(plan.limit) : -1));
            bindings.push_back(NSNumber::numberWithLongLong(static_cast<long long>(plan.offset)));
        }

        Statement statement = m_database.statement(sql);
        if (!statement)
            return fail(error, m_database.error(m_path));
        for (size_t i = 0; i < bindings.size(); ++i)
            statement.bindObject(static_cast<int>(i + 1), bindings[i].get());
        int code;
        while ((code = statement.step()) == SQLITE_ROW) {
            NSEntityDescription* entity = m_schema->entityWithNumber(sqlite3_column_int(statement.get(), 1));
            if (!entity)
                continue;
            FetchedRow row;
            row.objectID = NSManagedObjectID::permanentID(entity, m_store, sqlite3_column_int64(statement.get(), 0));
            if (plan.wantsSnapshots)
                row.snapshot = snapshotOfRow(statement.get(), table, entity);
            result.rows.push_back(std::move(row));
        }
        if (code != SQLITE_DONE)
            return fail(error, m_database.error(m_path));
        return true;
    }

    bool snapshot(NSManagedObjectID* objectID, SnapshotRef& result, Ref<NSError>* error) override
    {
        result = nullptr;
        if (objectID->isTemporaryID())
            return true;
        const Table& table = m_schema->tableOf(objectID->entity());
        Statement statement = m_database.statement("SELECT " + table.selectList + " FROM " + quoted(table.name) + " t WHERE t.\"Z_PK\" = ?");
        if (!statement)
            return fail(error, m_database.error(m_path));
        statement.bindInt64(1, objectID->primaryKey());
        int code = statement.step();
        if (code == SQLITE_ROW) {
            NSEntityDescription* entity = m_schema->entityWithNumber(sqlite3_column_int(statement.get(), 1));
            if (entity && entity->isKindOfEntity(objectID->entity()->rootEntity()))
                result = snapshotOfRow(statement.get(), table, entity);
            return true;
        }
        if (code != SQLITE_DONE)
            return fail(error, m_database.error(m_path));
        return true;
    }

    bool toManyMembers(const std::vector<NSManagedObjectID*>& sources, NSRelationshipDescription* relationship,
        std::vector<std::vector<Ref<NSManagedObjectID>>>& members, Ref<NSError>* error) override
    {
        members.assign(sources.size(), {});
        const LinkTable& link = m_schema->linkTableOf(relationship);
        const Table& destination = m_schema->tableOf(relationship->destinationEntity());
        Statement statement = m_database.statement("SELECT l.\"Z_DEST\", d.\"Z_ENT\" FROM " + quoted(link.name) + " l JOIN " + quoted(destination.name)
            + " d ON d.\"Z_PK\" = l.\"Z_DEST\" WHERE l.\"Z_SOURCE\" = ? ORDER BY l.\"Z_ORDER\"");
        if (!statement)
            return fail(error, m_database.error(m_path));
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i]->isTemporaryID())
                continue;
            sqlite3_reset(statement.get());
            statement.bindInt64(1, sources[i]->primaryKey());
            int code;
            while ((code = statement.step()) == SQLITE_ROW) {
                NSEntityDescription* entity = m_schema->entityWithNumber(sqlite3_column_int(statement.get(), 1));
                if (entity)
                    members[i].push_back(NSManagedObjectID::permanentID(entity, m_store, sqlite3_column_int64(statement.get(), 0)));
            }
            if (code != SQLITE_DONE)
                return fail(error, m_database.error(m_path));
        }
        return true;
    }

    bool versions(const std::vector<NSManagedObjectID*>& objectIDs, std::vector<int64_t>& versions, Ref<NSError>* error) override
    {
        versions.clear();
        for (NSManagedObjectID* objectID : objectIDs) {
            const Table& table = m_schema->tableOf(objectID->entity());
            Statement statement = m_database.statement("SELECT \"Z_OPT\" FROM " + quoted(table.name) + " WHERE \"Z_PK\" = ?");
            if (!statement)
                return fail(error, m_database.error(m_path));
            statement.bindInt64(1, objectID->primaryKey());
            int code = statement.step();
            if (code == SQLITE_ROW)
                versions.push_back(sqlite3_column_int64(statement.get(), 0));
            else if (code == SQLITE_DONE)
                versions.push_back(-1);
            else
                return fail(error, m_database.error(m_path));
        }
        return true;
    }

    bool allocatePrimaryKeys(NSEntityDescription* rootEntity, NSUInteger count, int64_t& first, Ref<NSError>* error) override
    {
        Statement statement = m_database.statement("INSERT INTO \"Z$PRIMARYKEY\" (\"Z_ENT\", \"Z_NAME\", \"Z_MAX\") VALUES (?, ?, ?)"
                                                   " ON CONFLICT (\"Z_ENT\") DO UPDATE SET \"Z_MAX\" = \"Z_MAX\" + excluded.\"Z_MAX\" RETURNING \"Z_MAX\"");
        if (!statement)
            return fail(error, m_database.error(m_path));
        statement.bindInt64(1, rootEntity->entityNumber());
        statement.bindText(2, rootEntity->name());
        statement.bindInt64(3, static_cast<int64_t>(count));
        if (statement.step() != SQLITE_ROW)
            return fail(error, m_database.error(m_path));
        first = sqlite3_column_int64(statement.get(), 0) - static_cast<int64_t>(count) + 1;
        int code = statement.step();
        if (code != SQLITE_DONE)
            return fail(error, m_database.error(m_path));
        return true;
    }

    bool save(const SaveChanges& changes, Ref<NSError>* error) override
    {
        if (!m_database.execute("BEGIN IMMEDIATE"))
            return fail(error, m_database.error(m_path));
        if (!write(changes)) {
            Ref<NSError> failure = m_database.error(m_path);
            m_database.execute("ROLLBACK");
            return fail(error, failure);
        }
        if (!m_database.execute("COMMIT")) {
            Ref<NSError> failure = m_database.error(m_path);
            m_database.execute("ROLLBACK");
            return fail(error, failure);
        }
        return true;
    }

    bool readMetadataOnly(Ref<NSDictionary>& metadata, Ref<NSError>* error)
    {
        if (!m_database.open(m_path->utf8(), true))
            return fail(error, m_database.error(m_path));
        std::optional<bool> exists = tableExists("Z$METADATA");
        if (!exists)
            return fail(error, m_database.error(m_path));
        metadata = *exists ? readMetadata() : nullptr;
        if (!metadata)
            return fail(error, makeError(NSFileReadCorruptFileError, NSSTR("The file has no store metadata"), NSDictionary::dictionaryWithObject(m_path, NSFilePathErrorKey)));
        return true;
    }

private:
    std::optional<bool> tableExists(const char* name)
    {
        Statement statement = m_database.statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!statement)
            return std::nullopt;
        sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_STATIC);
        int code = statement.step();
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        return std::nullopt;
    }

    std::optional<bool> isEmptyDatabase()
    {
        Statement statement = m_database.statement("SELECT COUNT(*) FROM sqlite_master");
        if (!statement || statement.step() != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int(statement.get(), 0) == 0;
    }

    Ref<NSDictionary> readMetadata()
    {
        Statement statement = m_database.statement("SELECT \"Z_PLIST\" FROM \"Z$METADATA\" WHERE \"Z_VERSION\" = 1");
        if (!statement || statement.step() != SQLITE_ROW)
            return nullptr;
        return unarchivedMetadata(sqlite3_column_blob(statement.get(), 0), sqlite3_column_bytes(statement.get(), 0));
    }

    bool writeMetadata(NSDictionary* metadata)
    {
        Statement statement = m_database.statement("INSERT OR REPLACE INTO \"Z$METADATA\" (\"Z_VERSION\", \"Z_UUID\", \"Z_PLIST\") VALUES (1, ?, ?)");
        if (!statement)
            return false;
        statement.bindObject(1, metadata->objectForKey(NSStoreUUIDKey));
        statement.bindBlob(2, archivedMetadata(metadata));
        return statement.step() == SQLITE_DONE;
    }

    bool createSchema(NSDictionary* metadata)
    {
        if (!m_database.execute("BEGIN IMMEDIATE"))
            return false;
        bool written = true;
        for (const std::string& statement : m_schema->creationStatements())
            written = written && m_database.execute(statement);
        for (const std::string& statement : m_schema->indexStatements())
            written = written && m_database.execute(statement);
        written = written && writeMetadata(metadata);
        if (!written || !m_database.execute("COMMIT")) {
            m_database.execute("ROLLBACK");
            return false;
        }
        return true;
    }

    SnapshotRef snapshotOfRow(sqlite3_stmt* statement, const Table& table, NSEntityDescription* entity)
    {
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->version = sqlite3_column_int64(statement, 2);
        const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
        const std::vector<int>& valueColumns = table.valueColumnsOf.at(entity);
        const std::vector<int>& entityColumns = table.entityColumnsOf.at(entity);
        snapshot->values.resize(properties.size());
        for (size_t i = 0; i < properties.size(); ++i) {
            int column = valueColumns[i];
            if (column < 0)
                continue;
            if (auto* attribute = dyn_cast<NSAttributeDescription>(properties[i])) {
                snapshot->values[i] = attributeColumn(statement, 3 + column, attribute);
                continue;
            }
            if (sqlite3_column_type(statement, 3 + column) == SQLITE_NULL)
                continue;
            NSEntityDescription* destination = m_schema->entityWithNumber(sqlite3_column_int(statement, 3 + entityColumns[i]));
            if (destination)
                snapshot->values[i] = NSManagedObjectID::permanentID(destination, m_store, sqlite3_column_int64(statement, 3 + column));
        }
        return snapshot;
    }

    bool writeRow(const SaveChanges::Row& row, bool isInsert)
    {
        NSEntityDescription* entity = row.objectID->entity();
        const Table& table = m_schema->tableOf(entity);
        Statement statement = m_database.statement(isInsert ? table.insertSQL : table.updateSQL);
        if (!statement)
            return false;
        int index = 1;
        if (isInsert)
            statement.bindInt64(index++, row.objectID->primaryKey());
        statement.bindInt64(index++, entity->entityNumber());
        statement.bindInt64(index++, row.values->version);
        int firstColumn = index;
        for (size_t column = 0; column < table.columns.size(); ++column)
            statement.bindNull(firstColumn + static_cast<int>(column));
        const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
        const std::vector<int>& valueColumns = table.valueColumnsOf.at(entity);
        const std::vector<int>& entityColumns = table.entityColumnsOf.at(entity);
        for (size_t i = 0; i < properties.size() && i < row.values->values.size(); ++i) {
            int column = valueColumns[i];
            if (column < 0)
                continue;
            NSObject* value = row.values->values[i].get();
            if (auto* attribute = dyn_cast<NSAttributeDescription>(properties[i])) {
                bindAttribute(statement, firstColumn + column, attribute, value);
                continue;
            }
            auto* destination = dyn_cast<NSManagedObjectID>(value);
            if (!destination || destination->isTemporaryID())
                continue;
            statement.bindInt64(firstColumn + column, destination->primaryKey());
            statement.bindInt64(firstColumn + entityColumns[i], destination->entity()->entityNumber());
        }
        if (!isInsert)
            statement.bindInt64(firstColumn + static_cast<int>(table.columns.size()), row.objectID->primaryKey());
        return statement.step() == SQLITE_DONE;
    }

    bool execute(const std::string& sql, int64_t key)
    {
        Statement statement = m_database.statement(sql);
        if (!statement)
            return false;
        statement.bindInt64(1, key);
        return statement.step() == SQLITE_DONE;
    }

    bool write(const SaveChanges& changes)
    {
        for (const SaveChanges::Row& row : changes.inserted) {
            if (!writeRow(row, true))
                return false;
        }
        for (const SaveChanges::Row& row : changes.updated) {
            if (!writeRow(row, false))
                return false;
        }
        for (const Ref<NSManagedObjectID>& objectID : changes.deleted) {
            NSEntityDescription* root = objectID->entity()->rootEntity();
            if (!execute("DELETE FROM " + quoted(m_schema->tableOf(root).name) + " WHERE \"Z_PK\" = ?", objectID->primaryKey()))
                return false;
            for (const LinkTable* link : m_schema->linkTablesFrom(root)) {
                if (objectID->entity()->isKindOfEntity(link->relationship->entity()) && !execute("DELETE FROM " + quoted(link->name) + " WHERE \"Z_SOURCE\" = ?", objectID->primaryKey()))
                    return false;
            }
            for (const LinkTable* link : m_schema->linkTablesTo(root)) {
                if (!execute("DELETE FROM " + quoted(link->name) + " WHERE \"Z_DEST\" = ?", objectID->primaryKey()))
                    return false;
            }
        }
        for (const SaveChanges::ToMany& change : changes.toMany) {
            const LinkTable& link = m_schema->linkTableOf(change.relationship);
            if (!execute("DELETE FROM " + quoted(link.name) + " WHERE \"Z_SOURCE\" = ?", change.source->primaryKey()))
                return false;
            Statement insert = m_database.statement("INSERT OR IGNORE INTO " + quoted(link.name) + " (\"Z_SOURCE\", \"Z_DEST\", \"Z_DEST_ENT\", \"Z_ORDER\") VALUES (?, ?, ?, ?)");
            if (!insert)
                return false;
            int64_t order = 0;
            for (const Ref<NSManagedObjectID>& member : change.members) {
                if (member->isTemporaryID())
                    continue;
                sqlite3_reset(insert.get());
                insert.bindInt64(1, change.source->primaryKey());
                insert.bindInt64(2, member->primaryKey());
                insert.bindInt64(3, member->entity()->entityNumber());
                insert.bindInt64(4, order++);
                if (insert.step() != SQLITE_DONE)
                    return false;
            }
        }
        if (changes.metadata && !writeMetadata(changes.metadata))
            return false;
        return true;
    }

    Ref<NSURL> m_url;
    Ref<NSString> m_path;
    NSPersistentStore* m_store { nullptr };
    std::unique_ptr<Schema> m_schema;
    Database m_database;
};

} // namespace

std::unique_ptr<StoreBackend> makeSQLiteStore(NSURL* url)
{
    return std::make_unique<SQLiteStore>(Ref<NSURL>(url));
}

Ref<NSDictionary> sqliteStoreMetadata(NSURL* url, Ref<NSError>* error)
{
    SQLiteStore store { Ref<NSURL>(url) };
    Ref<NSDictionary> metadata;
    if (!store.readMetadataOnly(metadata, error))
        return nullptr;
    return metadata;
}

} // namespace coredata
