// ObjectHashTable.h: the hash table under dictionaries and sets. Private to
// Foundation.
//
// Entries keep insertion order (a dense entry vector indexed by an open
// addressing table of slots), so dictionaries and sets enumerate in the order
// keys were first added. Keys are compared with hash() and isEqual(), never
// with pointer or operator== equality. Removal leaves a hole in the entry
// vector that is compacted once holes outnumber live entries.
//
// Not thread-safe; an immutable collection's table is only read.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>
#include <vector>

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

    NSUInteger count() const { return m_liveCount; }
    // Entries in insertion order, holes included (their key is nil).
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<Entry>& entries() { return m_entries; }

    void reserve(size_t count)
    {
        m_entries.reserve(count);
        if (slotCountFor(count) > m_slots.size())
            rebuildSlots(slotCountFor(count));
    }

    // The position of `key` in entries(), or kNotFound.
    int32_t find(const NSObject* key) const
    {
        if (!key || m_liveCount == 0)
            return kNotFound;
        NSUInteger hash = key->hash();
        size_t mask = m_slots.size() - 1;
        for (size_t slot = slotFor(hash); ; slot = (slot + 1) & mask) {
            int32_t index = m_slots[slot];
            if (index == kEmptySlot)
                return kNotFound;
            if (index == kRemovedSlot)
                continue;
            const Entry& entry = m_entries[static_cast<size_t>(index)];
            if (entry.hash == hash && (entry.key.get() == key || entry.key->isEqual(key)))
                return index;
        }
    }

    // Appends a new entry for a key known to be absent; `key` is stored as
    // given (callers copy it first where the collection copies keys).
    Entry& append(Ref<NSObject> key, Value value)
    {
        if ((m_entries.size() + 1) * 4 > m_slots.size() * 3)
            growForInsert();
        NSUInteger hash = key->hash();
        size_t mask = m_slots.size() - 1;
        size_t slot = slotFor(hash);
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = static_cast<int32_t>(m_entries.size());
        m_entries.push_back(Entry { std::move(key), std::move(value), hash });
        ++m_liveCount;
        return m_entries.back();
    }

    // Removes the entry at `index` (a live position from find()). The key and
    // value are handed back so that they are released after the table is
    // consistent again (their destruction may run arbitrary code).
    Entry remove(int32_t index)
    {
        Entry& entry = m_entries[static_cast<size_t>(index)];
        size_t mask = m_slots.size() - 1;
        for (size_t slot = slotFor(entry.hash); ; slot = (slot + 1) & mask) {
            if (m_slots[slot] == index) {
                m_slots[slot] = kRemovedSlot;
                break;
            }
        }
        Entry removed = std::move(entry);
        entry = Entry {};
        --m_liveCount;
        if (m_entries.size() > 8 && m_liveCount * 2 < m_entries.size())
            compact();
        return removed;
    }

    void removeAll()
    {
        std::vector<Entry> old;
        old.swap(m_entries);
        m_slots.clear();
        m_liveCount = 0;
    }

private:
    static constexpr int32_t kEmptySlot = -1;
    static constexpr int32_t kRemovedSlot = -2;

    size_t slotFor(NSUInteger hash) const
    {
        // Fibonacci hashing spreads hashes that differ only in high or low bits.
        uint32_t mixed = static_cast<uint32_t>(hash) * 2654435769u;
        return (mixed ^ (mixed >> 15)) & (m_slots.size() - 1);
    }

    static size_t slotCountFor(size_t count)
    {
        size_t slots = 8;
        while (slots * 3 < count * 4 + 4)
            slots *= 2;
        return slots;
    }

    void growForInsert()
    {
        if (m_liveCount * 2 < m_entries.size()) {
            compact();
            if ((m_entries.size() + 1) * 4 <= m_slots.size() * 3)
                return;
        }
        rebuildSlots(slotCountFor(m_entries.size() + 1) * (m_slots.empty() ? 1 : 2));
    }

    void compact()
    {
        std::vector<Entry> live;
        live.reserve(m_liveCount);
        for (Entry& entry : m_entries) {
            if (entry.key)
                live.push_back(std::move(entry));
        }
        m_entries.swap(live);
        rebuildSlots(slotCountFor(m_entries.size()));
    }

    void rebuildSlots(size_t slotCount)
    {
        m_slots.assign(slotCount, kEmptySlot);
        size_t mask = slotCount - 1;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].key)
                continue;
            size_t slot = slotFor(m_entries[i].hash);
            while (m_slots[slot] != kEmptySlot)
                slot = (slot + 1) & mask;
            m_slots[slot] = static_cast<int32_t>(i);
        }
    }

    std::vector<Entry> m_entries;
    std::vector<int32_t> m_slots;
    NSUInteger m_liveCount { 0 };
};
