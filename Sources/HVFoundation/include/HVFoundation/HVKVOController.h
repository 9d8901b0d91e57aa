// HVKVOController.h: key-path observation on behalf of an observer.
//
// Each observer owns one controller; every observation goes through it and
// is delivered to the observer as a block call, as an action message
// (change dictionary first, observed object second) or as the usual
// observeValueForKeyPath() with the caller's context. Destroying the
// controller removes all of its observations, so none outlives its owner.
// One process-wide shared controller is the platform-level observer and
// hands each change to the controller that asked for it.
//
// Threads: observing and unobserving may be called from any thread. Changes
// are delivered on the thread where the observed property changed, with no
// lock held; an observer being destroyed meanwhile gets a delivery whole or
// not at all.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/NSObject.h>

#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

class NSDictionary;
class _HVKVOInfo;

class HVKVOController : public NSObject {
    OBJC_CLASS(HVKVOController, NSObject)
public:
    // (observer, observed object, change dictionary)
    using Block = std::function<void(NSObject* observer, NSObject* object, NSDictionary* change)>;

    // initWithObserver:retainObserved:. With `retainObserved`, observed
    // objects are kept alive until they are unobserved.
    explicit HVKVOController(NSObject* observer, bool retainObserved = true);
    ~HVKVOController() override;
    // controllerWithObserver:
    static Ref<HVKVOController> controllerWithObserver(NSObject* observer);

    // The three observe forms do nothing for a nil object, an empty key path
    // or a missing block or action. A second observation of the same object
    // and key path is refused; the first stays in force.
    void observe(NSObject* object, NSString* keyPath, NSUInteger options, Block block) EXCLUDES(m_lock);
    void observe(NSObject* object, NSString* keyPath, NSUInteger options, SEL action) EXCLUDES(m_lock);
    void observe(NSObject* object, NSString* keyPath, NSUInteger options, void* context) EXCLUDES(m_lock);
    void unobserve(NSObject* object, NSString* keyPath) EXCLUDES(m_lock);
    void unobserve(NSObject* object) EXCLUDES(m_lock);
    void unobserveAll() EXCLUDES(m_lock);

    // Nil once the observer is gone.
    Ref<NSObject> observer() const { return m_observer.lock(); }

    // HVObservationManager.
    void observeObject(NSObject* object, NSString* keyPath, NSUInteger options, void* context) { observe(object, keyPath, options, context); }
    void observeObject(NSObject* object, NSString* keyPath, NSUInteger options, SEL action) { observe(object, keyPath, options, action); }
    void unobserveObject(NSObject* object) { unobserve(object); }
    void unobserveObject(NSObject* object, NSString* keyPath) { unobserve(object, keyPath); }
    // The action is not looked at: the key path's observation goes.
    void unobserveObject(NSObject* object, NSString* keyPath, SEL) { unobserve(object, keyPath); }
    // observeObject:options:actionsAndKeyPaths: pairs of action and key path,
    // ending at the first nil action. Each key path must be a string.
    void observeObject(NSObject* object, NSUInteger options, std::initializer_list<std::pair<SEL, NSObject*>> actionsAndKeyPaths);

    Ref<NSString> debugDescription() const override;

private:
    struct ObservedObject {
        Ref<NSObject> strongObject; // when observed objects are retained
        Weak<NSObject> weakObject;
        std::vector<Ref<_HVKVOInfo>> infos; // one per key path
    };

    void observe(NSObject* object, Ref<_HVKVOInfo> info) EXCLUDES(m_lock);
    // The entry of a live object, or end(); drops an entry whose object died.
    std::unordered_map<const NSObject*, ObservedObject>::iterator findObservedObject(NSObject* object) REQUIRES(m_lock);

    Weak<NSObject> m_observer;
    const bool m_retainsObserved;
    std::unordered_map<const NSObject*, ObservedObject> m_objectInfosMap GUARDED_BY(m_lock);
    mutable Mutex m_lock;
};
