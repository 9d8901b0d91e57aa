// NSMapTable.h: maps whose keys and values are held as NSPointerFunctions
// options say: strongly, weakly (zeroing) or opaquely, keys compared by
// equality, by identity or as raw integers.
//
//   Ref<NSMapTable> cache = NSMapTable::strongToWeakObjectsMapTable();
//   cache->setObject(controller, key);      // value not retained
//   Ref<NSObject> controller = cache->objectForKey(key);   // nil once gone
//
// An entry whose weakly held key or value dies leaves the map, on whatever
// thread that happens: count, lookups and enumeration skip and purge it.
// Keys are not copied unless the key options say CopyIn. Enumeration
// follows the order of first insertion. The object methods need object keys
// (and, where they return values, object values); maps of raw pointers or
// integers use NSMapGet / NSMapInsert / NSMapRemove / NSMapMember. Not
// thread-safe; changing a map while it is being enumerated raises
// NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSPointerFunctions.h>

#include <memory>

class NSDictionary;
class PointerTable;

class NSMapTable : public NSObject {
    OBJC_CLASS(NSMapTable, NSObject)
public:
    // Invalid options raise NSInvalidArgumentException (see
    // NSPointerFunctions).
    NSMapTable(NSPointerFunctionsOptions keyOptions, NSPointerFunctionsOptions valueOptions, NSUInteger capacity = 0);
    NSMapTable(NSPointerFunctions* keyFunctions, NSPointerFunctions* valueFunctions, NSUInteger capacity = 0);
    // Strong keys compared by isEqual, strong values.
    NSMapTable();
    ~NSMapTable() override;

    static Ref<NSMapTable> mapTableWithKeyOptions(NSPointerFunctionsOptions keyOptions, NSPointerFunctionsOptions valueOptions);
    static Ref<NSMapTable> strongToStrongObjectsMapTable();
    static Ref<NSMapTable> weakToStrongObjectsMapTable();
    static Ref<NSMapTable> strongToWeakObjectsMapTable();
    static Ref<NSMapTable> weakToWeakObjectsMapTable();

    // Copies of the map's functions.
    Ref<NSPointerFunctions> keyPointerFunctions() const;
    Ref<NSPointerFunctions> valuePointerFunctions() const;

    // MARK: Access (may purge entries whose weak key or value died)
    NSUInteger count() const;
    // Nil when the key is absent (or nil).
    Ref<NSObject> objectForKey(const NSObject* key) const;
    Ref<NSEnumerator> keyEnumerator() const;
    Ref<NSEnumerator> objectEnumerator() const;
    // The entries as a dictionary (whose keys are copied, as dictionaries
    // copy theirs).
    Ref<NSDictionary> dictionaryRepresentation() const;

    // MARK: Changes
    // A nil key raises NSInvalidArgumentException; a nil object removes the
    // key. An equal key keeps its entry and gets the new object.
    void setObject(NSObject* object, NSObject* key);
    void removeObjectForKey(const NSObject* key);
    void removeAllObjects();

    // MARK: NSObject
    // "NSMapTable {\n[0] key -> value\n}"
    Ref<NSString> description() const override;
    // A map with the same functions and entries.
    Ref<NSObject> copyWithZone() const override;
    Ref<NSMapTable> copy() const;

private:
    friend void* NSMapGet(NSMapTable*, const void*);
    friend void NSMapInsert(NSMapTable*, const void*, const void*);
    friend void NSMapRemove(NSMapTable*, const void*);
    friend bool NSMapMember(NSMapTable*, const void*, void**, void**);

    Ref<NSEnumerator> enumerator(bool values) const;

    std::unique_ptr<PointerTable> m_table;
};

// Raw pointers, for any map. A weak key or value is returned without a
// reference. Opaque keys may be null (the integer 0); a null object key is
// ignored.
// The value for the key, null when absent.
void* NSMapGet(NSMapTable* table, const void* key);
// Sets the value (null included).
void NSMapInsert(NSMapTable* table, const void* key, const void* value);
void NSMapRemove(NSMapTable* table, const void* key);
// Whether the key is present; fills the stored key and its value.
bool NSMapMember(NSMapTable* table, const void* key, void** originalKey, void** value);
