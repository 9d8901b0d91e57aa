// PointerTable.h: what NSHashTable, NSMapTable and NSPointerArray share.
// Private to Foundation.
#pragma once

#include <Foundation/NSPointerFunctions.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

// One item held as a collection's pointer functions say: retained (copied
// for CopyIn), weakly, or as is.
class PointerSlot {
public:
    PointerSlot() = default;
    PointerSlot(const NSPointerFunctions& functions, const void* item);

    // The stored item; for weak memory the object's address, also after it
    // has died (never dereference it then).
    const void* pointer() const { return m_pointer; }
    bool isWeak() const { return m_isWeak; }
    // True once a weakly held object has died.
    bool isGone() const { return m_isWeak && m_weak.expired(); }
    // A strong reference to the item as an object: nil for nil and for a
    // weak object that has died. Only for items that are objects.
    Ref<NSObject> object() const;
    // For a weak item, takes a strong reference into `holder` so that the
    // object stays alive while it is used; false when it has died.
    bool hold(Ref<NSObject>& holder) const
    {
        if (!m_isWeak)
            return true;
        holder = m_weak.lock();
        return holder;
    }

private:
    const void* m_pointer { nullptr };
    Ref<NSObject> m_strong;
    Weak<NSObject> m_weak;
    bool m_isWeak { false };
};

// The hash table under NSHashTable (keys only) and NSMapTable (keys and
// values). Entries keep insertion order: a dense entry vector, with holes
// where entries were removed, indexed by hash. Entries whose weak key or
// weak value has died are purged whenever lookups, counts or enumerations
// meet them; a purge leaves a hole but is not a mutation, so it never
// disturbs an enumeration in progress.
//
// Not thread-safe (weak objects may die on any thread: the table only reads
// their weak boxes).
class PointerTable {
public:
    struct Entry {
        PointerSlot key;
        PointerSlot value;
        NSUInteger hash { 0 };
        bool isLive { false };
    };
    static constexpr size_t kNotFound = SIZE_MAX;

    // valueFunctions is nil for a hash table.
    PointerTable(Ref<NSPointerFunctions> keyFunctions, Ref<NSPointerFunctions> valueFunctions);
    PointerTable(const PointerTable&) = delete;
    PointerTable& operator=(const PointerTable&) = delete;

    NSPointerFunctions* keyFunctions() const { return m_keyFunctions.get(); }
    NSPointerFunctions* valueFunctions() const { return m_valueFunctions.get(); }

    void reserve(NSUInteger capacity);
    // Live entries (purges first).
    NSUInteger count();
    // The position of the live entry whose key equals `key`, or kNotFound.
    size_t find(const void* key);
    // Adds an entry for a new key. For a present key, a hash table keeps its
    // member and a map table replaces the value. True when an entry was added.
    // A null key is refused unless keys are opaque (raw pointers and
    // integers, where null is the value 0).
    bool insert(const void* key, const void* value);
    // True when an entry was removed.
    bool remove(const void* key);
    void removeAll();
    void removeAt(size_t position);
    // Removes entries whose weak key or value has died.
    void purge();

    // Entries in insertion order, holes included (isLive false).
    const std::vector<Entry>& entries() const { return m_entries; }
    // Whether the entry is live and neither its weak key nor its weak value
    // has died; those are then held in the holders.
    static bool hold(const Entry& entry, Ref<NSObject>& keyHolder, Ref<NSObject>& valueHolder)
    {
        return entry.isLive && entry.key.hold(keyHolder) && entry.value.hold(valueHolder);
    }
    // Counts insertions and removals (not purges or value replacements).
    unsigned long mutations() const { return m_mutations; }

private:
    // Unlinks the entry; its slots move to `released` so that they are let
    // go once the table is consistent (releasing may run arbitrary code).
    void unlink(size_t position, std::vector<Entry>& released);
    void compactIfSparse();
    void rebuildIndex();

    Ref<NSPointerFunctions> m_keyFunctions;
    Ref<NSPointerFunctions> m_valueFunctions;
    std::vector<Entry> m_entries;
    std::unordered_multimap<NSUInteger, uint32_t> m_index; // hash -> position
    NSUInteger m_liveCount { 0 };
    unsigned long m_mutations { 0 };
    bool m_holdsWeak { false };
    // Raw keys may be null (the integer 0); object keys may not be nil.
    bool m_holdsNull { false };
};

namespace pointer_collection_detail {

// Raises NSInvalidArgumentException unless the functions give objects.
void requireObjects(const NSObject* collection, const NSPointerFunctions* functions, const char* method);

}
