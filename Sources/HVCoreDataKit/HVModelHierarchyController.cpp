// HVModelHierarchyController.cpp: sections, batches and their change
// reports.
#include <HVCoreDataKit/HVModelHierarchyController.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSPredicate.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

OBJC_REGISTER_CLASS(HVModelHierarchyController)

namespace modelhierarchy {

// The requests of one open batch, with each deleted or updated object's
// path before the batch.
struct PendingChanges {
    std::vector<Ref<NSObject>> deletes;
    std::vector<Ref<NSObject>> inserts;
    // Ordered by their paths before the batch.
    std::vector<Ref<NSObject>> updates;
    std::unordered_set<const NSObject*> deleted;
    std::unordered_set<const NSObject*> inserted;
    std::unordered_map<const NSObject*, Ref<NSIndexPath>> paths;

    NSIndexPath* indexPathForObject(const NSObject* object) const
    {
        auto found = paths.find(object);
        return found == paths.end() ? nullptr : found->second.get();
    }
};

} // namespace modelhierarchy

using modelhierarchy::PendingChanges;

namespace {

struct SectionChange {
    Ref<HVModelHierarchySection> section;
    NSUInteger index;
    NSUInteger changeType;
};

struct ObjectChange {
    Ref<NSString> sectionName;
    Ref<NSObject> object;
    Ref<NSIndexPath> indexPath;
    NSUInteger changeType;
};

bool samePath(NSIndexPath* a, NSIndexPath* b)
{
    return a == b || (a && b && a->compare(b) == NSOrderedSame);
}

} // namespace

HVModelHierarchyController::HVModelHierarchyController(NSPredicate* filterPredicate, NSArray* sortDescriptors, NSString* sectionNameKeyPath)
    : m_filterPredicate(filterPredicate)
    , m_sortDescriptors(sortDescriptors ? Ref<NSArray>(cast<NSArray>(sortDescriptors->copy().get())) : nullptr)
    , m_sectionNameKeyPath(sectionNameKeyPath ? sectionNameKeyPath->copy() : nullptr)
    , m_sectionNameToSectionMap(NSMutableDictionary::dictionary())
{
    if (m_sectionNameKeyPath) {
        if (!m_sortDescriptors || !m_sortDescriptors->count())
            m_sortDescriptors = NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(m_sectionNameKeyPath, true));
        m_sectionInfoSet = NSOrderedSet::orderedSet();
    } else {
        m_defaultSection = make<HVModelHierarchySection>(nullptr, nullptr);
        m_sectionNameToSectionMap->setObject(m_defaultSection, NSNull::null());
        m_sectionInfoSet = NSOrderedSet::orderedSetWithObjects({ m_defaultSection.get() });
    }
}

HVModelHierarchyController::~HVModelHierarchyController() = default;

NSComparisonResult HVModelHierarchyController::compareObjects(NSObject* a, NSObject* b) const
{
    if (!m_sortDescriptors)
        return NSOrderedSame;
    for (NSObject* descriptor : *m_sortDescriptors) {
        NSComparisonResult result = cast<NSSortDescriptor>(descriptor)->compareObject(a, b);
        if (result != NSOrderedSame)
            return result;
    }
    return NSOrderedSame;
}

bool HVModelHierarchyController::passesFilter(NSObject* object) const
{
    return !m_filterPredicate || m_filterPredicate->evaluateWithObject(object);
}

// MARK: - Finding objects in a set of sections

namespace {

struct Sections {
    NSOrderedSet* set;
    NSDictionary* map;
};

Ref<NSString> sectionKey(NSObject* object, NSString* keyPath)
{
    Ref<NSObject> value = object->valueForKeyPath(keyPath);
    return value ? value->description() : nullptr;
}

HVModelHierarchySection* sectionOfObject(NSObject* object, const Sections& sections, NSString* keyPath)
{
    if (keyPath) {
        if (Ref<NSString> key = sectionKey(object, keyPath)) {
            auto* section = cast<HVModelHierarchySection>(sections.map->objectForKey(key));
            if (section && section->objectSet()->containsObject(object))
                return section;
        }
    }
    for (NSObject* element : *sections.set) {
        auto* section = cast<HVModelHierarchySection>(element);
        if (section->objectSet()->containsObject(object))
            return section;
    }
    return nullptr;
}

Ref<NSIndexPath> indexPathOfObject(NSObject* object, const Sections& sections, NSString* keyPath)
{
    HVModelHierarchySection* section = sectionOfObject(object, sections, keyPath);
    if (!section)
        return nullptr;
    NSUInteger row = section->objectSet()->indexOfObject(object);
    if (row == NSNotFound)
        return nullptr;
    return NSIndexPath::indexPathForRow(static_cast<NSInteger>(row), static_cast<NSInteger>(sections.set->indexOfObject(section)));
}

} // namespace

Ref<NSArray> HVModelHierarchyController::arrangedObjects()
{
    if (!m_memoizedArrangedObjects) {
        Ref<NSMutableArray> objects = NSMutableArray::arrayWithCapacity(countOfArrangedObjects());
        for (NSObject* section : *m_sectionInfoSet)
            objects->addObjectsFromArray(cast<HVModelHierarchySection>(section)->objects());
        m_memoizedArrangedObjects = objects;
    }
    return m_memoizedArrangedObjects;
}

NSUInteger HVModelHierarchyController::countOfArrangedObjects() const
{
    NSUInteger count = 0;
    for (NSObject* section : *m_sectionInfoSet)
        count += cast<HVModelHierarchySection>(section)->numberOfObjects();
    return count;
}

Ref<NSIndexPath> HVModelHierarchyController::indexPathOfArrangedObject(NSObject* object) const
{
    return object ? indexPathOfObject(object, { m_sectionInfoSet, m_sectionNameToSectionMap }, m_sectionNameKeyPath) : nullptr;
}

NSObject* HVModelHierarchyController::objectInArrangedObjectsAtIndexPath(NSIndexPath* indexPath) const
{
    auto* section = cast<HVModelHierarchySection>(m_sectionInfoSet->objectAtIndex(static_cast<NSUInteger>(indexPath->section())));
    return section->objectSet()->objectAtIndex(static_cast<NSUInteger>(indexPath->row()));
}

NSUInteger HVModelHierarchyController::countOfObjectsInSection(NSUInteger section) const
{
    return cast<HVModelHierarchySection>(m_sectionInfoSet->objectAtIndex(section))->numberOfObjects();
}

Ref<NSArray> HVModelHierarchyController::objectsInSection(NSUInteger section) const
{
    return cast<HVModelHierarchySection>(m_sectionInfoSet->objectAtIndex(section))->objects();
}

// MARK: - Requests

void HVModelHierarchyController::addObject(NSObject* object)
{
    if (passesFilter(object))
        addObjectUnfiltered(object);
}

void HVModelHierarchyController::addObjectUnfiltered(NSObject* object)
{
    Ref<NSIndexPath> path = indexPathOfArrangedObject(object);
    recordGuarded(object, path ? Request::Update : Request::Insert, path);
}

void HVModelHierarchyController::removeObject(NSObject* object)
{
    if (Ref<NSIndexPath> path = indexPathOfArrangedObject(object))
        recordGuarded(object, Request::Delete, path);
}

void HVModelHierarchyController::updateObject(NSObject* object)
{
    Ref<NSIndexPath> path = indexPathOfArrangedObject(object);
    bool passes = passesFilter(object);
    if (passes && path)
        recordGuarded(object, Request::Update, path);
    else if (passes)
        addObject(object);
    else if (path)
        removeObject(object);
}

void HVModelHierarchyController::recordGuarded(NSObject* object, Request request, NSIndexPath* indexPath)
{
    HVAssert(!m_hasChange, "attempt to change model list controller inside delegate/KVO");
    m_hasChange = true;
    beginUpdate();
    HVAssert(m_pendingChanges, "Unexpected change outside of a batch");
    if (m_pendingChanges) {
        PendingChanges& changes = *m_pendingChanges;
        HVAssert(object->hash() == object->NSObject::hash(), "Implementation currently relies on the hashcode being mapped to the pointer.");
        switch (request) {
        case Request::Insert:
            if (changes.inserted.insert(object).second)
                changes.inserts.push_back(Ref<NSObject>(object));
            break;
        case Request::Delete:
            HVAssert(indexPath, "Delete to existing object must contain indexPath");
            changes.paths[object] = indexPath;
            if (changes.deleted.insert(object).second)
                changes.deletes.push_back(Ref<NSObject>(object));
            break;
        case Request::Update: {
            HVAssert(indexPath, "Update to existing object must contain indexPath");
            if (changes.paths.count(object) && std::find(changes.updates.begin(), changes.updates.end(), object) != changes.updates.end())
                break;
            changes.paths[object] = indexPath;
            auto place = std::upper_bound(changes.updates.begin(), changes.updates.end(), indexPath, [&](NSIndexPath* path, const Ref<NSObject>& other) {
                NSIndexPath* otherPath = changes.indexPathForObject(other);
                return path && otherPath && path->compare(otherPath) == NSOrderedAscending;
            });
            changes.updates.insert(place, Ref<NSObject>(object));
            break;
        }
        }
    }
    endUpdate();
    HVAssert(m_hasChange, "attempt to change model list controller inside delegate/KVO");
    m_hasChange = false;
}

void HVModelHierarchyController::beginUpdate()
{
    if (m_updateCounter++)
        return;
    HVAssert(!m_pendingChanges, "There should be no pending changes when the update batch begins");
    m_pendingChanges = std::make_unique<PendingChanges>();
    if (Id<HVModelHierarchyControllerDelegate> delegate = m_delegate.lock())
        delegate->modelHierarchyControllerWillChangeContent(this);
}

void HVModelHierarchyController::endUpdate()
{
    if (!m_updateCounter) {
        HVFailAssert("Mismatched begin/end update calls");
        return;
    }
    if (--m_updateCounter)
        return;
    std::unique_ptr<PendingChanges> changes = std::move(m_pendingChanges);
    if (changes)
        processPendingChanges(*changes);
    if (Id<HVModelHierarchyControllerDelegate> delegate = m_delegate.lock())
        delegate->modelHierarchyControllerDidChangeContent(this);
}

// MARK: - Processing a batch

void HVModelHierarchyController::processPendingChanges(const PendingChanges& changes)
{
    Id<HVModelHierarchyControllerDelegate> delegate = m_delegate.lock();
    NSString* keyPath = m_sectionNameKeyPath;
    Ref<NSMutableOrderedSet> set = NSMutableOrderedSet::orderedSet();
    Ref<NSMutableDictionary> map = NSMutableDictionary::dictionary();
    for (NSObject* element : *m_sectionInfoSet) {
        Ref<NSObject> copy = element->copy();
        auto* section = cast<HVModelHierarchySection>(copy.get());
        set->addObject(section);
        map->setObject(section, section->name() ? static_cast<NSObject*>(section->name()) : NSNull::null());
    }
    Sections sections { set, map };
    std::vector<SectionChange> sectionChanges;
    std::vector<ObjectChange> objectChanges;
    std::vector<Ref<HVModelHierarchySection>> affected;
    auto addAffected = [&](HVModelHierarchySection* section) {
        if (std::find(affected.begin(), affected.end(), section) == affected.end())
            affected.push_back(Ref<HVModelHierarchySection>(section));
    };

    auto deleteObject = [&](NSObject* object, NSIndexPath* indexPath, ObjectChange* change) -> HVModelHierarchySection* {
        HVModelHierarchySection* section = sectionOfObject(object, sections, keyPath);
        if (!section) {
            HVFailAssert("Deletes require an existing object");
            return nullptr;
        }
        section->objectSet()->removeObject(object);
        *change = { section->name(), Ref<NSObject>(object), indexPath, NSFetchedResultsChangeDelete };
        return section;
    };

    // The object's new path, or nil when it has no place; a section made
    // for it goes into *sectionChange.
    auto insertObject = [&](NSObject* object, std::optional<SectionChange>* sectionChange) -> Ref<NSIndexPath> {
        Ref<NSObject> key;
        Ref<NSString> name;
        if (keyPath) {
            name = sectionKey(object, keyPath);
            if (!name)
                return nullptr;
            key = name;
        } else
            key = NSNull::null();
        auto* section = cast<HVModelHierarchySection>(map->objectForKey(key));
        if (!section) {
            Ref<NSString> title = delegate ? delegate->modelHierarchyControllerSectionIndexTitleForSectionName(this, name) : nullptr;
            Ref<HVModelHierarchySection> made = make<HVModelHierarchySection>(name, title);
            map->setObject(made, key);
            set->addObject(made);
            section = made.get();
            *sectionChange = SectionChange { made, NSNotFound, NSFetchedResultsChangeInsert };
        }
        NSMutableOrderedSet* objects = section->objectSet();
        if (objects->containsObject(object)) {
            HVFailAssert("Tried to double-insert a %@ object", NSStringFromClass(object_getClass(object)).get());
            return nullptr;
        }
        NSUInteger low = 0;
        NSUInteger high = objects->count();
        while (low < high) {
            NSUInteger middle = low + (high - low) / 2;
            if (compareObjects(object, objects->objectAtIndex(middle)) == NSOrderedAscending)
                high = middle;
            else
                low = middle + 1;
        }
        objects->insertObject(object, low);
        return indexPathOfObject(object, sections, keyPath);
    };

    // 1. Deletes.
    for (const Ref<NSObject>& object : changes.deletes) {
        ObjectChange change;
        if (HVModelHierarchySection* section = deleteObject(object, changes.indexPathForObject(object), &change)) {
            objectChanges.push_back(change);
            addAffected(section);
        }
    }

    // 2. Updated objects out, from the back.
    struct TakenOut {
        Ref<NSIndexPath> before;
        std::optional<ObjectChange> deleteChange;
    };
    std::unordered_map<const NSObject*, TakenOut> takenOut;
    for (auto object = changes.updates.rbegin(); object != changes.updates.rend(); ++object) {
        TakenOut& entry = takenOut[object->get()];
        entry.before = indexPathOfObject(*object, sections, keyPath);
        ObjectChange change;
        if (HVModelHierarchySection* section = deleteObject(*object, changes.indexPathForObject(*object), &change)) {
            addAffected(section);
            entry.deleteChange = change;
        }
    }

    // 3. And back in, from the front.
    for (const Ref<NSObject>& object : changes.updates) {
        TakenOut& entry = takenOut[object.get()];
        std::optional<SectionChange> sectionChange;
        Ref<NSIndexPath> after = insertObject(object, &sectionChange);
        if (after) {
            NSUInteger type = samePath(entry.before, after) ? NSFetchedResultsChangeUpdate : NSFetchedResultsChangeMove;
            HVModelHierarchySection* section = sectionOfObject(object, sections, keyPath);
            objectChanges.push_back({ section->name(), object, changes.indexPathForObject(object), type });
            if (sectionChange)
                sectionChanges.push_back(*sectionChange);
        } else if (entry.deleteChange)
            objectChanges.push_back(*entry.deleteChange);
        else
            HVFailAssert("Tried to delete object on update without change information: %@", object.get());
    }

    // 4. Inserts.
    for (const Ref<NSObject>& object : changes.inserts) {
        std::optional<SectionChange> sectionChange;
        if (!insertObject(object, &sectionChange))
            continue;
        if (sectionChange)
            sectionChanges.push_back(*sectionChange);
        HVModelHierarchySection* section = sectionOfObject(object, sections, keyPath);
        objectChanges.push_back({ section->name(), object, nullptr, NSFetchedResultsChangeInsert });
    }

    // 5. Emptied sections go, except the nameless one of a controller
    // without a key path.
    for (const Ref<HVModelHierarchySection>& section : affected) {
        if (section->numberOfObjects() || (!keyPath && !section->name()))
            continue;
        NSUInteger index = m_sectionInfoSet->indexOfObject(section);
        HVAssert(index != NSNotFound, "Expected to find sectionInfo in _sectionInfoSet");
        sectionChanges.push_back({ section, index, NSFetchedResultsChangeDelete });
        map->removeObjectForKey(section->name() ? static_cast<NSObject*>(section->name()) : NSNull::null());
        set->removeObject(section);
    }

    // 6, 7. New sections take their place by their first objects.
    for (const SectionChange& change : sectionChanges) {
        if (change.changeType == NSFetchedResultsChangeInsert)
            set->removeObject(change.section);
    }
    for (const SectionChange& change : sectionChanges) {
        if (change.changeType != NSFetchedResultsChangeInsert)
            continue;
        NSObject* first = change.section->numberOfObjects() ? change.section->objectSet()->objectAtIndex(0) : nullptr;
        HVAssert(first, "Section contents necessary for sorting");
        NSUInteger low = 0;
        NSUInteger high = set->count();
        while (first && low < high) {
            NSUInteger middle = low + (high - low) / 2;
            auto* other = cast<HVModelHierarchySection>(set->objectAtIndex(middle));
            NSObject* otherFirst = other->numberOfObjects() ? other->objectSet()->objectAtIndex(0) : nullptr;
            HVAssert(otherFirst, "Section contents necessary for sorting");
            if (otherFirst && compareObjects(first, otherFirst) == NSOrderedAscending)
                high = middle;
            else
                low = middle + 1;
        }
        set->insertObject(change.section, low);
    }

    // 8. Section changes.
    for (const SectionChange& change : sectionChanges) {
        NSUInteger index = change.index;
        if (change.changeType == NSFetchedResultsChangeInsert)
            index = set->indexOfObject(change.section);
        else if (change.changeType != NSFetchedResultsChangeDelete) {
            HVFailAssert("Invalid change type for a section");
            continue;
        }
        if (delegate)
            delegate->modelHierarchyControllerDidChangeSection(this, change.section, index, change.changeType);
    }

    // 9. Object changes.
    for (const ObjectChange& change : objectChanges) {
        if (!delegate)
            break;
        switch (change.changeType) {
        case NSFetchedResultsChangeMove:
        case NSFetchedResultsChangeUpdate: {
            Ref<NSIndexPath> after = indexPathOfObject(change.object, sections, keyPath);
            NSUInteger type = samePath(change.indexPath, after) ? change.changeType : NSFetchedResultsChangeMove;
            delegate->modelHierarchyControllerDidChangeObject(this, change.object, change.indexPath, type, after);
            break;
        }
        case NSFetchedResultsChangeInsert:
            delegate->modelHierarchyControllerDidChangeObject(this, change.object, nullptr, NSFetchedResultsChangeInsert, indexPathOfObject(change.object, sections, keyPath));
            break;
        case NSFetchedResultsChangeDelete:
            delegate->modelHierarchyControllerDidChangeObject(this, change.object, change.indexPath, NSFetchedResultsChangeDelete, nullptr);
            break;
        }
    }

    // 10. Commit.
    m_sectionInfoSet = set;
    m_sectionNameToSectionMap = map;
    m_memoizedArrangedObjects = nullptr;
    if (!keyPath)
        m_defaultSection = cast<HVModelHierarchySection>(map->objectForKey(NSNull::null()));
}
