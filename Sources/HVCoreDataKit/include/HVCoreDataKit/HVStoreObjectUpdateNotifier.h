// HVStoreObjectUpdateNotifier.h: observers of single managed objects, told
// when a context saves or merges an update of their object. One per
// process; any thread. Observers are not retained: remove them before they
// go. They are called on the queue of the context saved or merged, outside
// the notifier's lock (they may add or remove observations meanwhile).
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Id.h>
#include <ObjC/Lock.h>

#include <unordered_map>
#include <vector>

class NSArray;
class NSManagedObject;
class NSManagedObjectContext;

class HVStoreObjectUpdateObserver {
    OBJC_PROTOCOL(HVStoreObjectUpdateObserver)
public:
    virtual ~HVStoreObjectUpdateObserver() = default;
    virtual void hv_storeObjectDidUpdate(NSManagedObject* object) = 0;
};

class HVStoreObjectUpdateNotifier : public NSObject {
    OBJC_CLASS(HVStoreObjectUpdateNotifier, NSObject)
public:
    // Made on the first call (the first store makes it).
    static HVStoreObjectUpdateNotifier* sharedInstance();
    // The shared notifier once made; nil before.
    static HVStoreObjectUpdateNotifier* existingInstance();

    // Appends the observer (twice added, twice told).
    void addObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer) EXCLUDES(m_lock);
    // Removes every occurrence.
    void removeObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer) EXCLUDES(m_lock);
    // An observer still registered is a fault of its owner: asserts and
    // removes that occurrence.
    void assertAndRemoveObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer) EXCLUDES(m_lock);
    // The observers in order; empty when none.
    std::vector<Id<HVStoreObjectUpdateObserver>> observersForObject(NSManagedObject* object) EXCLUDES(m_lock);
    // Tells the observers of the objects of these IDs that the context has
    // registered.
    void contextDidUpdateObjectIDs(NSManagedObjectContext* context, NSObject* objectIDs) EXCLUDES(m_lock);

    Ref<NSString> debugDescription() const override EXCLUDES(m_lock);

private:
    // Observers are held by address, not retained.
    struct Observer {
        NSObject* object;
        HVStoreObjectUpdateObserver* interface;
        bool operator==(const Observer& other) const { return object == other.object; }
    };
    struct Entry {
        Ref<NSManagedObject> object;
        std::vector<Observer> observers;
    };
    mutable Lock m_lock;
    // An entry goes with its last observer.
    std::unordered_map<const NSManagedObject*, Entry> m_map GUARDED_BY(m_lock);
};

// Observation of one object through the shared notifier; nothing before
// the notifier exists.
namespace hv {
void addUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer);
void removeUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer);
std::vector<Id<HVStoreObjectUpdateObserver>> updateObservers(NSManagedObject* object);
void assertAndRemoveUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer);
} // namespace hv
