// SQLiteSchema.h: how a model is laid out in SQLite.
//
// One table per root entity, "Z_<entity>", holding the rows of the entity
// and of all its sub-entities: Z_PK (the primary key), Z_ENT (the entity's
// number in the model), Z_OPT (the row's version), then a column per
// attribute ("Z<name>", or "Z<entity number>$<name>" when two entities of
// the tree have a property of that name) and per to-one relationship (the
// destination's key, with its entity number in "...$ENT"). Each to-many
// relationship has a link table "Z_<entity>$<relationship>" of
// (Z_SOURCE, Z_DEST, Z_DEST_ENT, Z_ORDER). "Z$METADATA" keeps the store's
// metadata and "Z$PRIMARYKEY" the last key handed out per root entity.
#pragma once

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <vector>

class NSEntityDescription;
class NSManagedObjectModel;
class NSPropertyDescription;
class NSRelationshipDescription;

namespace coredata::sqlite {

struct Column {
    std::string name;
    std::string type;
    NSPropertyDescription* property { nullptr };
    bool isEntityOfToOne { false };
};

struct Table {
    NSEntityDescription* root { nullptr };
    std::string name;
    // After Z_PK, Z_ENT and Z_OPT: result columns 3 onwards.
    std::vector<Column> columns;
    std::unordered_map<const NSPropertyDescription*, int> valueColumn; // index into columns
    std::unordered_map<const NSPropertyDescription*, int> entityColumn; // to-one relationships
    // Per entity of the tree, by property index: the value column and the
    // entity column of a to-one relationship (-1 for none).
    std::unordered_map<const NSEntityDescription*, std::vector<int>> valueColumnsOf;
    std::unordered_map<const NSEntityDescription*, std::vector<int>> entityColumnsOf;
    // The quoted column list t."Z_PK", t."Z_ENT", t."Z_OPT", t."Z...", ...
    std::string selectList;
    std::string insertSQL;
    std::string updateSQL;
};

struct LinkTable {
    NSRelationshipDescription* relationship { nullptr };
    std::string name;
};

class Schema {
public:
    explicit Schema(NSManagedObjectModel* model);

    const Table& tableOf(const NSEntityDescription* entity) const;
    const LinkTable& linkTableOf(const NSRelationshipDescription* relationship) const;
    // The link tables whose rows go with a deleted object of the tree: as
    // their source, and as their destination.
    const std::vector<const LinkTable*>& linkTablesFrom(const NSEntityDescription* root) const;
    const std::vector<const LinkTable*>& linkTablesTo(const NSEntityDescription* root) const;
    NSEntityDescription* entityWithNumber(int number) const;
    const std::vector<Table>& tables() const { return m_tables; }
    const std::vector<LinkTable>& linkTables() const { return m_linkTables; }

    // The statements that create the schema, and the indexes (also run on
    // an existing store: each is "IF NOT EXISTS").
    std::vector<std::string> creationStatements() const;
    std::vector<std::string> indexStatements() const;

private:
    std::vector<Table> m_tables;
    std::unordered_map<const NSEntityDescription*, size_t> m_tableOfRoot;
    std::vector<LinkTable> m_linkTables;
    std::unordered_map<const NSRelationshipDescription*, size_t> m_linkTableOf;
    std::vector<NSEntityDescription*> m_entitiesByNumber;
    std::unordered_map<const NSEntityDescription*, std::vector<const LinkTable*>> m_linkTablesFrom;
    std::unordered_map<const NSEntityDescription*, std::vector<const LinkTable*>> m_linkTablesTo;
};

} // namespace coredata::sqlite
