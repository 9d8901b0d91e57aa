// HVFlattenedArrayController.cpp: flat indexes are recomputed from the chunk
// counts on every lookup; nothing flat is stored.
#include <HVFoundation/HVFlattenedArrayController.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSIndexSet.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVFlattenedArrayControllerChange)
OBJC_REGISTER_CLASS(HVFlattenedArrayController)

namespace {

Ref<HVFlattenedArrayControllerChange> makeChange(HVFlattenedArrayControllerChangeType type, NSUInteger flatIndex,
    NSObject* newObject, bool newFlag, NSObject* oldObject, bool oldFlag)
{
    return make<HVFlattenedArrayControllerChange>(type, flatIndex, newObject, newFlag, oldObject, oldFlag);
}

} // namespace

HVFlattenedArrayControllerChange::HVFlattenedArrayControllerChange(HVFlattenedArrayControllerChangeType changeType,
    NSUInteger flatIndex, NSObject* newObject, bool newHasChunkBoundaryAfter, NSObject* oldObject,
    bool oldHasChunkBoundaryAfter)
    : m_changeType(changeType)
    , m_flatIndex(flatIndex)
    , m_newObject(newObject)
    , m_newHasChunkBoundaryAfter(newHasChunkBoundaryAfter)
    , m_oldObject(oldObject)
    , m_oldHasChunkBoundaryAfter(oldHasChunkBoundaryAfter)
{
}

HVFlattenedArrayController::~HVFlattenedArrayController() = default;

NSUInteger HVFlattenedArrayController::count() const
{
    return _countOfObjectsBeforeChunkAtIndex(chunkCount());
}

NSUInteger HVFlattenedArrayController::countForChunksInRange(NSRange range) const
{
    NSUInteger total = 0;
    for (NSUInteger i = range.location; i < range.location + range.length; ++i)
        total += _chunks[i]->count();
    return total;
}

NSObject* HVFlattenedArrayController::objectAtIndex(NSUInteger index) const
{
    HVFlattenedArrayChunkLocation location = _locationForIndex(index);
    if (location.chunkIndex >= chunkCount())
        NSException::raise(NSRangeException, "*** -[HVFlattenedArrayController objectAtIndex:]: index %lu beyond bounds [0 .. %lu]",
            static_cast<unsigned long>(index), static_cast<unsigned long>(count()));
    return _chunks[location.chunkIndex]->objectAtIndex(location.indexInChunk);
}

Ref<NSIndexPath> HVFlattenedArrayController::underlyingIndexPathForIndex(NSUInteger index) const
{
    HVFlattenedArrayChunkLocation location = _locationForIndex(index);
    return NSIndexPath::indexPathWithIndexes({ location.chunkIndex, location.indexInChunk });
}

NSUInteger HVFlattenedArrayController::indexOfObject(const NSObject* object) const
{
    NSUInteger before = 0;
    for (const Ref<NSMutableArray>& chunk : _chunks) {
        NSUInteger found = chunk->indexOfObject(object);
        if (found != static_cast<NSUInteger>(NSNotFound))
            return before + found;
        before += chunk->count();
    }
    return NSNotFound;
}

void HVFlattenedArrayController::enumerateObjectsUsingBlock(
    const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const
{
    if (!block)
        return;
    NSUInteger flatIndex = 0;
    bool stop = false;
    for (const Ref<NSMutableArray>& chunk : _chunks) {
        for (NSUInteger row = 0; row < chunk->count(); ++row) {
            block(chunk->objectAtIndex(row), flatIndex++, &stop);
            if (stop)
                return;
        }
    }
}

bool HVFlattenedArrayController::hasChunkBoundaryAfterObjectAtIndex(NSUInteger index) const
{
    HVFlattenedArrayChunkLocation location = _locationForIndex(index);
    if (location.chunkIndex >= chunkCount())
        return false;
    return location.indexInChunk + 1 == _chunks[location.chunkIndex]->count() && location.chunkIndex + 1 < chunkCount();
}

Ref<NSArray> HVFlattenedArrayController::allObjects() const
{
    Ref<NSMutableArray> objects = make<NSMutableArray>();
    for (const Ref<NSMutableArray>& chunk : _chunks)
        objects->addObjectsFromArray(chunk.get());
    return objects;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::insertChunkWithObjects(const NSArray* objects, NSUInteger index)
{
    HVFlattenedArrayControllerChangeList changes;
    if (index != 0 && index == chunkCount() && _chunks.back()->count()) {
        NSUInteger last = count() - 1;
        NSObject* object = _chunks.back()->lastObject();
        changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeUpdate, last, object, true, object, false));
    }
    NSUInteger before = _countOfObjectsBeforeChunkAtIndex(index);
    bool notLast = index < chunkCount();
    Ref<NSMutableArray> chunk = objects ? objects->mutableCopy() : make<NSMutableArray>();
    _chunks.insert(_chunks.begin() + index, chunk);
    NSUInteger n = chunk->count();
    for (NSUInteger i = 0; i < n; ++i) {
        changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeInsert, before + i, chunk->objectAtIndex(i),
            notLast && i == n - 1, nullptr, false));
    }
    return changes;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::insertObjectsAtIndexPaths(const NSDictionary* objectsByIndexPath)
{
    HVFlattenedArrayControllerChangeList changes;
    if (!objectsByIndexPath)
        return changes;
    _enumerateChunkedSortedIndexPaths(objectsByIndexPath->allKeys().get(), 0, [&](NSUInteger chunkIndex, const ChunkMap& rows) {
        NSUInteger before = _countOfObjectsBeforeChunkAtIndex(chunkIndex);
        Ref<NSMutableArray> objects = _processObjects(objectsByIndexPath, rows, chunkIndex, before,
            HVFlattenedArrayControllerChangeTypeInsert, changes);
        NSMutableArray* chunk = _chunks[chunkIndex].get();
        NSUInteger oldCount = chunk->count();
        if (chunkIndex + 1 < chunkCount() && oldCount && rows.contains(objects->count() + oldCount - 1)) {
            NSObject* oldLast = chunk->lastObject();
            changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeUpdate, before + oldCount - 1, oldLast, false, oldLast, true));
        }
        NSUInteger i = 0;
        for (const auto& [row, indexPath] : rows)
            chunk->insertObject(objects->objectAtIndex(i++), row);
    });
    return changes;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::replaceObjectsAtIndexPaths(const NSDictionary* objectsByIndexPath)
{
    HVFlattenedArrayControllerChangeList changes;
    if (!objectsByIndexPath)
        return changes;
    _enumerateChunkedSortedIndexPaths(objectsByIndexPath->allKeys().get(), 0, [&](NSUInteger chunkIndex, const ChunkMap& rows) {
        NSUInteger before = _countOfObjectsBeforeChunkAtIndex(chunkIndex);
        Ref<NSMutableArray> objects = _processObjects(objectsByIndexPath, rows, chunkIndex, before,
            HVFlattenedArrayControllerChangeTypeUpdate, changes);
        NSUInteger i = 0;
        for (const auto& [row, indexPath] : rows)
            _chunks[chunkIndex]->replaceObjectAtIndex(row, objects->objectAtIndex(i++));
    });
    return changes;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::removeObjectsAtIndexPaths(const NSArray* indexPaths)
{
    HVFlattenedArrayControllerChangeList changes;
    _enumerateChunkedSortedIndexPaths(indexPaths, 1, [&](NSUInteger chunkIndex, const ChunkMap& rows) {
        NSUInteger before = _countOfObjectsBeforeChunkAtIndex(chunkIndex);
        NSMutableArray* chunk = _chunks[chunkIndex].get();
        NSUInteger chunkSize = chunk->count();
        for (const auto& [row, indexPath] : rows) {
            changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeDelete, before + row, nullptr, false,
                chunk->objectAtIndex(row), row + 1 == chunkSize));
        }
        if (chunkIndex + 1 < chunkCount()) {
            for (NSUInteger s = chunkSize; s-- > 0;) {
                if (rows.contains(s))
                    continue;
                if (s + 1 != chunkSize) {
                    NSObject* object = chunk->objectAtIndex(s);
                    changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeUpdate, before + s, object, true, object, false));
                }
                break;
            }
        }
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            chunk->removeObjectAtIndex(it->first);
    });
    return changes;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::removeChunksAtIndexes(const NSIndexSet* indexes)
{
    HVFlattenedArrayControllerChangeList changes;
    if (!indexes)
        return changes;
    for (NSUInteger s = chunkCount(); s-- > 0;) {
        if (indexes->containsIndex(s))
            continue;
        if (s + 1 < chunkCount() && _chunks[s]->count()) {
            NSObject* object = _chunks[s]->lastObject();
            changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeUpdate,
                _countOfObjectsBeforeChunkAtIndex(s) + _chunks[s]->count() - 1, object, false, object, true));
        }
        break;
    }
    std::vector<NSUInteger> removed;
    indexes->enumerateIndexesUsingBlock([&](NSUInteger chunkIndex, bool*) {
        if (chunkIndex >= chunkCount())
            return;
        removed.push_back(chunkIndex);
        NSUInteger before = _countOfObjectsBeforeChunkAtIndex(chunkIndex);
        NSMutableArray* chunk = _chunks[chunkIndex].get();
        for (NSUInteger row = 0; row < chunk->count(); ++row) {
            changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeDelete, before + row, nullptr, false,
                chunk->objectAtIndex(row), row + 1 == chunk->count()));
        }
    });
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        _chunks.erase(_chunks.begin() + *it);
    return changes;
}

HVFlattenedArrayControllerChangeList HVFlattenedArrayController::mergeChunkAtIndexWithPrecedingChunk(NSUInteger index)
{
    HVFlattenedArrayControllerChangeList changes;
    NSUInteger before = _countOfObjectsBeforeChunkAtIndex(index);
    NSMutableArray* preceding = _chunks[index - 1].get();
    if (preceding->count()) {
        NSObject* object = preceding->lastObject();
        changes.push_back(makeChange(HVFlattenedArrayControllerChangeTypeUpdate, before - 1, object, false, object, true));
    }
    preceding->addObjectsFromArray(_chunks[index].get());
    _chunks.erase(_chunks.begin() + index);
    return changes;
}

HVFlattenedArrayChunkLocation HVFlattenedArrayController::_locationForIndex(NSUInteger index) const
{
    NSUInteger chunkIndex = 0;
    while (chunkIndex < chunkCount() && index >= _chunks[chunkIndex]->count()) {
        index -= _chunks[chunkIndex]->count();
        ++chunkIndex;
    }
    return { chunkIndex, index };
}

NSUInteger HVFlattenedArrayController::_countOfObjectsBeforeChunkAtIndex(NSUInteger chunkIndex) const
{
    return countForChunksInRange(NSMakeRange(0, chunkIndex));
}

void HVFlattenedArrayController::_enumerateChunkedSortedIndexPaths(const NSArray* indexPaths, int order,
    const std::function<void(NSUInteger chunkIndex, const ChunkMap& rows)>& block)
{
    if (!indexPaths)
        return;
    std::vector<NSIndexPath*> sorted;
    for (NSUInteger i = 0; i < indexPaths->count(); ++i)
        sorted.push_back(dyn_cast<NSIndexPath>(indexPaths->objectAtIndex(i)));
    std::erase(sorted, nullptr);
    std::stable_sort(sorted.begin(), sorted.end(), [](NSIndexPath* a, NSIndexPath* b) {
        return a->compare(b) == NSOrderedAscending;
    });
    if (order != 0)
        std::reverse(sorted.begin(), sorted.end());

    NSUInteger currentSection = NSNotFound;
    ChunkMap rows;
    auto flush = [&] {
        if (rows.empty())
            return;
        ChunkMap copy = rows;
        rows.clear();
        block(currentSection, copy);
    };
    for (NSIndexPath* indexPath : sorted) {
        NSUInteger section = static_cast<NSUInteger>(indexPath->section());
        if (section != currentSection) {
            flush();
            currentSection = section;
        }
        rows[static_cast<NSUInteger>(indexPath->row())] = indexPath;
    }
    flush();
}

Ref<NSMutableArray> HVFlattenedArrayController::_processObjects(const NSDictionary* objects, const ChunkMap& chunkMap,
    NSUInteger chunkIndex, NSUInteger countOfObjectsBeforeChunk, HVFlattenedArrayControllerChangeType changeType,
    HVFlattenedArrayControllerChangeList& changeList) const
{
    HVAssertWithConditionText(changeType == HVFlattenedArrayControllerChangeTypeInsert || changeType == HVFlattenedArrayControllerChangeTypeUpdate,
        "(changeType == HVFlattenedArrayControllerChangeTypeInsert || changeType == HVFlattenedArrayControllerChangeTypeUpdate)",
        "Only supports update/insert");
    Ref<NSMutableArray> result = make<NSMutableArray>();
    bool isInsert = changeType == HVFlattenedArrayControllerChangeTypeInsert;
    NSUInteger m = isInsert ? static_cast<NSUInteger>(chunkMap.size()) : 0;
    NSMutableArray* chunk = _chunks[chunkIndex].get();
    NSUInteger c = chunk->count();
    bool last = chunkIndex + 1 < chunkCount();
    for (const auto& [row, indexPath] : chunkMap) {
        NSObject* object = objects->objectForKey(indexPath);
        bool flag = last && c + m == row + 1;
        NSObject* oldObject = isInsert ? nullptr : chunk->objectAtIndex(row);
        bool oldFlag = isInsert ? false : flag;
        result->addObject(object);
        changeList.push_back(makeChange(changeType, countOfObjectsBeforeChunk + row, object, flag, oldObject, oldFlag));
    }
    return result;
}
