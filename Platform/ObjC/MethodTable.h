// MethodTable.h: method tables, their entries and the per-class lookup
// cache. Private to the runtime.
#pragma once

#include <ObjC/NSObject.h>

#include <atomic>
#include <shared_mutex>
#include <unordered_map>

// What an entry calls. A record is immutable once published: changing an
// entry's implementation publishes a new record, and the old one is kept for
// the process (a send may still be running through it).
struct ObjCMethodImplementation {
    IMP implementation;
    ObjCSendFunction send { nullptr };
    ObjCTypedImplementation typed {};
    ClassIMP classImplementation {};
};

// A method table entry. Entries are never removed or moved, so a Method
// stays valid for the process.
struct ObjCMethod {
    ObjCMethod(SEL name, std::shared_mutex* tableLock, ObjCMethodImplementation implementation);

    SEL name;
    // Held exclusively while the entry's implementation changes.
    std::shared_mutex* tableLock;
    std::atomic<const ObjCMethodImplementation*> current;
    // The current record's `send`, one load away for objc_msgSend.
    std::atomic<ObjCSendFunction> send;

    const ObjCMethodImplementation& implementations() const { return *current.load(std::memory_order_acquire); }
    // Publishes a new record; the caller holds tableLock exclusively.
    void publish(ObjCMethodImplementation replacement);
};

struct ObjCClass::MethodTable {
    std::shared_mutex lock;
    // Node-based: entries keep their address.
    std::unordered_map<SEL, ObjCMethod> methods;

    // The caller holds the lock exclusively (or the class is being made).
    void add(SEL selector, ObjCMethodImplementation implementation);
    void add(const ObjCMethodEntry& entry);
    ObjCMethod* find(SEL selector);
};

// The entry for the selector in the class or its nearest superclass that
// has one, through the class's cache; null when none has.
ObjCMethod* objc_lookUpMethod(Class cls, SEL selector);
// The walk of the tables behind a cache miss, which records the answer.
ObjCMethod* objc_lookUpMethodSlowly(Class cls, SEL selector, uint64_t epoch);
// Called after an entry was added to any class's table: every cache made
// before is stale from now on.
void objc_invalidateMethodCaches();
