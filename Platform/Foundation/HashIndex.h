// HashIndex.h: an open-addressing index of numbered entries by their hash,
// for tables whose entries live in a vector of their own (the property-list
// writer's scalars, the keyed archiver's objects). Private to Foundation.
//
//   HashIndex index;
//   uint64_t found = index.find(hash, [&](uint64_t entry) { return entries[entry] == key; });
//   if (found == HashIndex::kNone) {
//       entries.push_back(key);
//       index.insert(hash, entries.size() - 1);
//   }
//
// One flat array of 8-byte slots and no node per entry: a lookup in a large
// table touches one cache line of the index in most cases, and an entry is
// looked at only when 32 bits of its hash match. Entries are numbered below
// kNone.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

class HashIndex {
public:
    static constexpr uint64_t kNone = UINT32_MAX;

    // The entry with this hash for which `matches(entry)` holds, or kNone.
    template<class Matches>
    uint64_t find(size_t hash, Matches matches) const
    {
        if (m_slots.empty())
            return kNone;
        size_t mask = m_slots.size() - 1;
        for (size_t position = positionOf(hash);; position = (position + 1) & mask) {
            const Slot& slot = m_slots[position];
            if (slot.entry == kNone)
                return kNone;
            if (slot.hash == static_cast<uint32_t>(hash) && matches(uint64_t(slot.entry)))
                return slot.entry;
        }
    }

    // Adds an entry that find() does not know yet.
    void insert(size_t hash, uint64_t entry)
    {
        assert(entry < kNone && "too many entries for the index");
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow();
        place(hash, entry);
        ++m_count;
    }

    // Room for `count` entries without growing.
    void reserve(size_t count)
    {
        while (count * 4 > m_slots.size() * 3)
            grow();
    }

private:
    struct Slot {
        uint32_t hash { 0 };
        uint32_t entry { kNone };
    };

    // The top bits of a multiplicative mix of the hash's low 32 bits (those
    // a slot keeps): pointers and other hashes with regular low bits still
    // spread over the slots.
    size_t positionOf(size_t hash) const { return static_cast<size_t>((uint64_t(static_cast<uint32_t>(hash)) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void place(size_t hash, uint64_t entry)
    {
        size_t mask = m_slots.size() - 1;
        size_t position = positionOf(hash);
        while (m_slots[position].entry != kNone)
            position = (position + 1) & mask;
        m_slots[position] = { static_cast<uint32_t>(hash), static_cast<uint32_t>(entry) };
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        size_t size = std::max<size_t>(16, old.size() * 2);
        m_slots.assign(size, Slot {});
        m_shift = 64 - static_cast<unsigned>(__builtin_ctzll(size));
        for (const Slot& slot : old) {
            if (slot.entry != kNone)
                place(slot.hash, slot.entry);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count { 0 };
    unsigned m_shift { 64 };
};
