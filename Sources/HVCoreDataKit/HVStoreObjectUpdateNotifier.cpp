// HVStoreObjectUpdateNotifier.cpp: the registry of single-object observers.
#include <HVCoreDataKit/HVStoreObjectUpdateNotifier.h>

#include <HVCoreDataKit/HVCoreDataExtras.h>

#include <HVBase/HVAssert.h>

#include <CoreData/NSManagedObject.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSObjCRuntime.h>

#include <algorithm>
#include <atomic>

OBJC_REGISTER_CLASS(HVStoreObjectUpdateNotifier)

namespace {
std::atomic<HVStoreObjectUpdateNotifier*> s_shared { nullptr };
}

HVStoreObjectUpdateNotifier* HVStoreObjectUpdateNotifier::sharedInstance()
{
    static HVStoreObjectUpdateNotifier* const shared = [] {
        HVStoreObjectUpdateNotifier* made = make<HVStoreObjectUpdateNotifier>().leakRef();
        s_shared.store(made, std::memory_order_release);
        return made;
    }();
    return shared;
}

HVStoreObjectUpdateNotifier* HVStoreObjectUpdateNotifier::existingInstance()
{
    return s_shared.load(std::memory_order_acquire);
}

void HVStoreObjectUpdateNotifier::addObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    if (!object || !observer.object())
        return;
    Locker locker { m_lock };
    Entry& entry = m_map[object];
    if (!entry.object)
        entry.object = object;
    entry.observers.push_back({ observer.object(), observer.get() });
}

void HVStoreObjectUpdateNotifier::removeObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    Ref<NSManagedObject> released;
    Locker locker { m_lock };
    auto found = m_map.find(object);
    if (found == m_map.end())
        return;
    std::erase(found->second.observers, Observer { observer.object(), observer.get() });
    if (found->second.observers.empty()) {
        released = std::move(found->second.object);
        m_map.erase(found);
    }
}

void HVStoreObjectUpdateNotifier::assertAndRemoveObject(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    Ref<NSManagedObject> released;
    {
        Locker locker { m_lock };
        auto found = m_map.find(object);
        if (found == m_map.end())
            return;
        std::vector<Observer>& observers = found->second.observers;
        auto occurrence = std::find(observers.begin(), observers.end(), Observer { observer.object(), observer.get() });
        if (occurrence == observers.end())
            return;
        observers.erase(occurrence);
        if (observers.empty()) {
            released = std::move(found->second.object);
            m_map.erase(found);
        }
    }
    HVFailAssert("unexpected observation -- %@ observing %@", observer.object(), object);
}

std::vector<Id<HVStoreObjectUpdateObserver>> HVStoreObjectUpdateNotifier::observersForObject(NSManagedObject* object)
{
    std::vector<Id<HVStoreObjectUpdateObserver>> observers;
    Locker locker { m_lock };
    auto found = m_map.find(object);
    if (found != m_map.end()) {
        for (const Observer& observer : found->second.observers)
            observers.push_back(Id<HVStoreObjectUpdateObserver>(observer.object));
    }
    return observers;
}

void HVStoreObjectUpdateNotifier::contextDidUpdateObjectIDs(NSManagedObjectContext* context, NSObject* objectIDs)
{
    if (!context || !objectIDs)
        return;
    Ref<NSArray> objects = hv::objectsRegisteredForIDs(context, objectIDs);
    for (NSObject* element : *objects) {
        auto* object = cast<NSManagedObject>(element);
        for (const Id<HVStoreObjectUpdateObserver>& observer : observersForObject(object))
            observer->hv_storeObjectDidUpdate(object);
    }
}

Ref<NSString> HVStoreObjectUpdateNotifier::debugDescription() const
{
    Locker locker { m_lock };
    double load = m_map.bucket_count() ? m_map.load_factor() : 0;
    return NSString::stringWithFormat("<%@:%p observing:%d load:%f>", NSStringFromClass(getClass()).get(), this, static_cast<int>(m_map.size()), load);
}

namespace hv {

void addUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    if (HVStoreObjectUpdateNotifier* notifier = HVStoreObjectUpdateNotifier::existingInstance())
        notifier->addObject(object, observer);
}

void removeUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    if (HVStoreObjectUpdateNotifier* notifier = HVStoreObjectUpdateNotifier::existingInstance())
        notifier->removeObject(object, observer);
}

std::vector<Id<HVStoreObjectUpdateObserver>> updateObservers(NSManagedObject* object)
{
    HVStoreObjectUpdateNotifier* notifier = HVStoreObjectUpdateNotifier::existingInstance();
    return notifier ? notifier->observersForObject(object) : std::vector<Id<HVStoreObjectUpdateObserver>>();
}

void assertAndRemoveUpdateObserver(NSManagedObject* object, const Id<HVStoreObjectUpdateObserver>& observer)
{
    if (HVStoreObjectUpdateNotifier* notifier = HVStoreObjectUpdateNotifier::existingInstance())
        notifier->assertAndRemoveObject(object, observer);
}

} // namespace hv
