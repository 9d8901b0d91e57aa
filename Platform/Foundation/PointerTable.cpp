// PointerTable.cpp: the storage of the pointer collections.
#include "PointerTable.h"

#include <Foundation/NSException.h>

#include <utility>

// MARK: - PointerSlot

PointerSlot::PointerSlot(const NSPointerFunctions& functions, const void* item)
{
    if (!item)
        return;
    auto* object = const_cast<NSObject*>(static_cast<const NSObject*>(item));
    switch (functions.memory()) {
    case NSPointerFunctionsStrongMemory:
        m_strong = functions.copiesIn() ? object->copy() : Ref<NSObject>(object);
        m_pointer = m_strong.get();
        return;
    case NSPointerFunctionsWeakMemory:
        m_weak = object;
        m_isWeak = true;
        m_pointer = item;
        return;
    default:
        m_pointer = item;
        return;
    }
}

Ref<NSObject> PointerSlot::object() const
{
    if (m_isWeak)
        return m_weak.lock();
    return Ref<NSObject>(const_cast<NSObject*>(static_cast<const NSObject*>(m_pointer)));
}

// MARK: - PointerTable

PointerTable::PointerTable(Ref<NSPointerFunctions> keyFunctions, Ref<NSPointerFunctions> valueFunctions)
    : m_keyFunctions(std::move(keyFunctions))
    , m_valueFunctions(std::move(valueFunctions))
{
    m_holdsWeak = m_keyFunctions->usesWeakReadAndWriteBarriers() || (m_valueFunctions && m_valueFunctions->usesWeakReadAndWriteBarriers());
    m_holdsNull = m_keyFunctions->memory() == NSPointerFunctionsOpaqueMemory;
}

void PointerTable::reserve(NSUInteger capacity)
{
    m_entries.reserve(capacity);
    m_index.reserve(capacity);
}

NSUInteger PointerTable::count()
{
    purge();
    return m_liveCount;
}

size_t PointerTable::find(const void* key)
{
    if (!m_liveCount || (!key && !m_holdsNull))
        return kNotFound;
    NSUInteger hash = m_keyFunctions->hashFunction(key);
    std::vector<size_t> gone;
    size_t found = kNotFound;
    auto [first, last] = m_index.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const Entry& entry = m_entries[it->second];
        // A weak key is compared while held strongly; one that has died (or
        // whose weak value has) is a stale entry, even when a new object now
        // lives at its address.
        Ref<NSObject> keyHolder;
        Ref<NSObject> valueHolder;
        if (!hold(entry, keyHolder, valueHolder)) {
            gone.push_back(it->second);
            continue;
        }
        if (m_keyFunctions->isEqualFunction(entry.key.pointer(), key)) {
            found = it->second;
            break;
        }
    }
    if (gone.empty())
        return found;
    unsigned long mutations = m_mutations;
    {
        std::vector<Entry> released;
        for (size_t position : gone)
            unlink(position, released);
    }
    // Letting go of a purged entry's strong half may have changed the table.
    return mutations == m_mutations ? found : find(key);
}

bool PointerTable::insert(const void* key, const void* value)
{
    if (!key && !m_holdsNull)
        return false;
    size_t position = find(key);
    if (position != kNotFound) {
        if (!m_valueFunctions)
            return false;
        // The new value is in place before the old one is let go.
        PointerSlot replaced = std::exchange(m_entries[position].value, PointerSlot(*m_valueFunctions, value));
        return false;
    }
    // Slots first: copying a key may raise, and must leave the table as it was.
    Entry entry { PointerSlot(*m_keyFunctions, key), m_valueFunctions ? PointerSlot(*m_valueFunctions, value) : PointerSlot(), m_keyFunctions->hashFunction(key), true };
    compactIfSparse();
    m_index.emplace(entry.hash, static_cast<uint32_t>(m_entries.size()));
    m_entries.push_back(std::move(entry));
    ++m_liveCount;
    ++m_mutations;
    return true;
}

bool PointerTable::remove(const void* key)
{
    size_t position = find(key);
    if (position == kNotFound)
        return false;
    removeAt(position);
    return true;
}

void PointerTable::removeAt(size_t position)
{
    std::vector<Entry> released;
    unlink(position, released);
    ++m_mutations;
}

void PointerTable::removeAll()
{
    std::vector<Entry> released;
    released.swap(m_entries);
    m_index.clear();
    m_liveCount = 0;
    ++m_mutations;
}

void PointerTable::purge()
{
    if (!m_holdsWeak || !m_liveCount)
        return;
    std::vector<Entry> released;
    for (size_t position = 0; position < m_entries.size(); ++position) {
        const Entry& entry = m_entries[position];
        if (entry.isLive && (entry.key.isGone() || entry.value.isGone()))
            unlink(position, released);
    }
}

void PointerTable::unlink(size_t position, std::vector<Entry>& released)
{
    Entry& entry = m_entries[position];
    auto [first, last] = m_index.equal_range(entry.hash);
    for (auto it = first; it != last; ++it) {
        if (it->second == position) {
            m_index.erase(it);
            break;
        }
    }
    released.push_back(std::move(entry));
    entry = Entry {};
    --m_liveCount;
}

void PointerTable::compactIfSparse()
{
    if (m_entries.size() < 16 || m_liveCount * 2 >= m_entries.size())
        return;
    std::vector<Entry> live;
    live.reserve(m_liveCount);
    for (Entry& entry : m_entries) {
        if (entry.isLive)
            live.push_back(std::move(entry));
    }
    m_entries.swap(live);
    rebuildIndex();
}

void PointerTable::rebuildIndex()
{
    m_index.clear();
    for (size_t position = 0; position < m_entries.size(); ++position) {
        if (m_entries[position].isLive)
            m_index.emplace(m_entries[position].hash, static_cast<uint32_t>(position));
    }
}

namespace pointer_collection_detail {

void requireObjects(const NSObject* collection, const NSPointerFunctions* functions, const char* method)
{
    if (!functions->holdsObjects())
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: the collection holds pointers, not objects", class_getName(collection->getClass()), method);
}

}
