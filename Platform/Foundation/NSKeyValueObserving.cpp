// NSKeyValueObserving.cpp: observation info in a side table keyed by the
// observed object.
//
// A registration of an observer for a key path is a chain of links, one per
// key of the path: the first is registered on the observed object for the
// first key, the next on that key's current value for the second key, and so
// on. A change of any link's key reaches the registration; after the change
// the links below the changed one are rebuilt on the new values.
//
// One lock guards the table and the chains. It is never held while user code
// runs (getters, observers, the release of intermediate objects).
#include <Foundation/NSKeyValueObserving.h>

#include "RuntimeInternal.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

NSString* const NSKeyValueChangeKindKey = NSString::constantString("kind");
NSString* const NSKeyValueChangeNewKey = NSString::constantString("new");
NSString* const NSKeyValueChangeOldKey = NSString::constantString("old");
NSString* const NSKeyValueChangeIndexesKey = NSString::constantString("indexes");
NSString* const NSKeyValueChangeNotificationIsPriorKey = NSString::constantString("notificationIsPrior");

namespace {

struct Registration {
    Weak<NSObject> observer; // unretained in effect; skipped once it goes
    Weak<NSObject> object; // the observed object
    Ref<NSString> keyPath;
    NSUInteger options { 0 };
    void* context { nullptr };
    std::atomic<bool> active { true };
};

struct Link {
    std::shared_ptr<Registration> registration;
    NSObject* target { nullptr }; // the object this link is registered on
    Ref<NSObject> retainedTarget; // set below the first link: intermediates stay while observed
    Ref<NSString> key; // the key of the path read on target
    Ref<NSString> rest; // the rest of the path; nil at the last key
    bool isFirst { false };
    // Guarded by the table's lock.
    std::shared_ptr<Link> next;
    bool attached { false };
};

using LinkList = std::vector<std::shared_ptr<Link>>;

struct ObservationTable {
    Lock lock;
    std::unordered_map<const NSObject*, LinkList> links GUARDED_BY(lock);
};

ObservationTable& table()
{
    // Leaked on purpose: objects may be destroyed during exit.
    static auto* shared = new ObservationTable();
    return *shared;
}

// A will-change waiting for its did-change on this thread, with the links it
// found and, per link, the path's value before the change.
struct PendingChange {
    const NSObject* object;
    Ref<NSString> key;
    std::vector<std::pair<std::shared_ptr<Link>, Ref<NSObject>>> links;
};

std::vector<PendingChange>& pendingChanges()
{
    thread_local std::vector<PendingChange> pending;
    return pending;
}

std::pair<Ref<NSString>, Ref<NSString>> splitKeyPath(NSString* keyPath)
{
    NSRange dot = keyPath->rangeOfString(NSSTR("."));
    if (dot.location == NSNotFound)
        return { Ref<NSString>(keyPath), nullptr };
    return { keyPath->substringToIndex(dot.location), keyPath->substringFromIndex(dot.location + 1) };
}

// Builds (without registering) the links of `path` starting at `target`.
// Reads values through key-value coding, so it runs without the lock.
std::shared_ptr<Link> makeLinks(const std::shared_ptr<Registration>& registration, NSObject* target, NSString* path, bool isFirst)
{
    auto link = std::make_shared<Link>();
    link->registration = registration;
    link->target = target;
    if (!isFirst)
        link->retainedTarget = target;
    link->isFirst = isFirst;
    std::tie(link->key, link->rest) = splitKeyPath(path);
    if (link->rest) {
        if (Ref<NSObject> value = target->valueForKey(link->key))
            link->next = makeLinks(registration, value, link->rest, false);
    }
    return link;
}

// With the table locked.
void attach(ObservationTable& shared, const std::shared_ptr<Link>& chain) REQUIRES(shared.lock)
{
    for (std::shared_ptr<Link> link = chain; link; link = link->next) {
        shared.links[link->target].push_back(link);
        link->attached = true;
        link->target->setSideTableFlag(NSObject::HasObservationInfo);
    }
}

// With the table locked. The links go to `garbage`, which the caller drops
// after unlocking: dropping a link may release an intermediate object.
void detach(ObservationTable& shared, const std::shared_ptr<Link>& chain, LinkList& garbage) REQUIRES(shared.lock)
{
    for (std::shared_ptr<Link> link = chain; link; link = link->next) {
        if (!link->attached)
            continue;
        link->attached = false;
        auto found = shared.links.find(link->target);
        if (found != shared.links.end()) {
            LinkList& list = found->second;
            list.erase(std::remove(list.begin(), list.end(), link), list.end());
            if (list.empty()) {
                shared.links.erase(found);
                link->target->clearSideTableFlag(NSObject::HasObservationInfo);
            }
        }
        garbage.push_back(link);
    }
}

bool isSameKey(NSString* a, NSString* b)
{
    return a == b || a->isEqualToString(b);
}

Ref<NSObject> orNull(const Ref<NSObject>& value)
{
    return value ? value : Ref<NSObject>(NSNull::null());
}

enum class Notification { Initial, Prior, Change };

void deliver(const Registration& registration, NSObject* object, Notification kind, const Ref<NSObject>& oldValue, const Ref<NSObject>& newValue)
{
    if (!registration.active.load(std::memory_order_acquire))
        return;
    Ref<NSObject> observer = registration.observer.lock();
    if (!observer)
        return;
    Ref<NSMutableDictionary> change = make<NSMutableDictionary>();
    change->setObject(NSNumber::numberWithUnsignedInteger(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
    if (kind != Notification::Prior && (registration.options & NSKeyValueObservingOptionNew))
        change->setObject(orNull(newValue), NSKeyValueChangeNewKey);
    if (kind != Notification::Initial && (registration.options & NSKeyValueObservingOptionOld))
        change->setObject(orNull(oldValue), NSKeyValueChangeOldKey);
    if (kind == Notification::Prior)
        change->setObject(NSNumber::numberWithBool(true), NSKeyValueChangeNotificationIsPriorKey);
    observer->observeValueForKeyPath(registration.keyPath, object, change, registration.context);
}

// After the link's key changed: moves the rest of the path to the key's new
// value.
void rebuildLinksAfter(const std::shared_ptr<Link>& link)
{
    const std::shared_ptr<Registration>& registration = link->registration;
    Ref<NSObject> value = link->target->valueForKey(link->key);
    std::shared_ptr<Link> chain = value ? makeLinks(registration, value, link->rest, false) : nullptr;

    LinkList garbage;
    ObservationTable& shared = table();
    Locker locker { shared.lock };
    if (!link->attached || !registration->active.load(std::memory_order_acquire)) {
        garbage.push_back(std::move(chain));
        return;
    }
    detach(shared, std::exchange(link->next, chain), garbage);
    attach(shared, chain);
}

void removeRegistration(NSObject* object, NSObject* observer, NSString* keyPath, const void* const* context)
{
    bool found = false;
    {
        LinkList garbage;
        ObservationTable& shared = table();
        Locker locker { shared.lock };
        auto entry = shared.links.find(object);
        if (entry != shared.links.end()) {
            // The latest matching registration goes.
            std::shared_ptr<Link> match;
            for (auto it = entry->second.rbegin(); it != entry->second.rend(); ++it) {
                const Link& link = **it;
                const Registration& registration = *link.registration;
                if (link.isFirst && registration.observer.identity() == observer && isSameKey(registration.keyPath, keyPath)
                    && (!context || registration.context == *context)) {
                    match = *it;
                    break;
                }
            }
            if (match) {
                match->registration->active.store(false, std::memory_order_release);
                detach(shared, match, garbage);
                found = true;
            }
        }
    }
    if (!found) {
        NSException::raise(NSRangeException,
            "Cannot remove an observer <%s %p> for the key path \"%@\" from <%s %p> because it is not registered as an observer.",
            class_getName(object_getClass(observer)), static_cast<const void*>(observer), keyPath, class_getName(object->getClass()),
            static_cast<const void*>(object));
    }
}

}

void NSObject::addObserver(NSObject* observer, NSString* keyPath, NSUInteger options, void* context)
{
    if (!observer || !keyPath)
        return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->object = this;
    registration->keyPath = keyPath->copy();
    registration->options = options;
    registration->context = context;
    std::shared_ptr<Link> chain = makeLinks(registration, this, registration->keyPath, true);
    {
        ObservationTable& shared = table();
        Locker locker { shared.lock };
        attach(shared, chain);
    }
    if (options & NSKeyValueObservingOptionInitial) {
        Ref<NSObject> value = (options & NSKeyValueObservingOptionNew) ? valueForKeyPath(registration->keyPath) : nullptr;
        deliver(*registration, this, Notification::Initial, nullptr, value);
    }
}

void NSObject::removeObserver(NSObject* observer, NSString* keyPath, void* context)
{
    removeRegistration(this, observer, keyPath, &context);
}

void NSObject::removeObserver(NSObject* observer, NSString* keyPath)
{
    removeRegistration(this, observer, keyPath, nullptr);
}

void NSObject::willChangeValueForKey(NSString* key)
{
    if (!key)
        return;
    PendingChange change { this, key, {} };
    LinkList links;
    if (hasSideTableFlag(HasObservationInfo)) {
        ObservationTable& shared = table();
        Locker locker { shared.lock };
        auto entry = shared.links.find(this);
        if (entry != shared.links.end()) {
            for (const std::shared_ptr<Link>& link : entry->second) {
                if (isSameKey(link->key, key))
                    links.push_back(link);
            }
        }
    }
    for (std::shared_ptr<Link>& link : links) {
        const Registration& registration = *link->registration;
        Ref<NSObject> object = registration.object.lock();
        if (!object || !registration.active.load(std::memory_order_acquire))
            continue;
        Ref<NSObject> oldValue;
        if (registration.options & NSKeyValueObservingOptionOld)
            oldValue = object->valueForKeyPath(registration.keyPath);
        if (registration.options & NSKeyValueObservingOptionPrior)
            deliver(registration, object, Notification::Prior, oldValue, nullptr);
        change.links.emplace_back(std::move(link), std::move(oldValue));
    }
    // Pushed even without links, so that nested will/did pairs match.
    pendingChanges().push_back(std::move(change));
}

void NSObject::didChangeValueForKey(NSString* key)
{
    if (!key)
        return;
    std::vector<PendingChange>& pending = pendingChanges();
    auto it = std::find_if(pending.rbegin(), pending.rend(), [&](const PendingChange& change) {
        return change.object == this && isSameKey(change.key, key);
    });
    if (it == pending.rend())
        return;
    PendingChange change = std::move(*it);
    pending.erase(std::next(it).base());

    for (auto& [link, oldValue] : change.links) {
        const Registration& registration = *link->registration;
        if (!registration.active.load(std::memory_order_acquire))
            continue;
        Ref<NSObject> object = registration.object.lock();
        if (!object)
            continue;
        if (link->rest)
            rebuildLinksAfter(link);
        Ref<NSObject> newValue;
        if (registration.options & NSKeyValueObservingOptionNew)
            newValue = object->valueForKeyPath(registration.keyPath);
        deliver(registration, object, Notification::Change, oldValue, newValue);
    }
}

void NSObject::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
{
    NSException::raise(NSInternalInconsistencyException,
        "%@: An -observeValueForKeyPath:ofObject:change:context: message was received but not handled.\nKey path: %@\nObserved object: %@\nChange: %@\nContext: %p",
        this, keyPath, object, change, context);
}

void objc_removeObservationInfoOnDestruction(const NSObject* object)
{
    // Observers still registered are dropped with the object. Links of
    // other registrations cannot be here: those retain their objects.
    LinkList garbage;
    ObservationTable& shared = table();
    Locker locker { shared.lock };
    auto entry = shared.links.find(object);
    if (entry == shared.links.end())
        return;
    LinkList links = entry->second;
    for (const std::shared_ptr<Link>& link : links) {
        link->registration->active.store(false, std::memory_order_release);
        detach(shared, link, garbage);
    }
    shared.links.erase(object);
}
