#include <Foundation/NSHashTable.h>

#include "CollectionSupport.h"
#include "PointerTable.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSSet.h>

using pointer_collection_detail::requireObjects;

OBJC_REGISTER_CLASS(NSHashTable)

NSHashTable::NSHashTable(NSPointerFunctionsOptions options, NSUInteger capacity)
    : NSHashTable(make<NSPointerFunctions>(options).get(), capacity)
{
}

NSHashTable::NSHashTable(NSPointerFunctions* functions, NSUInteger capacity)
    : m_table(std::make_unique<PointerTable>(make<NSPointerFunctions>(functions->options()), nullptr))
{
    m_table->reserve(capacity);
}

NSHashTable::NSHashTable()
    : NSHashTable(NSPointerFunctionsStrongMemory)
{
}

NSHashTable::~NSHashTable() = default;

Ref<NSHashTable> NSHashTable::hashTableWithOptions(NSPointerFunctionsOptions options)
{
    return make<NSHashTable>(options);
}

Ref<NSHashTable> NSHashTable::weakObjectsHashTable()
{
    return make<NSHashTable>(NSPointerFunctionsWeakMemory);
}

Ref<NSPointerFunctions> NSHashTable::pointerFunctions() const
{
    return make<NSPointerFunctions>(m_table->keyFunctions()->options());
}

NSUInteger NSHashTable::count() const
{
    return m_table->count();
}

Ref<NSObject> NSHashTable::member(const NSObject* object) const
{
    requireObjects(this, m_table->keyFunctions(), "member:");
    size_t position = m_table->find(object);
    if (position == PointerTable::kNotFound)
        return nullptr;
    return m_table->entries()[position].key.object();
}

bool NSHashTable::containsObject(const NSObject* object) const
{
    return m_table->find(object) != PointerTable::kNotFound;
}

Ref<NSObject> NSHashTable::anyObject() const
{
    Iterator first = begin();
    return *first;
}

Ref<NSArray> NSHashTable::allObjects() const
{
    std::vector<Ref<NSObject>> objects;
    for (NSObject* object : *this)
        objects.emplace_back(object);
    return make<NSArray>(std::move(objects));
}

Ref<NSSet> NSHashTable::setRepresentation() const
{
    return NSSet::setWithArray(allObjects());
}

Ref<NSEnumerator> NSHashTable::objectEnumerator() const
{
    return make<NSBlockEnumerator>([iterator = begin(), table = Ref<const NSHashTable>(this)]() mutable -> Ref<NSObject> {
        Ref<NSObject> object = *iterator;
        if (object)
            ++iterator;
        return object;
    });
}

void NSHashTable::addObject(NSObject* object)
{
    if (object)
        m_table->insert(object, nullptr);
}

void NSHashTable::removeObject(const NSObject* object)
{
    m_table->remove(object);
}

void NSHashTable::removeAllObjects()
{
    m_table->removeAll();
}

// MARK: Iterator

NSHashTable::Iterator NSHashTable::begin() const
{
    requireObjects(this, m_table->keyFunctions(), "countByEnumeratingWithState:objects:count:");
    m_table->purge();
    return Iterator(this, 0);
}

NSHashTable::Iterator::Iterator(const NSHashTable* table, size_t position)
    : m_table(table)
    , m_position(position)
    , m_mutations(table->m_table->mutations())
{
    settle();
}

// Moves to the first entry from m_position whose member is still alive and
// holds it; SIZE_MAX at the end.
void NSHashTable::Iterator::settle()
{
    m_current = nullptr;
    const auto& entries = m_table->m_table->entries();
    for (; m_position < entries.size(); ++m_position) {
        if (!entries[m_position].isLive)
            continue;
        if ((m_current = entries[m_position].key.object()))
            return;
    }
    m_position = SIZE_MAX;
}

NSHashTable::Iterator& NSHashTable::Iterator::operator++()
{
    if (m_table->m_table->mutations() != m_mutations)
        collection_detail::raiseMutatedWhileEnumerated(m_table);
    if (m_position != SIZE_MAX) {
        ++m_position;
        settle();
    }
    return *this;
}

// MARK: NSObject

Ref<NSString> NSHashTable::description() const
{
    Ref<NSMutableString> description = NSMutableString::stringWithString(NSSTR("NSHashTable {\n"));
    NSPointerFunctions* functions = m_table->keyFunctions();
    NSUInteger index = 0;
    for (const PointerTable::Entry& entry : m_table->entries()) {
        // A weak member is described while held, and skipped once it has died.
        Ref<NSObject> held;
        Ref<NSObject> unused;
        if (!PointerTable::hold(entry, held, unused))
            continue;
        description->appendFormat("[%lu] %@\n", index++, functions->descriptionFunction(entry.key.pointer()));
    }
    description->appendString(NSSTR("}"));
    return description;
}

Ref<NSObject> NSHashTable::copyWithZone() const
{
    Ref<NSHashTable> copy = make<NSHashTable>(m_table->keyFunctions(), m_table->count());
    for (const PointerTable::Entry& entry : m_table->entries()) {
        Ref<NSObject> held;
        Ref<NSObject> unused;
        if (PointerTable::hold(entry, held, unused))
            copy->m_table->insert(entry.key.pointer(), nullptr);
    }
    return copy;
}

Ref<NSHashTable> NSHashTable::copy() const
{
    return static_ref_cast<NSHashTable>(copyWithZone());
}

// MARK: - Raw pointers

void* NSHashGet(NSHashTable* table, const void* pointer)
{
    if (!table)
        return nullptr;
    size_t position = table->m_table->find(pointer);
    if (position == PointerTable::kNotFound)
        return nullptr;
    return const_cast<void*>(table->m_table->entries()[position].key.pointer());
}

void NSHashInsert(NSHashTable* table, const void* pointer)
{
    if (table)
        table->m_table->insert(pointer, nullptr);
}

void NSHashRemove(NSHashTable* table, const void* pointer)
{
    if (table)
        table->m_table->remove(pointer);
}
