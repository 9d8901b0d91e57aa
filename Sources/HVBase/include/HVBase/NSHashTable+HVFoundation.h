// NSHashTable+HVFoundation.h: mapping and bulk changes of hash tables (the
// platform's NSHashTable category HVFoundation). The rules of
// NSArray+HVFoundation.h apply; members are visited in the table's
// enumeration order, weak members that have died not at all.
#pragma once

#include <HVBase/HVEnumeration.h>

class NSHashTable;

namespace hv {

// The non-nil results; an empty immutable array when there are none.
Ref<NSArray> arrayByPerformingBlock(NSHashTable* table, const HVMapBlock& block);
// Removes each object of the collection (any enumerable, the table itself
// included).
void removeObjects(NSHashTable* table, NSObject* collection);
// Adds each object of the array.
void addObjectsFromArray(NSHashTable* table, NSArray* array);

} // namespace hv
