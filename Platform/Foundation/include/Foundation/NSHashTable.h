// NSHashTable.h: sets of pointers held as NSPointerFunctions options say:
// strongly, weakly (zeroing) or opaquely, compared by equality, by identity
// or as raw integers.
//
//   Ref<NSHashTable> listeners = NSHashTable::weakObjectsHashTable();
//   listeners->addObject(listener);     // not retained
//   for (NSObject* each : *listeners)   // held strongly while visited
//
// A weakly held member leaves the table when it dies, on whatever thread:
// count, lookups and enumeration skip and purge it. Enumeration follows the
// order of first insertion. The object methods (member, anyObject,
// allObjects, enumeration) need object items; tables of raw pointers or
// integers use NSHashGet / NSHashInsert / NSHashRemove. Not thread-safe;
// changing a table while it is being enumerated raises NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSPointerFunctions.h>

#include <cstdint>
#include <memory>

class NSArray;
class NSSet;
class PointerTable;

class NSHashTable : public NSObject {
    OBJC_CLASS(NSHashTable, NSObject)
public:
    // Invalid options raise NSInvalidArgumentException (see
    // NSPointerFunctions).
    explicit NSHashTable(NSPointerFunctionsOptions options, NSUInteger capacity = 0);
    explicit NSHashTable(NSPointerFunctions* functions, NSUInteger capacity = 0);
    // Strong members compared by isEqual.
    NSHashTable();
    ~NSHashTable() override;

    static Ref<NSHashTable> hashTableWithOptions(NSPointerFunctionsOptions options);
    static Ref<NSHashTable> weakObjectsHashTable();

    // A copy of the table's functions.
    Ref<NSPointerFunctions> pointerFunctions() const;

    // MARK: Access (may purge dead weak members)
    NSUInteger count() const;
    // The member equal to `object` (by the personality), or nil.
    Ref<NSObject> member(const NSObject* object) const;
    bool containsObject(const NSObject* object) const;
    // Some member (the oldest), or nil when empty.
    Ref<NSObject> anyObject() const;
    Ref<NSArray> allObjects() const;
    Ref<NSSet> setRepresentation() const;
    Ref<NSEnumerator> objectEnumerator() const;

    // MARK: Changes
    // Nil is ignored; an equal member stays.
    void addObject(NSObject* object);
    void removeObject(const NSObject* object);
    void removeAllObjects();

    // for (NSObject* object : *table): each live member, held strongly while
    // it is visited.
    class Iterator {
    public:
        Iterator(const NSHashTable* table, size_t position);
        NSObject* operator*() const { return m_current.get(); }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return m_position == other.m_position; }

    private:
        void settle();
        const NSHashTable* m_table;
        size_t m_position;
        unsigned long m_mutations;
        Ref<NSObject> m_current;
    };
    Iterator begin() const;
    Iterator end() const { return Iterator(this, SIZE_MAX); }

    // MARK: NSObject
    // "NSHashTable {\n[0] a\n[1] b\n}"
    Ref<NSString> description() const override;
    // A table with the same functions and members.
    Ref<NSObject> copyWithZone() const override;
    Ref<NSHashTable> copy() const;

private:
    friend void* NSHashGet(NSHashTable*, const void*);
    friend void NSHashInsert(NSHashTable*, const void*);
    friend void NSHashRemove(NSHashTable*, const void*);

    std::unique_ptr<PointerTable> m_table;
};

// Raw pointers, for any table: the member equal to the pointer (null when
// none), adding and removing. A weak member is returned without a reference.
// Opaque members may be null (the integer 0); a null object is ignored.
void* NSHashGet(NSHashTable* table, const void* pointer);
void NSHashInsert(NSHashTable* table, const void* pointer);
void NSHashRemove(NSHashTable* table, const void* pointer);
