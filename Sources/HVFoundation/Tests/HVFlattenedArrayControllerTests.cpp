// HVFlattenedArrayControllerTests.cpp: flat reads over chunks and the change
// records (indexes, objects, boundary flags) of each edit.
#include <HVFoundation/HVFlattenedArrayController.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Ref<NSArray> objects(const Strings& names)
{
    Ref<NSMutableArray> array = make<NSMutableArray>();
    for (const std::string& name : names)
        array->addObject(NSString::stringWithUTF8String(name).get());
    return array;
}

Ref<NSIndexPath> path(NSUInteger section, NSUInteger row)
{
    return NSIndexPath::indexPathWithIndexes({ section, row });
}

Ref<NSDictionary> byPath(const std::vector<std::pair<Ref<NSIndexPath>, std::string>>& entries)
{
    Ref<NSMutableArray> keys = make<NSMutableArray>();
    Ref<NSMutableArray> values = make<NSMutableArray>();
    for (const auto& [key, name] : entries) {
        keys->addObject(key.get());
        values->addObject(NSString::stringWithUTF8String(name).get());
    }
    return NSDictionary::dictionaryWithObjects(values.get(), keys.get());
}

std::string name(NSObject* object)
{
    return object ? object->description()->utf8() : "-";
}

// "<type><flat index> <new object><new flag>/<old object><old flag>",
// type I, D, U; flags 1 or 0.
Strings describe(const HVFlattenedArrayControllerChangeList& changes)
{
    Strings result;
    for (const Ref<HVFlattenedArrayControllerChange>& change : changes) {
        const char* type = change->changeType() == HVFlattenedArrayControllerChangeTypeInsert ? "I"
            : change->changeType() == HVFlattenedArrayControllerChangeTypeDelete             ? "D"
            : change->changeType() == HVFlattenedArrayControllerChangeTypeUpdate             ? "U"
                                                                                             : "?";
        result.push_back(type + std::to_string(change->flatIndex()) + " " + name(change->newObject())
            + (change->newHasChunkBoundaryAfter() ? "1" : "0") + "/" + name(change->oldObject())
            + (change->oldHasChunkBoundaryAfter() ? "1" : "0"));
    }
    return result;
}

Strings flat(const HVFlattenedArrayController& controller)
{
    Strings result;
    Ref<NSArray> all = controller.allObjects();
    for (NSUInteger i = 0; i < all->count(); ++i)
        result.push_back(name(all->objectAtIndex(i)));
    return result;
}

// Chunks [a b] [] [c d e].
Ref<HVFlattenedArrayController> threeChunks()
{
    Ref<HVFlattenedArrayController> controller = make<HVFlattenedArrayController>();
    controller->insertChunkWithObjects(objects({ "a", "b" }).get(), 0);
    controller->insertChunkWithObjects(objects({}).get(), 1);
    controller->insertChunkWithObjects(objects({ "c", "d", "e" }).get(), 2);
    return controller;
}

TEST(HVFlattenedArrayController, EmptyControllerReadsNothing)
{
    Ref<HVFlattenedArrayController> controller = make<HVFlattenedArrayController>();
    EXPECT_EQ(controller->count(), 0u);
    EXPECT_EQ(controller->chunkCount(), 0u);
    EXPECT_EQ(controller->allObjects()->count(), 0u);
    int calls = 0;
    controller->enumerateObjectsUsingBlock([&](NSObject*, NSUInteger, bool*) { ++calls; });
    EXPECT_EQ(calls, 0);
    controller->enumerateObjectsUsingBlock(nullptr);
}

TEST(HVFlattenedArrayController, FlatIndexesMapToChunkLocations)
{
    Ref<HVFlattenedArrayController> controller = threeChunks();
    EXPECT_EQ(controller->count(), 5u);
    EXPECT_EQ(controller->chunkCount(), 3u);
    EXPECT_EQ(controller->countForChunksInRange(NSMakeRange(1, 2)), 3u);
    EXPECT_EQ(controller->countForChunksInRange(NSMakeRange(1, 0)), 0u);

    struct Case {
        NSUInteger index;
        std::string object;
        NSUInteger section, row;
        bool boundary;
    };
    const Case cases[] = {
        { 0, "a", 0, 0, false },
        { 1, "b", 0, 1, true },
        { 2, "c", 2, 0, false },
        { 4, "e", 2, 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(name(controller->objectAtIndex(c.index)), c.object);
        Ref<NSIndexPath> indexPath = controller->underlyingIndexPathForIndex(c.index);
        EXPECT_EQ(indexPath->section(), static_cast<NSInteger>(c.section));
        EXPECT_EQ(indexPath->row(), static_cast<NSInteger>(c.row));
        EXPECT_EQ(controller->hasChunkBoundaryAfterObjectAtIndex(c.index), c.boundary);
        EXPECT_EQ(controller->indexOfObject(NSString::stringWithUTF8String(c.object).get()), c.index);
    }
    EXPECT_EQ(controller->indexOfObject(NSSTR("zz")), static_cast<NSUInteger>(2147483647));
    // Past the end raises instead of reading beyond the chunks.
    EXPECT_THROW(controller->objectAtIndex(5), ObjCException);
    EXPECT_FALSE(controller->hasChunkBoundaryAfterObjectAtIndex(5));
}

TEST(HVFlattenedArrayController, StopFlagEndsTheWholeEnumeration)
{
    Ref<HVFlattenedArrayController> controller = threeChunks();
    Strings seen;
    std::vector<NSUInteger> indexes;
    controller->enumerateObjectsUsingBlock([&](NSObject* object, NSUInteger index, bool* stop) {
        seen.push_back(name(object));
        indexes.push_back(index);
        if (name(object) == "c")
            *stop = true;
    });
    EXPECT_EQ(seen, (Strings { "a", "b", "c" }));
    EXPECT_EQ(indexes, (std::vector<NSUInteger> { 0, 1, 2 }));
}

TEST(HVFlattenedArrayController, InsertingChunksReportsBoundaryChanges)
{
    Ref<HVFlattenedArrayController> controller = make<HVFlattenedArrayController>();
    EXPECT_EQ(describe(controller->insertChunkWithObjects(objects({ "a", "b" }).get(), 0)),
        (Strings { "I0 a0/-0", "I1 b0/-0" }));
    // Appending after a non-empty last chunk: the old last object gains a boundary first.
    EXPECT_EQ(describe(controller->insertChunkWithObjects(objects({ "c" }).get(), 1)),
        (Strings { "U1 b1/b0", "I2 c0/-0" }));
    // In front of other chunks: the last inserted object carries the boundary.
    EXPECT_EQ(describe(controller->insertChunkWithObjects(objects({ "x", "y" }).get(), 0)),
        (Strings { "I0 x0/-0", "I1 y1/-0" }));
    // After an empty last chunk: insertions only.
    controller->insertChunkWithObjects(objects({}).get(), 3);
    EXPECT_EQ(describe(controller->insertChunkWithObjects(objects({ "z" }).get(), 4)), (Strings { "I5 z0/-0" }));
    EXPECT_EQ(flat(*controller), (Strings { "x", "y", "a", "b", "c", "z" }));
}

TEST(HVFlattenedArrayController, InsertingAtIndexPathsUsesFinalIndexesAndMovesBoundaries)
{
    Ref<HVFlattenedArrayController> controller = threeChunks();
    // Chunk 0 gets a new last row (the boundary moves), chunk 2 a new first row.
    Strings changes = describe(controller->insertObjectsAtIndexPaths(byPath({
        { path(2, 0), "p" },
        { path(0, 3), "n" },
        { path(0, 0), "m" },
    }).get()));
    EXPECT_EQ(changes, (Strings { "I0 m0/-0", "I3 n1/-0", "U1 b0/b1", "I4 p0/-0" }));
    EXPECT_EQ(flat(*controller), (Strings { "m", "a", "b", "n", "p", "c", "d", "e" }));
    EXPECT_TRUE(controller->hasChunkBoundaryAfterObjectAtIndex(3));
    EXPECT_FALSE(controller->hasChunkBoundaryAfterObjectAtIndex(2));

    // Insertions in the last chunk never carry a boundary.
    EXPECT_EQ(describe(controller->insertObjectsAtIndexPaths(byPath({ { path(2, 4), "f" } }).get())),
        (Strings { "I8 f0/-0" }));
}

TEST(HVFlattenedArrayController, ReplacingKeepsFlagsAndCarriesOldObjects)
{
    Ref<HVFlattenedArrayController> controller = threeChunks();
    EXPECT_EQ(describe(controller->replaceObjectsAtIndexPaths(byPath({
                  { path(2, 1), "D" },
                  { path(0, 1), "B" },
              }).get())),
        (Strings { "U1 B1/b1", "U3 D0/d0" }));
    EXPECT_EQ(flat(*controller), (Strings { "a", "B", "c", "D", "e" }));
}

TEST(HVFlattenedArrayController, RemovingAtIndexPathsUsesIndexesBeforeTheCall)
{
    struct Case {
        const char* label;
        std::vector<std::pair<NSUInteger, NSUInteger>> paths;
        Strings changes;
        Strings after;
    };
    const Case cases[] = {
        // The surviving last object of a middle chunk gains the boundary.
        { "last rows of a middle chunk", { { 0, 1 } }, { "D1 -0/b1", "U0 a1/a0" }, { "a", "c", "d", "e" } },
        // An emptied chunk stays and gives no update.
        { "whole middle chunk", { { 0, 0 }, { 0, 1 } }, { "D0 -0/a0", "D1 -0/b1" }, { "c", "d", "e" } },
        // Later chunks first, indexes before the call.
        { "two chunks", { { 2, 0 }, { 0, 0 }, { 2, 2 } }, { "D2 -0/c0", "D4 -0/e1", "D0 -0/a0" }, { "b", "d" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<HVFlattenedArrayController> controller = threeChunks();
        Ref<NSMutableArray> paths = make<NSMutableArray>();
        for (const auto& [section, row] : c.paths)
            paths->addObject(path(section, row).get());
        EXPECT_EQ(describe(controller->removeObjectsAtIndexPaths(paths.get())), c.changes);
        EXPECT_EQ(flat(*controller), c.after);
        EXPECT_EQ(controller->chunkCount(), 3u);
    }
}

TEST(HVFlattenedArrayController, RemovingChunks)
{
    struct Case {
        const char* label;
        NSRange chunks;
        Strings changes;
        Strings after;
    };
    const Case cases[] = {
        // Chunk 0 becomes the last: its last object loses the boundary.
        { "all after chunk 0", { 1, 2 }, { "U1 b0/b1", "D2 -0/c0", "D3 -0/d0", "D4 -0/e1" }, { "a", "b" } },
        // The surviving last chunk is empty: no update.
        { "last chunk after an empty one", { 2, 1 }, { "D2 -0/c0", "D3 -0/d0", "D4 -0/e1" }, { "a", "b" } },
        { "first chunk", { 0, 1 }, { "D0 -0/a0", "D1 -0/b1" }, { "c", "d", "e" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<HVFlattenedArrayController> controller = threeChunks();
        EXPECT_EQ(describe(controller->removeChunksAtIndexes(NSIndexSet::indexSetWithIndexesInRange(c.chunks).get())), c.changes);
        EXPECT_EQ(flat(*controller), c.after);
        EXPECT_EQ(controller->chunkCount(), 3u - c.chunks.length);
    }
}

TEST(HVFlattenedArrayController, MergingDropsTheBoundaryOfANonEmptyPrecedingChunk)
{
    Ref<HVFlattenedArrayController> controller = threeChunks();
    EXPECT_EQ(describe(controller->mergeChunkAtIndexWithPrecedingChunk(2)), Strings {});
    EXPECT_EQ(controller->chunkCount(), 2u);
    EXPECT_EQ(describe(controller->mergeChunkAtIndexWithPrecedingChunk(1)), (Strings { "U1 b0/b1" }));
    EXPECT_EQ(controller->chunkCount(), 1u);
    EXPECT_EQ(flat(*controller), (Strings { "a", "b", "c", "d", "e" }));
    EXPECT_FALSE(controller->hasChunkBoundaryAfterObjectAtIndex(1));
}

} // namespace
