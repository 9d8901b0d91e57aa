// SQLiteSchema.cpp
#include "SQLiteSchema.h"

#include "SQLiteDatabase.h"

#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>

#include <unordered_set>

namespace coredata::sqlite {

static std::string columnType(NSPropertyDescription* property)
{
    auto* attribute = dyn_cast<NSAttributeDescription>(property);
    if (!attribute)
        return "INTEGER";
    switch (attribute->attributeType()) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSBooleanAttributeType:
        return "INTEGER";
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSDateAttributeType:
        return "REAL";
    case NSStringAttributeType:
        return "TEXT";
    case NSBinaryDataAttributeType:
    case NSTransformableAttributeType:
    case NSUndefinedAttributeType:
    case NSObjectIDAttributeType:
        return "BLOB";
    }
    return "BLOB";
}

Schema::Schema(NSManagedObjectModel* model)
{
    NSArray* entities = model->entities();
    m_entitiesByNumber.assign(entities->count() + 1, nullptr);
    for (NSObject* object : *entities) {
        auto* entity = cast<NSEntityDescription>(object);
        m_entitiesByNumber[static_cast<size_t>(entity->entityNumber())] = entity;
    }
    for (NSObject* object : *entities) {
        auto* root = cast<NSEntityDescription>(object);
        if (root->superentity())
            continue;
        Table table;
        table.root = root;
        table.name = "Z_" + std::string(root->name()->UTF8String());
        // Every property of the tree, each once, super-entities first.
        std::vector<NSPropertyDescription*> properties;
        std::unordered_set<const NSPropertyDescription*> seen;
        for (NSEntityDescription* entity : root->selfAndDescendants()) {
            for (NSPropertyDescription* property : entity->allProperties()) {
                if (!property->isTransient() && seen.insert(property).second)
                    properties.push_back(property);
            }
        }
        std::unordered_map<std::string, int> nameUses;
        for (NSPropertyDescription* property : properties)
            ++nameUses[property->name()->UTF8String()];
        for (NSPropertyDescription* property : properties) {
            auto* relationship = dyn_cast<NSRelationshipDescription>(property);
            if (relationship && relationship->isToMany()) {
                LinkTable link;
                link.relationship = relationship;
                link.name = "Z_" + std::string(relationship->entity()->name()->UTF8String()) + "$" + relationship->name()->UTF8String();
                m_linkTableOf[relationship] = m_linkTables.size();
                m_linkTables.push_back(std::move(link));
                continue;
            }
            std::string name = property->name()->UTF8String();
            std::string column = nameUses[name] > 1 ? "Z" + std::to_string(property->entity()->entityNumber()) + "$" + name : "Z" + name;
            table.valueColumn[property] = static_cast<int>(table.columns.size());
            table.columns.push_back({ column, columnType(property), property, false });
            if (relationship) {
                table.entityColumn[property] = static_cast<int>(table.columns.size());
                table.columns.push_back({ column + "$ENT", "INTEGER", property, true });
            }
        }
        table.selectList = "t.\"Z_PK\", t.\"Z_ENT\", t.\"Z_OPT\"";
        std::string insertColumns = "\"Z_PK\", \"Z_ENT\", \"Z_OPT\"";
        std::string placeholders = "?, ?, ?";
        std::string assignments = "\"Z_ENT\" = ?, \"Z_OPT\" = ?";
        for (const Column& column : table.columns) {
            table.selectList += ", t." + quoted(column.name);
            insertColumns += ", " + quoted(column.name);
            placeholders += ", ?";
            assignments += ", " + quoted(column.name) + " = ?";
        }
        table.insertSQL = "INSERT INTO " + quoted(table.name) + " (" + insertColumns + ") VALUES (" + placeholders + ")";
        table.updateSQL = "UPDATE " + quoted(table.name) + " SET " + assignments + " WHERE \"Z_PK\" = ?";
        for (NSEntityDescription* entity : root->selfAndDescendants()) {
            const std::vector<NSPropertyDescription*>& entityProperties = entity->allProperties();
            std::vector<int>& values = table.valueColumnsOf[entity];
            std::vector<int>& entityColumns = table.entityColumnsOf[entity];
            values.assign(entityProperties.size(), -1);
            entityColumns.assign(entityProperties.size(), -1);
            for (size_t i = 0; i < entityProperties.size(); ++i) {
                if (auto found = table.valueColumn.find(entityProperties[i]); found != table.valueColumn.end())
                    values[i] = found->second;
                if (auto found = table.entityColumn.find(entityProperties[i]); found != table.entityColumn.end())
                    entityColumns[i] = found->second;
            }
        }
        m_tableOfRoot[root] = m_tables.size();
        m_tables.push_back(std::move(table));
    }
    for (const LinkTable& link : m_linkTables) {
        m_linkTablesFrom[link.relationship->entity()->rootEntity()].push_back(&link);
        m_linkTablesTo[link.relationship->destinationEntity()->rootEntity()].push_back(&link);
    }
}

const std::vector<const LinkTable*>& Schema::linkTablesFrom(const NSEntityDescription* root) const
{
    static const std::vector<const LinkTable*> none;
    auto found = m_linkTablesFrom.find(root);
    return found == m_linkTablesFrom.end() ? none : found->second;
}

const std::vector<const LinkTable*>& Schema::linkTablesTo(const NSEntityDescription* root) const
{
    static const std::vector<const LinkTable*> none;
    auto found = m_linkTablesTo.find(root);
    return found == m_linkTablesTo.end() ? none : found->second;
}

const Table& Schema::tableOf(const NSEntityDescription* entity) const
{
    return m_tables[m_tableOfRoot.at(entity->rootEntity())];
}

const LinkTable& Schema::linkTableOf(const NSRelationshipDescription* relationship) const
{
    return m_linkTables[m_linkTableOf.at(relationship)];
}

NSEntityDescription* Schema::entityWithNumber(int number) const
{
    if (number <= 0 || static_cast<size_t>(number) >= m_entitiesByNumber.size())
        return nullptr;
    return m_entitiesByNumber[static_cast<size_t>(number)];
}

std::vector<std::string> Schema::creationStatements() const
{
    std::vector<std::string> statements;
    statements.push_back("CREATE TABLE \"Z$METADATA\" (\"Z_VERSION\" INTEGER PRIMARY KEY, \"Z_UUID\" TEXT, \"Z_PLIST\" BLOB)");
    statements.push_back("CREATE TABLE \"Z$PRIMARYKEY\" (\"Z_ENT\" INTEGER PRIMARY KEY, \"Z_NAME\" TEXT, \"Z_MAX\" INTEGER NOT NULL)");
    for (const Table& table : m_tables) {
        std::string sql = "CREATE TABLE " + quoted(table.name) + " (\"Z_PK\" INTEGER PRIMARY KEY, \"Z_ENT\" INTEGER NOT NULL, \"Z_OPT\" INTEGER NOT NULL";
        for (const Column& column : table.columns)
            sql += ", " + quoted(column.name) + " " + column.type;
        sql += ")";
        statements.push_back(sql);
    }
    for (const LinkTable& link : m_linkTables) {
        statements.push_back("CREATE TABLE " + quoted(link.name)
            + " (\"Z_SOURCE\" INTEGER NOT NULL, \"Z_DEST\" INTEGER NOT NULL, \"Z_DEST_ENT\" INTEGER NOT NULL, \"Z_ORDER\" INTEGER NOT NULL,"
              " PRIMARY KEY (\"Z_SOURCE\", \"Z_DEST\")) WITHOUT ROWID");
    }
    return statements;
}

std::vector<std::string> Schema::indexStatements() const
{
    std::vector<std::string> statements;
    for (const Table& table : m_tables) {
        for (const Column& column : table.columns) {
            bool isKey = dyn_cast<NSRelationshipDescription>(column.property) && !column.isEntityOfToOne;
            if (!isKey && !column.property->isIndexed())
                continue;
            if (column.isEntityOfToOne)
                continue;
            statements.push_back("CREATE INDEX IF NOT EXISTS " + quoted(table.name + "$" + column.name + "$INDEX") + " ON " + quoted(table.name) + " (" + quoted(column.name) + ")");
        }
    }
    for (const LinkTable& link : m_linkTables)
        statements.push_back("CREATE INDEX IF NOT EXISTS " + quoted(link.name + "$INDEX") + " ON " + quoted(link.name) + " (\"Z_DEST\")");
    return statements;
}

} // namespace coredata::sqlite
