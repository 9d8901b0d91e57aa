// MethodTables.cpp: method tables, the per-class lookup cache and dynamic
// sends.
//
// A send looks the selector up in the receiver's class cache: an open-
// addressing table from selector to method entry (or to "none"), read
// without locks. A miss walks the class chain's tables under their locks and
// records the answer. Adding an entry to any table (which can shadow an
// inherited one) makes every cache stale through one global epoch; changing
// an entry's implementation does not, since caches hold entries, whose
// implementation records are read atomically at each send. Replaced caches
// and records are kept for the process: a reader may still be using one.
#include "MethodTable.h"

#include "RuntimeInternal.h"

#include <ObjC/Lock.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <Foundation/NSException.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

// MARK: - Entries and tables

namespace {

// What the runtime replaced but readers may still hold.
struct Retired {
    Lock lock;
    std::vector<std::unique_ptr<const ObjCMethodImplementation>> implementations GUARDED_BY(lock);
    std::vector<ObjCMethodCache*> caches GUARDED_BY(lock);
};

Retired& retired()
{
    static Retired* const shared = new Retired;
    return *shared;
}

}

ObjCMethod::ObjCMethod(SEL name, std::shared_mutex* tableLock, ObjCMethodImplementation implementation)
    : name(name)
    , tableLock(tableLock)
    , current(new ObjCMethodImplementation(std::move(implementation)))
    , send(current.load(std::memory_order_relaxed)->send)
{
}

void ObjCMethod::publish(ObjCMethodImplementation replacement)
{
    ObjCSendFunction replacementSend = replacement.send;
    const ObjCMethodImplementation* old = current.exchange(new ObjCMethodImplementation(std::move(replacement)), std::memory_order_acq_rel);
    send.store(replacementSend, std::memory_order_release);
    Retired& shared = retired();
    Locker locker { shared.lock };
    shared.implementations.emplace_back(old);
}

void ObjCClass::MethodTable::add(SEL selector, ObjCMethodImplementation implementation)
{
    methods.try_emplace(selector, selector, &lock, std::move(implementation));
}

void ObjCClass::MethodTable::add(const ObjCMethodEntry& entry)
{
    add(sel_registerName(entry.selector), { entry.implementation, entry.send, entry.typed, entry.classImplementation });
}

ObjCMethod* ObjCClass::MethodTable::find(SEL selector)
{
    std::shared_lock reader(lock);
    auto it = methods.find(selector);
    return it == methods.end() ? nullptr : &it->second;
}

// MARK: - The lookup cache

struct ObjCMethodCache {
    struct Slot {
        std::atomic<const char*> selector { nullptr };
        // Null while the slot is being filled.
        std::atomic<ObjCMethod*> method { nullptr };
    };

    uint64_t epoch;
    uint32_t mask;
    std::atomic<uint32_t> occupied { 0 };
    Slot slots[1];

    static ObjCMethodCache* create(uint64_t epoch, uint32_t capacity)
    {
        size_t bytes = sizeof(ObjCMethodCache) + (capacity - 1) * sizeof(Slot);
        void* memory = ::operator new(bytes);
        auto* cache = new (memory) ObjCMethodCache { epoch, capacity - 1, {}, {} };
        for (uint32_t i = 1; i < capacity; ++i)
            new (&cache->slots[i]) Slot;
        return cache;
    }
    uint32_t capacity() const { return mask + 1; }
};

namespace {

std::atomic<uint64_t> methodEpoch { 1 };

// The answer "no class of the chain has it", as a cached entry (never
// dereferenced).
ObjCMethod* const absentMethod = reinterpret_cast<ObjCMethod*>(alignof(ObjCMethod));

inline uint32_t slotOf(const char* selector, uint32_t mask)
{
    auto bits = reinterpret_cast<uintptr_t>(selector);
    return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

// The cached entry, null on a miss.
inline ObjCMethod* probe(const ObjCMethodCache* cache, const char* selector)
{
    uint32_t mask = cache->mask;
    for (uint32_t i = slotOf(selector, mask), tries = 0; tries <= mask; i = (i + 1) & mask, ++tries) {
        const char* key = cache->slots[i].selector.load(std::memory_order_acquire);
        if (key == selector)
            return cache->slots[i].method.load(std::memory_order_acquire);
        if (!key)
            return nullptr;
    }
    return nullptr;
}

// Claims a slot; false when the cache is too full.
bool insert(ObjCMethodCache* cache, const char* selector, ObjCMethod* method)
{
    if ((cache->occupied.load(std::memory_order_relaxed) + 1) * 4 > cache->capacity() * 3)
        return false;
    uint32_t mask = cache->mask;
    for (uint32_t i = slotOf(selector, mask), tries = 0; tries <= mask; i = (i + 1) & mask, ++tries) {
        const char* key = cache->slots[i].selector.load(std::memory_order_acquire);
        if (!key && cache->slots[i].selector.compare_exchange_strong(key, selector, std::memory_order_acq_rel)) {
            cache->slots[i].method.store(method, std::memory_order_release);
            cache->occupied.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (key == selector)
            return true; // another thread records the same answer
    }
    return false;
}

void retire(ObjCMethodCache* cache)
{
    if (!cache)
        return;
    Retired& shared = retired();
    Locker locker { shared.lock };
    shared.caches.push_back(cache);
}

}

void objc_invalidateMethodCaches()
{
    methodEpoch.fetch_add(1, std::memory_order_acq_rel);
}

struct ObjCMethodCacheAccess {
    static ObjCMethodCache* cacheOf(Class cls) { return cls->m_methodCache.load(std::memory_order_acquire); }
};

// The cached answer, or `absentMethod` for a cached "none", or null on a
// miss (or a stale cache).
static inline ObjCMethod* lookUpCached(Class cls, const char* selector, uint64_t epoch)
{
    ObjCMethodCache* cache = ObjCMethodCacheAccess::cacheOf(cls);
    if (!cache || cache->epoch != epoch)
        return nullptr;
    return probe(cache, selector);
}

ObjCMethod* objc_lookUpMethodSlowly(Class cls, SEL selector, uint64_t epoch)
{
    const char* key = selector.name();
    ObjCMethodCache* cache = cls->m_methodCache.load(std::memory_order_acquire);

    // The answer of the tables as they were at `epoch`: cached only in a
    // cache of that epoch, which readers drop once the epoch moves on.
    ObjCMethod* method = nullptr;
    for (Class level = cls; level && !method; level = level->m_superclass)
        method = level->m_methods->find(selector);
    ObjCMethod* answer = method ? method : absentMethod;
    for (;;) {
        if (!cache || cache->epoch != epoch) {
            if (cache && cache->epoch > epoch)
                break; // a newer cache: this answer may be stale
            ObjCMethodCache* fresh = ObjCMethodCache::create(epoch, 16);
            insert(fresh, key, answer);
            if (cls->m_methodCache.compare_exchange_strong(cache, fresh, std::memory_order_acq_rel)) {
                retire(cache);
                break;
            }
            fresh->~ObjCMethodCache();
            ::operator delete(fresh);
            continue; // `cache` now holds what another thread published
        }
        if (insert(cache, key, answer))
            break;
        // Full: a cache twice the size with what is there and the answer.
        ObjCMethodCache* larger = ObjCMethodCache::create(epoch, cache->capacity() * 2);
        for (uint32_t i = 0; i < cache->capacity(); ++i) {
            const char* slotKey = cache->slots[i].selector.load(std::memory_order_acquire);
            ObjCMethod* slotMethod = cache->slots[i].method.load(std::memory_order_acquire);
            if (slotKey && slotMethod)
                insert(larger, slotKey, slotMethod);
        }
        insert(larger, key, answer);
        ObjCMethodCache* expected = cache;
        if (cls->m_methodCache.compare_exchange_strong(expected, larger, std::memory_order_acq_rel)) {
            retire(cache);
            break;
        }
        larger->~ObjCMethodCache();
        ::operator delete(larger);
        cache = expected;
    }
    return method;
}

// The whole lookup; inlined into the sends of this file.
static inline ObjCMethod* lookUp(Class cls, SEL selector)
{
    uint64_t epoch = methodEpoch.load(std::memory_order_acquire);
    if (ObjCMethod* cached = lookUpCached(cls, selector.name(), epoch))
        return cached == absentMethod ? nullptr : cached;
    return objc_lookUpMethodSlowly(cls, selector, epoch);
}

ObjCMethod* objc_lookUpMethod(Class cls, SEL selector)
{
    return lookUp(cls, selector);
}

// MARK: - Classes' tables

std::optional<IMP> ObjCClass::methodForSelector(SEL selector) const
{
    ObjCMethod* method = methodEntry(selector);
    if (!method)
        return std::nullopt;
    return method->implementations().implementation;
}

ObjCMethod* ObjCClass::methodEntry(SEL selector) const
{
    return lookUp(this, selector);
}

ObjCMethod* ObjCClass::classMethodEntry(SEL selector) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        if (ObjCMethod* method = cls->m_classMethods->find(selector))
            return method;
    }
    return nullptr;
}

bool ObjCClass::instancesRespondToSelector(SEL selector) const
{
    return lookUp(this, selector);
}

bool ObjCClass::addMethod(SEL selector, IMP implementation, ObjCTypedImplementation typed) const
{
    {
        std::unique_lock writer(m_methods->lock);
        if (m_methods->methods.contains(selector))
            return false;
        m_methods->add(selector, { std::move(implementation), nullptr, typed, {} });
    }
    objc_invalidateMethodCaches();
    objc_noteMethodChange(selector);
    return true;
}

bool ObjCClass::addClassMethod(SEL selector, ClassIMP implementation, ObjCTypedImplementation typed) const
{
    std::unique_lock writer(m_classMethods->lock);
    if (m_classMethods->methods.contains(selector))
        return false;
    m_classMethods->add(selector, { nullptr, nullptr, typed, std::move(implementation) });
    return true;
}

Ref<NSObject> ObjCClass::createInstance() const
{
    return objc_msgSendClass(this, SELECTOR(alloc));
}

IMP ObjCClass::replaceMethod(SEL selector, IMP implementation) const
{
    // Looked up first, without this table's lock held: the superclass chain
    // takes its own locks.
    IMP inherited;
    if (m_superclass) {
        if (ObjCMethod* method = m_superclass->methodEntry(selector))
            inherited = method->implementations().implementation;
    }
    objc_noteMethodChange(selector);
    bool added = false;
    IMP replaced;
    {
        std::unique_lock writer(m_methods->lock);
        auto it = m_methods->methods.find(selector);
        if (it != m_methods->methods.end()) {
            ObjCMethodImplementation changed = it->second.implementations();
            replaced = std::exchange(changed.implementation, std::move(implementation));
            changed.send = nullptr;
            changed.typed = {};
            it->second.publish(std::move(changed));
        } else {
            m_methods->add(selector, { std::move(implementation), nullptr, {}, {} });
            added = true;
        }
    }
    if (!added)
        return replaced;
    objc_invalidateMethodCaches();
    return inherited;
}

// MARK: - Methods

IMP method_getImplementation(Method method)
{
    return method ? method->implementations().implementation : nullptr;
}

SEL method_getName(Method method)
{
    return method ? method->name : SEL();
}

IMP method_setImplementation(Method method, IMP implementation)
{
    if (!method)
        return nullptr;
    objc_noteMethodChange(method->name);
    std::unique_lock writer(*method->tableLock);
    ObjCMethodImplementation changed = method->implementations();
    IMP replaced = std::exchange(changed.implementation, std::move(implementation));
    changed.send = nullptr;
    changed.typed = {};
    method->publish(std::move(changed));
    return replaced;
}

ClassIMP method_getClassImplementation(Method method)
{
    return method ? method->implementations().classImplementation : nullptr;
}

ClassIMP method_setClassImplementation(Method method, ClassIMP implementation)
{
    if (!method)
        return nullptr;
    std::unique_lock writer(*method->tableLock);
    ObjCMethodImplementation changed = method->implementations();
    ClassIMP replaced = std::exchange(changed.classImplementation, std::move(implementation));
    changed.typed.function = nullptr;
    method->publish(std::move(changed));
    return replaced;
}

Method class_getClassMethod(Class cls, SEL selector)
{
    return cls && selector ? cls->classMethodEntry(selector) : nullptr;
}

ObjCTypedImplementation method_getTypedImplementation(Method method)
{
    return method ? method->implementations().typed : ObjCTypedImplementation {};
}

const char* method_getTypeEncoding(Method method)
{
    return method_getTypedImplementation(method).types;
}

void method_exchangeImplementations(Method first, Method second)
{
    if (!first || !second || first == second)
        return;
    objc_noteMethodChange(first->name);
    objc_noteMethodChange(second->name);
    auto swap = [&] {
        ObjCMethodImplementation firstImplementations = first->implementations();
        first->publish(second->implementations());
        second->publish(std::move(firstImplementations));
    };
    if (first->tableLock == second->tableLock) {
        std::unique_lock writer(*first->tableLock);
        swap();
        return;
    }
    std::scoped_lock writers(*first->tableLock, *second->tableLock);
    swap();
}

// MARK: - Sends

// The rest of a send: an entry without a compile-time implementation, or
// none, which hands the message to the forwarding targets.
[[gnu::noinline]] static Ref<NSObject> sendSlowly(NSObject* receiver, SEL selector, NSObject* argument1, NSObject* argument2)
{
    // The receiver is the caller's to keep alive, as on the platform; a
    // forwarding target is held for the send (a weak proxy's may otherwise
    // go on another thread).
    Ref<NSObject> forwardedTarget;
    for (NSObject* target = receiver; target;) {
        if (ObjCMethod* method = lookUp(target->getClass(), selector)) {
            const ObjCMethodImplementation& implementations = method->implementations();
            if (implementations.send)
                return implementations.send(target, selector, argument1, argument2);
            if (implementations.implementation)
                return implementations.implementation(target, selector, argument1, argument2);
            break; // statically implemented only; cannot be sent
        }
        Ref<NSObject> forwarded = target->forwardingTargetForSelector(selector);
        target = forwarded.get() == target ? nullptr : forwarded.get();
        forwardedTarget = std::move(forwarded);
    }
    objc_raiseUnrecognizedSelector(receiver, selector);
}

Ref<NSObject> objc_msgSend(NSObject* receiver, SEL selector, NSObject* argument1, NSObject* argument2)
{
    if (!receiver)
        return nullptr;
    if (ObjCMethod* method = lookUp(receiver->getClass(), selector)) {
        if (ObjCSendFunction send = method->send.load(std::memory_order_acquire))
            return send(receiver, selector, argument1, argument2);
    }
    return sendSlowly(receiver, selector, argument1, argument2);
}

Ref<NSObject> objc_msgSendClass(Class receiver, SEL selector, NSObject* argument1, NSObject* argument2)
{
    if (!receiver)
        return nullptr;
    if (ClassIMP implementation = method_getClassImplementation(receiver->classMethodEntry(selector)))
        return implementation(receiver, selector, argument1, argument2);
    NSException::raise(NSInvalidArgumentException, "+[%s %s]: unrecognized selector sent to class %p",
        class_getName(receiver), sel_getName(selector), static_cast<const void*>(receiver));
}

Ref<NSObject> NSObject::performSelector(SEL selector)
{
    return objc_msgSend(this, selector, nullptr, nullptr);
}

Ref<NSObject> NSObject::performSelector(SEL selector, NSObject* object)
{
    return objc_msgSend(this, selector, object, nullptr);
}

Ref<NSObject> NSObject::performSelector(SEL selector, NSObject* object1, NSObject* object2)
{
    return objc_msgSend(this, selector, object1, object2);
}

void objc_sendDealloc(NSObject* object, SEL dealloc, ObjCSendFunction rootDealloc)
{
    if (ObjCMethod* method = lookUp(object->getClass(), dealloc)) {
        const ObjCMethodImplementation& implementations = method->implementations();
        if (implementations.send == rootDealloc)
            delete object;
        else if (implementations.send)
            implementations.send(object, dealloc, nullptr, nullptr);
        else if (implementations.implementation)
            implementations.implementation(object, dealloc, nullptr, nullptr);
        else
            delete object;
        return;
    }
    delete object;
}

bool NSObject::respondsToSelector(SEL selector) const
{
    return selector && lookUp(getClass(), selector);
}
