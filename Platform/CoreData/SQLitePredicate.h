// SQLitePredicate.h: predicates and sort descriptors as SQL over the
// schema, where SQL gives what evaluation in memory gives.
//
// Compiled: comparisons of attributes, to-one relationships and SELF with
// constants (==, !=, <, <=, >, >=, IN, BETWEEN, and BEGINSWITH, ENDSWITH,
// CONTAINS, LIKE, MATCHES and the [cd] options through the same string
// comparison as in memory), key paths through to-one relationships, ANY
// and CONTAINS through to-many relationships, @count of a to-many
// relationship, and AND, OR, NOT of those. The rest of a predicate is left
// for memory: an AND keeps its compiled parts in SQL.
#pragma once

#include "SQLiteSchema.h"

#include <ObjC/NSObject.h>

#include <string>
#include <vector>

class NSArray;
class NSEntityDescription;
class NSPersistentStore;
class NSPredicate;

namespace coredata::sqlite {

struct CompiledPredicate {
    std::string sql; // empty: nothing compiled
    std::vector<Ref<NSObject>> bindings;
    Ref<NSPredicate> residual; // nil: nothing left for memory
};

// The predicate over rows of `entity` aliased `t`.
CompiledPredicate compilePredicate(const Schema& schema, NSPersistentStore* store, NSEntityDescription* entity, NSPredicate* predicate);

// "ORDER BY ..." for the sort descriptors, or nothing when SQL cannot
// order by them all.
bool compileSortDescriptors(NSEntityDescription* entity, const Table& table, NSArray* sortDescriptors, std::string& orderBy);

} // namespace coredata::sqlite
