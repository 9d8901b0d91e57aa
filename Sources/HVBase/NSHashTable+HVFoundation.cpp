#include <HVBase/NSHashTable+HVFoundation.h>

#include "HVCollectionSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSHashTable.h>

namespace hv {

Ref<NSArray> arrayByPerformingBlock(NSHashTable* table, const HVMapBlock& block)
{
    if (!table)
        return nullptr;
    return HVCollectionSupport::mapToArray(table, table->count(), block);
}

void removeObjects(NSHashTable* table, NSObject* collection)
{
    if (!table || !collection)
        return;
    // A copy first: the collection may be the table itself.
    Ref<NSArray> objects = HVEnumerationMap(collection, [](NSObject* object) { return Ref<NSObject>(object); });
    for (NSObject* object : *objects)
        table->removeObject(object);
}

void addObjectsFromArray(NSHashTable* table, NSArray* array)
{
    if (!table || !array)
        return;
    for (NSObject* object : *array)
        table->addObject(object);
}

} // namespace hv
