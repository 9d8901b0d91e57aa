// ObjectHashTable.h: the hash table under dictionaries and sets. Private to
// Foundation.
//
// Entries keep insertion order (a dense entry array indexed by an open
// addressing table of slots), so dictionaries and sets enumerate in the order
// keys were first added. Keys are compared with hash() and isEqual(), never
// with pointer or operator== equality. Removal leaves a hole in the entry
// array that is compacted once holes outnumber live entries. Tables of up to
// eight entries have no slots: a search walks the entries, comparing hashes.
//
// The entries and slots share one block, the table's own, or one its owner
// provides (an immutable dictionary keeps its table in its object's block);
// such a table holds what it was made for and never grows.
//
// Not thread-safe; an immutable collection's table is only read.
#pragma once

#include <ObjC/NSObject.h>

#include <cassert>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

struct ObjectHashTableNoValue {
};

template<class Value>
class ObjectHashTable {
public:
    struct Entry {
        Ref<NSObject> key; // nil for a removed entry
        Value value {};
        NSUInteger hash { 0 };
    };

    static constexpr int32_t kNotFound = -1;

    ObjectHashTable() = default;
    // A table in `storage` (storageSize(capacity) bytes aligned for Entry,
    // kept by the caller), for up to `capacity` entries.
    ObjectHashTable(void* storage, size_t capacity)
        : m_capacity(static_cast<uint32_t>(capacity))
        , m_slotCount(static_cast<uint32_t>(slotCountFor(capacity)))
        , m_ownsStorage(false)
    {
        setStorage(storage);
    }
    ObjectHashTable(const ObjectHashTable& other) { copyFrom(other); }
    ObjectHashTable& operator=(const ObjectHashTable& other)
    {
        if (this != &other) {
            ObjectHashTable copy(other);
            swap(copy);
        }
        return *this;
    }
    ObjectHashTable(ObjectHashTable&& other) noexcept { swap(other); }
    ObjectHashTable& operator=(ObjectHashTable&& other) noexcept
    {
        ObjectHashTable taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~ObjectHashTable() { destroyStorage(m_entries, m_size, m_ownsStorage); }

    // Bytes of storage for a table of `capacity` entries.
    static size_t storageSize(size_t capacity) { return capacity * sizeof(Entry) + slotCountFor(capacity) * sizeof(int32_t); }

    NSUInteger count() const { return m_liveCount; }
    // Entries in insertion order, holes included (their key is nil).
    std::span<const Entry> entries() const { return { m_entries, m_size }; }
    std::span<Entry> entries() { return { m_entries, m_size }; }

    void reserve(size_t count)
    {
        if (count > m_capacity)
            reallocate(count);
    }

    // The position of `key` in entries(), or kNotFound.
    int32_t find(const NSObject* key) const
    {
        if (!key || m_liveCount == 0)
            return kNotFound;
        return find(key, key->hash());
    }
    // The same for a key whose hash the caller knows.
    int32_t find(const NSObject* key, NSUInteger hash) const
    {
        if (!m_slotCount) {
            for (uint32_t index = 0; index < m_size; ++index) {
                if (matches(m_entries[index], key, hash))
                    return static_cast<int32_t>(index);
            }
            return kNotFound;
        }
        size_t mask = m_slotCount - 1;
        for (size_t slot = slotFor(hash); ; slot = (slot + 1) & mask) {
            int32_t index = m_slots[slot];
            if (index == kEmptySlot)
                return kNotFound;
            if (index != kRemovedSlot && matches(m_entries[static_cast<size_t>(index)], key, hash))
                return index;
        }
    }

    // Appends a new entry for a key known to be absent; `key` is stored as
    // given (callers copy it first where the collection copies keys).
    Entry& append(Ref<NSObject> key, Value value)
    {
        NSUInteger hash = key->hash();
        return append(std::move(key), std::move(value), hash);
    }
    Entry& append(Ref<NSObject> key, Value value, NSUInteger hash)
    {
        if (m_size == m_capacity)
            growForInsert();
        uint32_t index = m_size;
        Entry* entry = new (&m_entries[index]) Entry { std::move(key), std::move(value), hash };
        ++m_size;
        ++m_liveCount;
        if (m_slotCount)
            insertSlot(index);
        return *entry;
    }

    // Fills a table made for all its entries (JSON reading): stores `value`
    // under `key`, taking over a reference to each. An equal key already
    // there keeps its place and takes the value; the new key and the old
    // value are released. One search finds the key or the place for it.
    [[gnu::always_inline]] void insertAdopting(NSObject* key, NSObject* value, NSUInteger hash)
    {
        static_assert(std::is_same_v<Value, Ref<NSObject>>, "a table of objects");
        if (!m_slotCount) {
            for (uint32_t index = 0; index < m_size; ++index) {
                if (matches(m_entries[index], key, hash)) {
                    replaceAdopting(m_entries[index], key, value);
                    return;
                }
            }
            assert(m_size < m_capacity && "a table filled by insertAdopting is made for its entries");
            new (&m_entries[m_size]) Entry { adopt(key), adopt(value), hash };
            ++m_size;
            ++m_liveCount;
            return;
        }
        size_t mask = m_slotCount - 1;
        for (size_t slot = slotFor(hash); ; slot = (slot + 1) & mask) {
            int32_t index = m_slots[slot];
            if (index == kEmptySlot) {
                assert(m_size < m_capacity && "a table filled by insertAdopting is made for its entries");
                new (&m_entries[m_size]) Entry { adopt(key), adopt(value), hash };
                m_slots[slot] = static_cast<int32_t>(m_size);
                ++m_size;
                ++m_liveCount;
                return;
            }
            if (index != kRemovedSlot && matches(m_entries[static_cast<size_t>(index)], key, hash)) {
                replaceAdopting(m_entries[static_cast<size_t>(index)], key, value);
                return;
            }
        }
    }

    // Removes the entry at `index` (a live position from find()). The key and
    // value are handed back so that they are released after the table is
    // consistent again (their destruction may run arbitrary code).
    Entry remove(int32_t index)
    {
        Entry& entry = m_entries[static_cast<size_t>(index)];
        if (m_slotCount) {
            size_t mask = m_slotCount - 1;
            for (size_t slot = slotFor(entry.hash); ; slot = (slot + 1) & mask) {
                if (m_slots[slot] == index) {
                    m_slots[slot] = kRemovedSlot;
                    break;
                }
            }
        }
        Entry removed = std::move(entry);
        entry = Entry {};
        --m_liveCount;
        if (m_size > 8 && m_liveCount * 2 < m_size)
            compact();
        return removed;
    }

    void removeAll()
    {
        ObjectHashTable old;
        swap(old);
    }

private:
    static constexpr int32_t kEmptySlot = -1;
    static constexpr int32_t kRemovedSlot = -2;
    static constexpr size_t kLinearLimit = 8;

    static void replaceAdopting(Entry& entry, NSObject* key, NSObject* value)
    {
        Ref<NSObject> repeated = adopt(key);
        Ref<NSObject> old = std::exchange(entry.value, adopt(value));
    }

    static bool matches(const Entry& entry, const NSObject* key, NSUInteger hash)
    {
        return entry.hash == hash && entry.key && (entry.key.get() == key || entry.key->isEqual(key));
    }

    // Slots for a table of `capacity` entries, at most three quarters full
    // (removed slots included: they are never more than the entries).
    static size_t slotCountFor(size_t capacity)
    {
        if (capacity <= kLinearLimit)
            return 0;
        size_t slots = 16;
        while (slots * 3 < capacity * 4)
            slots *= 2;
        return slots;
    }

    size_t slotFor(NSUInteger hash) const
    {
        // Fibonacci hashing spreads hashes that differ only in high or low bits.
        uint32_t mixed = static_cast<uint32_t>(hash) * 2654435769u;
        return (mixed ^ (mixed >> 15)) & (m_slotCount - 1);
    }

    void setStorage(void* storage)
    {
        m_entries = static_cast<Entry*>(storage);
        m_slots = reinterpret_cast<int32_t*>(m_entries + m_capacity);
        rebuildSlots();
    }

    static void destroyStorage(Entry* entries, uint32_t size, bool ownsStorage)
    {
        for (uint32_t i = 0; i < size; ++i)
            entries[i].~Entry();
        if (ownsStorage)
            ::operator delete(entries);
    }

    void swap(ObjectHashTable& other) noexcept
    {
        assert(m_ownsStorage && other.m_ownsStorage && "a table in its owner's storage stays there");
        std::swap(m_entries, other.m_entries);
        std::swap(m_slots, other.m_slots);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_slotCount, other.m_slotCount);
        std::swap(m_liveCount, other.m_liveCount);
    }

    void copyFrom(const ObjectHashTable& other)
    {
        if (!other.m_liveCount)
            return;
        reallocate(other.m_liveCount);
        for (const Entry& entry : other.entries()) {
            if (entry.key)
                append(entry.key, entry.value, entry.hash);
        }
    }

    void insertSlot(uint32_t index)
    {
        size_t mask = m_slotCount - 1;
        size_t slot = slotFor(m_entries[index].hash);
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = static_cast<int32_t>(index);
    }

    void rebuildSlots()
    {
        for (uint32_t slot = 0; slot < m_slotCount; ++slot)
            m_slots[slot] = kEmptySlot;
        if (!m_slotCount)
            return;
        for (uint32_t i = 0; i < m_size; ++i) {
            if (m_entries[i].key)
                insertSlot(i);
        }
    }

    void growForInsert()
    {
        assert(m_ownsStorage && "a table in its owner's storage does not grow");
        if (m_liveCount * 2 < m_size) {
            compact();
            if (m_size < m_capacity)
                return;
        }
        reallocate(m_capacity < 4 ? 4 : size_t(m_capacity) * 2);
    }

    // Moves the live entries into storage for `capacity` entries.
    void reallocate(size_t capacity)
    {
        assert(m_ownsStorage && "a table in its owner's storage does not grow");
        Entry* oldEntries = m_entries;
        uint32_t oldSize = m_size;
        m_entries = static_cast<Entry*>(::operator new(storageSize(capacity)));
        m_capacity = static_cast<uint32_t>(capacity);
        m_slotCount = static_cast<uint32_t>(slotCountFor(capacity));
        m_slots = reinterpret_cast<int32_t*>(m_entries + m_capacity);
        m_size = 0;
        for (uint32_t i = 0; i < oldSize; ++i) {
            if (oldEntries[i].key)
                new (&m_entries[m_size++]) Entry(std::move(oldEntries[i]));
        }
        m_liveCount = m_size;
        rebuildSlots();
        destroyStorage(oldEntries, oldSize, true);
    }

    void compact()
    {
        uint32_t live = 0;
        for (uint32_t i = 0; i < m_size; ++i) {
            if (!m_entries[i].key)
                continue;
            if (live != i)
                m_entries[live] = std::move(m_entries[i]);
            ++live;
        }
        for (uint32_t i = live; i < m_size; ++i)
            m_entries[i].~Entry();
        m_size = live;
        rebuildSlots();
    }

    Entry* m_entries { nullptr }; // m_capacity entries, the first m_size made
    int32_t* m_slots { nullptr }; // m_slotCount slots after the entries
    uint32_t m_size { 0 };
    uint32_t m_capacity { 0 };
    uint32_t m_slotCount { 0 };
    uint32_t m_liveCount { 0 };
    bool m_ownsStorage { true };
};
