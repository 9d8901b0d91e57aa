#include <Foundation/NSMapTable.h>

#include "CollectionSupport.h"
#include "PointerTable.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>

#include <utility>
#include <vector>

using pointer_collection_detail::requireObjects;

OBJC_REGISTER_CLASS(NSMapTable)

NSMapTable::NSMapTable(NSPointerFunctionsOptions keyOptions, NSPointerFunctionsOptions valueOptions, NSUInteger capacity)
    : NSMapTable(make<NSPointerFunctions>(keyOptions).get(), make<NSPointerFunctions>(valueOptions).get(), capacity)
{
}

NSMapTable::NSMapTable(NSPointerFunctions* keyFunctions, NSPointerFunctions* valueFunctions, NSUInteger capacity)
    : m_table(std::make_unique<PointerTable>(make<NSPointerFunctions>(keyFunctions->options()), make<NSPointerFunctions>(valueFunctions->options())))
{
    m_table->reserve(capacity);
}

NSMapTable::NSMapTable()
    : NSMapTable(NSPointerFunctionsStrongMemory, NSPointerFunctionsStrongMemory)
{
}

NSMapTable::~NSMapTable() = default;

Ref<NSMapTable> NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsOptions keyOptions, NSPointerFunctionsOptions valueOptions)
{
    return make<NSMapTable>(keyOptions, valueOptions);
}

Ref<NSMapTable> NSMapTable::strongToStrongObjectsMapTable()
{
    return make<NSMapTable>(NSPointerFunctionsStrongMemory, NSPointerFunctionsStrongMemory);
}

Ref<NSMapTable> NSMapTable::weakToStrongObjectsMapTable()
{
    return make<NSMapTable>(NSPointerFunctionsWeakMemory, NSPointerFunctionsStrongMemory);
}

Ref<NSMapTable> NSMapTable::strongToWeakObjectsMapTable()
{
    return make<NSMapTable>(NSPointerFunctionsStrongMemory, NSPointerFunctionsWeakMemory);
}

Ref<NSMapTable> NSMapTable::weakToWeakObjectsMapTable()
{
    return make<NSMapTable>(NSPointerFunctionsWeakMemory, NSPointerFunctionsWeakMemory);
}

Ref<NSPointerFunctions> NSMapTable::keyPointerFunctions() const
{
    return make<NSPointerFunctions>(m_table->keyFunctions()->options());
}

Ref<NSPointerFunctions> NSMapTable::valuePointerFunctions() const
{
    return make<NSPointerFunctions>(m_table->valueFunctions()->options());
}

NSUInteger NSMapTable::count() const
{
    return m_table->count();
}

Ref<NSObject> NSMapTable::objectForKey(const NSObject* key) const
{
    requireObjects(this, m_table->valueFunctions(), "objectForKey:");
    size_t position = m_table->find(key);
    if (position == PointerTable::kNotFound)
        return nullptr;
    return m_table->entries()[position].value.object();
}

// Visits the entries present, holding their weak keys and values while
// they are visited (those that have died are skipped).
template<class Visit>
static void forEachEntry(PointerTable& table, Visit&& visit)
{
    for (const PointerTable::Entry& entry : table.entries()) {
        Ref<NSObject> key;
        Ref<NSObject> value;
        if (PointerTable::hold(entry, key, value))
            visit(entry);
    }
}

Ref<NSEnumerator> NSMapTable::enumerator(bool values) const
{
    NSPointerFunctions* functions = values ? m_table->valueFunctions() : m_table->keyFunctions();
    requireObjects(this, functions, values ? "objectEnumerator" : "keyEnumerator");
    m_table->purge();
    Ref<const NSMapTable> map(this);
    return make<NSBlockEnumerator>([map, values, position = size_t(0), mutations = m_table->mutations()]() mutable -> Ref<NSObject> {
        PointerTable& table = *map->m_table;
        if (table.mutations() != mutations)
            collection_detail::raiseMutatedWhileEnumerated(map.get());
        const auto& entries = table.entries();
        for (; position < entries.size(); ++position) {
            const PointerTable::Entry& entry = entries[position];
            Ref<NSObject> key;
            Ref<NSObject> value;
            if (!PointerTable::hold(entry, key, value))
                continue;
            const PointerSlot& slot = values ? entry.value : entry.key;
            // A nil value (NSMapInsert) is not an object to give.
            if (!slot.pointer())
                continue;
            ++position;
            return slot.object();
        }
        return nullptr;
    });
}

Ref<NSEnumerator> NSMapTable::keyEnumerator() const
{
    return enumerator(false);
}

Ref<NSEnumerator> NSMapTable::objectEnumerator() const
{
    return enumerator(true);
}

Ref<NSDictionary> NSMapTable::dictionaryRepresentation() const
{
    requireObjects(this, m_table->keyFunctions(), "dictionaryRepresentation");
    requireObjects(this, m_table->valueFunctions(), "dictionaryRepresentation");
    std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries;
    forEachEntry(*m_table, [&](const PointerTable::Entry& entry) {
        if (entry.value.pointer())
            entries.emplace_back(entry.key.object(), entry.value.object());
    });
    return make<NSDictionary>(std::move(entries));
}

void NSMapTable::setObject(NSObject* object, NSObject* key)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[NSMapTable setObject:forKey:]: key cannot be nil");
    if (!object) {
        m_table->remove(key);
        return;
    }
    m_table->insert(key, object);
}

void NSMapTable::removeObjectForKey(const NSObject* key)
{
    m_table->remove(key);
}

void NSMapTable::removeAllObjects()
{
    m_table->removeAll();
}

Ref<NSString> NSMapTable::description() const
{
    Ref<NSMutableString> description = NSMutableString::stringWithString(NSSTR("NSMapTable {\n"));
    NSUInteger index = 0;
    forEachEntry(*m_table, [&](const PointerTable::Entry& entry) {
        description->appendFormat("[%lu] %@ -> %@\n", index++, m_table->keyFunctions()->descriptionFunction(entry.key.pointer()),
            m_table->valueFunctions()->descriptionFunction(entry.value.pointer()));
    });
    description->appendString(NSSTR("}"));
    return description;
}

Ref<NSObject> NSMapTable::copyWithZone() const
{
    Ref<NSMapTable> copy = make<NSMapTable>(m_table->keyFunctions(), m_table->valueFunctions(), m_table->count());
    forEachEntry(*m_table, [&](const PointerTable::Entry& entry) { copy->m_table->insert(entry.key.pointer(), entry.value.pointer()); });
    return copy;
}

Ref<NSMapTable> NSMapTable::copy() const
{
    return static_ref_cast<NSMapTable>(copyWithZone());
}

// MARK: - Raw pointers

void* NSMapGet(NSMapTable* table, const void* key)
{
    if (!table)
        return nullptr;
    size_t position = table->m_table->find(key);
    if (position == PointerTable::kNotFound)
        return nullptr;
    return const_cast<void*>(table->m_table->entries()[position].value.pointer());
}

void NSMapInsert(NSMapTable* table, const void* key, const void* value)
{
    if (table)
        table->m_table->insert(key, value);
}

void NSMapRemove(NSMapTable* table, const void* key)
{
    if (table)
        table->m_table->remove(key);
}

bool NSMapMember(NSMapTable* table, const void* key, void** originalKey, void** value)
{
    size_t position = table ? table->m_table->find(key) : PointerTable::kNotFound;
    if (position == PointerTable::kNotFound)
        return false;
    const PointerTable::Entry& entry = table->m_table->entries()[position];
    if (originalKey)
        *originalKey = const_cast<void*>(entry.key.pointer());
    if (value)
        *value = const_cast<void*>(entry.value.pointer());
    return true;
}
