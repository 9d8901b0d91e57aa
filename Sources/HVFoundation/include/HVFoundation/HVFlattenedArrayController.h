// HVFlattenedArrayController.h: chunks of objects read as one flat array and
// edited chunk by chunk.
//
// Every edit answers change records in flat indexes: insertions carry the
// indexes after the whole call, deletions (and the updates made by
// removals) the indexes before it. A record also says whether a chunk
// boundary follows its object (the object ends a chunk that another chunk
// follows); a boundary appearing or disappearing is an update. Indexes are
// not checked. No lock: calls on one instance must not overlap.
#pragma once

#include <ObjC/NSObject.h>
#include <Foundation/NSRange.h>

#include <functional>
#include <map>
#include <vector>

class NSArray;
class NSDictionary;
class NSIndexPath;
class NSIndexSet;
class NSMutableArray;

using HVFlattenedArrayControllerChangeType = int32_t;
inline constexpr HVFlattenedArrayControllerChangeType HVFlattenedArrayControllerChangeTypeInsert = 1;
inline constexpr HVFlattenedArrayControllerChangeType HVFlattenedArrayControllerChangeTypeDelete = 2;
inline constexpr HVFlattenedArrayControllerChangeType HVFlattenedArrayControllerChangeTypeMove = 3;
inline constexpr HVFlattenedArrayControllerChangeType HVFlattenedArrayControllerChangeTypeUpdate = 4;

struct HVFlattenedArrayChunkLocation {
    NSUInteger chunkIndex;
    NSUInteger indexInChunk;
};

class HVFlattenedArrayControllerChange : public NSObject {
    OBJC_CLASS(HVFlattenedArrayControllerChange, NSObject)
public:
    HVFlattenedArrayControllerChange(HVFlattenedArrayControllerChangeType changeType, NSUInteger flatIndex,
        NSObject* newObject, bool newHasChunkBoundaryAfter, NSObject* oldObject, bool oldHasChunkBoundaryAfter);

    HVFlattenedArrayControllerChangeType changeType() const { return m_changeType; }
    NSUInteger flatIndex() const { return m_flatIndex; }
    NSObject* newObject() const { return m_newObject.get(); }
    bool newHasChunkBoundaryAfter() const { return m_newHasChunkBoundaryAfter; }
    NSObject* oldObject() const { return m_oldObject.get(); }
    bool oldHasChunkBoundaryAfter() const { return m_oldHasChunkBoundaryAfter; }

private:
    HVFlattenedArrayControllerChangeType m_changeType;
    NSUInteger m_flatIndex;
    Ref<NSObject> m_newObject;
    bool m_newHasChunkBoundaryAfter;
    Ref<NSObject> m_oldObject;
    bool m_oldHasChunkBoundaryAfter;
};

using HVFlattenedArrayControllerChangeList = std::vector<Ref<HVFlattenedArrayControllerChange>>;

class HVFlattenedArrayController : public NSObject {
    OBJC_CLASS(HVFlattenedArrayController, NSObject)
public:
    HVFlattenedArrayController() = default;
    ~HVFlattenedArrayController() override;

    NSUInteger count() const;
    NSUInteger chunkCount() const { return static_cast<NSUInteger>(_chunks.size()); }
    NSUInteger countForChunksInRange(NSRange range) const;
    NSObject* objectAtIndex(NSUInteger index) const;
    // Section = chunk index, row = index within the chunk.
    Ref<NSIndexPath> underlyingIndexPathForIndex(NSUInteger index) const;
    // NSNotFound when absent.
    NSUInteger indexOfObject(const NSObject* object) const;
    void enumerateObjectsUsingBlock(const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const;
    bool hasChunkBoundaryAfterObjectAtIndex(NSUInteger index) const;
    Ref<NSArray> allObjects() const;

    // index: 0 to chunkCount.
    HVFlattenedArrayControllerChangeList insertChunkWithObjects(const NSArray* objects, NSUInteger index);
    // Index path -> object; rows are positions after the insertion.
    HVFlattenedArrayControllerChangeList insertObjectsAtIndexPaths(const NSDictionary* objectsByIndexPath);
    // Index path -> new object.
    HVFlattenedArrayControllerChangeList replaceObjectsAtIndexPaths(const NSDictionary* objectsByIndexPath);
    HVFlattenedArrayControllerChangeList removeObjectsAtIndexPaths(const NSArray* indexPaths);
    HVFlattenedArrayControllerChangeList removeChunksAtIndexes(const NSIndexSet* indexes);
    // index >= 1.
    HVFlattenedArrayControllerChangeList mergeChunkAtIndexWithPrecedingChunk(NSUInteger index);

private:
    using ChunkMap = std::map<NSUInteger, NSIndexPath*>;

    HVFlattenedArrayChunkLocation _locationForIndex(NSUInteger index) const;
    NSUInteger _countOfObjectsBeforeChunkAtIndex(NSUInteger chunkIndex) const;
    // order 0 ascending, otherwise descending; rows always ascend.
    static void _enumerateChunkedSortedIndexPaths(const NSArray* indexPaths, int order,
        const std::function<void(NSUInteger chunkIndex, const ChunkMap& rows)>& block);
    Ref<NSMutableArray> _processObjects(const NSDictionary* objects, const ChunkMap& chunkMap, NSUInteger chunkIndex,
        NSUInteger countOfObjectsBeforeChunk, HVFlattenedArrayControllerChangeType changeType,
        HVFlattenedArrayControllerChangeList& changeList) const;

    std::vector<Ref<NSMutableArray>> _chunks;
};
