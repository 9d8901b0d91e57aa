// NSDictionary.cpp
#include <Foundation/NSDictionary.h>

#include "CodingSupport.h"

#include "CollectionSupport.h"
#include "ObjectHashTable.h"
#include "StringInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include <algorithm>

using namespace collection_detail;

static Ref<NSObject> dictionaryCount(const NSObject* self)
{
    return NSNumber::numberWithUnsignedInteger(cast<NSDictionary>(self)->count());
}

static Ref<NSObject> dictionaryAllKeys(const NSObject* self)
{
    return cast<NSDictionary>(self)->allKeys();
}

static Ref<NSObject> dictionaryAllValues(const NSObject* self)
{
    return cast<NSDictionary>(self)->allValues();
}

OBJC_REGISTER_CLASS(NSDictionary,
    .properties = {
        ObjCPropertyEntry { "count", &dictionaryCount, nullptr },
        ObjCPropertyEntry { "allKeys", &dictionaryAllKeys, nullptr },
        ObjCPropertyEntry { "allValues", &dictionaryAllValues, nullptr },
    })
OBJC_REGISTER_CLASS(NSMutableDictionary)

using EntryBlock = std::function<void(NSObject* key, NSObject* object, bool* stop)>;

// MARK: - NSDictionary

NSDictionary::NSDictionary()
    : m_table(new Table(), TableDeleter {})
{
}

NSDictionary::NSDictionary(InBlockTableTag, Table* table)
    : m_table(table, TableDeleter { true })
{
}

void NSDictionary::TableDeleter::operator()(Table* table) const
{
    if (isInObjectBlock)
        table->~Table();
    else
        delete table;
}

static size_t roundedUp(size_t size, size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

// Keys given here are strings whose hash their class computes.
static NSUInteger hashOfStringKey(const NSObject* key)
{
    return NSStringStorage::hash(cast<NSString>(key));
}

Ref<NSDictionary> NSCollectionStorage::makeDictionary(NSObject* const* pairs, size_t count)
{
    using Table = NSDictionary::Table;
    // The object, its table, then the table's entries and slots.
    size_t tableOffset = roundedUp(sizeof(NSDictionary), alignof(Table));
    size_t storageOffset = roundedUp(tableOffset + sizeof(Table), alignof(Table::Entry));
    void* memory = objc_allocateObjectMemory(storageOffset + Table::storageSize(count));
    auto* block = static_cast<char*>(memory);
    auto* table = new (block + tableOffset) Table(block + storageOffset, count);
    Ref<NSDictionary> dictionary = adopt(::new (memory) NSDictionary(NSDictionary::InBlockTableTag {}, table));
#ifndef NDEBUG
    NSDictionary::objc_verifyInstance(dictionary.get());
#endif
    for (size_t i = 0; i < count; ++i)
        table->insertAdopting(pairs[2 * i], pairs[2 * i + 1], hashOfStringKey(pairs[2 * i]));
    return dictionary;
}

Ref<NSMutableDictionary> NSCollectionStorage::makeMutableDictionary(NSObject* const* pairs, size_t count)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithCapacity(static_cast<NSUInteger>(count));
    for (size_t i = 0; i < count; ++i) {
        Ref<NSObject> key = adopt(pairs[2 * i]);
        Ref<NSObject> object = adopt(pairs[2 * i + 1]);
        dictionary->storeObject(object, key, "initWithObjects:forKeys:count:");
    }
    dictionary->m_mutations = 0;
    return dictionary;
}

NSDictionary::NSDictionary(std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries)
    : NSDictionary()
{
    m_table->reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].second)
            NSException::raise(NSInvalidArgumentException, "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[%lu]",
                static_cast<NSUInteger>(i));
        if (!entries[i].first)
            NSException::raise(NSInvalidArgumentException, "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil key from keys[%lu]",
                static_cast<NSUInteger>(i));
        storeObject(entries[i].second, entries[i].first, "initWithObjects:forKeys:count:");
    }
    m_mutations = 0;
}

NSDictionary::~NSDictionary() = default;

void NSDictionary::storeObject(NSObject* object, NSObject* key, const char* method)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: key cannot be nil", class_getName(getClass()), method);
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: object cannot be nil (key: %@)", class_getName(getClass()), method, key);
    int32_t index = m_table->find(key);
    if (index != Table::kNotFound) {
        // An equal key keeps its first object as key and its position.
        Ref<NSObject> old = std::exchange(m_table->entries()[static_cast<size_t>(index)].value, Ref<NSObject>(object));
        ++m_mutations;
        return;
    }
    Ref<NSObject> storedKey = key->copyWithZone();
    m_table->append(std::move(storedKey), Ref<NSObject>(object));
    ++m_mutations;
}

void NSDictionary::checkMutations(unsigned long mutations) const
{
    if (mutations != m_mutations)
        raiseMutatedWhileEnumerated(this);
}

Ref<NSDictionary> NSDictionary::dictionary()
{
    return make<NSDictionary>();
}

Ref<NSDictionary> NSDictionary::dictionaryWithObject(NSObject* object, NSObject* key)
{
    return dictionaryWithKeysAndObjects({ { key, object } });
}

static void fillFromEntries(std::initializer_list<NSDictionaryEntry> entries,
    const std::function<void(NSObject*, NSObject*)>& store, const char* className)
{
    size_t index = 0;
    for (const NSDictionaryEntry& entry : entries) {
        if (!entry.object)
            NSException::raise(NSInvalidArgumentException, "*** -[%s initWithObjects:forKeys:count:]: attempt to insert nil object from objects[%lu]",
                className, static_cast<NSUInteger>(index));
        if (!entry.key)
            NSException::raise(NSInvalidArgumentException, "*** -[%s initWithObjects:forKeys:count:]: attempt to insert nil key from keys[%lu]",
                className, static_cast<NSUInteger>(index));
        store(entry.object, entry.key);
        ++index;
    }
}

Ref<NSDictionary> NSDictionary::dictionaryWithKeysAndObjects(std::initializer_list<NSDictionaryEntry> entries)
{
    // Built as a mutable dictionary, then handed out under the immutable class.
    Ref<NSMutableDictionary> built = NSMutableDictionary::dictionaryWithKeysAndObjects(entries);
    Ref<NSDictionary> dictionary = make<NSDictionary>();
    std::swap(dictionary->m_table, built->m_table);
    return dictionary;
}

Ref<NSDictionary> NSDictionary::dictionaryWithObjects(const NSArray* objects, const NSArray* keys)
{
    NSUInteger objectCount = objects ? objects->count() : 0;
    NSUInteger keyCount = keys ? keys->count() : 0;
    if (objectCount != keyCount)
        NSException::raise(NSInvalidArgumentException, "*** -[NSDictionary initWithObjects:forKeys:]: count of objects (%lu) differs from count of keys (%lu)",
            objectCount, keyCount);
    Ref<NSDictionary> dictionary = make<NSDictionary>();
    dictionary->m_table->reserve(objectCount);
    for (NSUInteger i = 0; i < objectCount; ++i)
        dictionary->storeObject(objects->objectAtIndex(i), keys->objectAtIndex(i), "initWithObjects:forKeys:");
    dictionary->m_mutations = 0;
    return dictionary;
}

Ref<NSDictionary> NSDictionary::dictionaryWithDictionary(const NSDictionary* other)
{
    Ref<NSDictionary> dictionary = make<NSDictionary>();
    if (other)
        *dictionary->m_table = *other->m_table;
    return dictionary;
}

NSUInteger NSDictionary::count() const
{
    return m_table->count();
}

NSObject* NSDictionary::objectForKey(const NSObject* key) const
{
    int32_t index = m_table->find(key);
    return index == Table::kNotFound ? nullptr : m_table->entries()[static_cast<size_t>(index)].value.get();
}

Ref<NSArray> NSDictionary::objectsForKeys(const NSArray* keys, NSObject* marker) const
{
    if (!marker)
        NSException::raise(NSInvalidArgumentException, "*** -[%s objectsForKeys:notFoundMarker:]: marker cannot be nil", class_getName(getClass()));
    std::vector<Ref<NSObject>> objects;
    if (keys) {
        objects.reserve(keys->count());
        for (NSObject* key : *keys) {
            NSObject* object = objectForKey(key);
            objects.emplace_back(object ? object : marker);
        }
    }
    return make<NSArray>(std::move(objects));
}

Ref<NSArray> NSDictionary::allKeys() const
{
    std::vector<Ref<NSObject>> keys;
    keys.reserve(count());
    for (const Table::Entry& entry : m_table->entries()) {
        if (entry.key)
            keys.push_back(entry.key);
    }
    return make<NSArray>(std::move(keys));
}

Ref<NSArray> NSDictionary::allValues() const
{
    std::vector<Ref<NSObject>> values;
    values.reserve(count());
    for (const Table::Entry& entry : m_table->entries()) {
        if (entry.key)
            values.push_back(entry.value);
    }
    return make<NSArray>(std::move(values));
}

Ref<NSArray> NSDictionary::allKeysForObject(const NSObject* object) const
{
    std::vector<Ref<NSObject>> keys;
    if (object) {
        for (const Table::Entry& entry : m_table->entries()) {
            if (entry.key && (entry.value.get() == object || entry.value->isEqual(object)))
                keys.push_back(entry.key);
        }
    }
    return make<NSArray>(std::move(keys));
}

Ref<NSArray> NSDictionary::keysSortedByValueUsingComparator(const NSComparator& comparator) const
{
    std::vector<const Table::Entry*> entries;
    entries.reserve(count());
    for (const Table::Entry& entry : m_table->entries()) {
        if (entry.key)
            entries.push_back(&entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Table::Entry* a, const Table::Entry* b) {
        return comparator(a->value.get(), b->value.get()) == NSOrderedAscending;
    });
    std::vector<Ref<NSObject>> keys;
    keys.reserve(entries.size());
    for (const Table::Entry* entry : entries)
        keys.push_back(entry->key);
    return make<NSArray>(std::move(keys));
}

Ref<NSSet> NSDictionary::keysOfEntriesPassingTest(const std::function<bool(NSObject* key, NSObject* object, bool* stop)>& predicate) const
{
    Ref<NSMutableSet> keys = NSMutableSet::set();
    enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool* stop) {
        if (predicate(key, object, stop))
            keys->addObject(key);
    });
    return keys->copy();
}

void NSDictionary::enumerateKeysAndObjectsUsingBlock(const EntryBlock& block) const
{
    enumerateKeysAndObjectsWithOptions(NSEnumerationOptions(0), block);
}

void NSDictionary::enumerateKeysAndObjectsWithOptions(NSEnumerationOptions options, const EntryBlock& block) const
{
    Ref<const NSDictionary> protector(this);
    unsigned long mutations = m_mutations;
    if (options & NSEnumerationConcurrent) {
        std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries;
        entries.reserve(count());
        for (const Table::Entry& entry : m_table->entries()) {
            if (entry.key)
                entries.emplace_back(entry.key, entry.value);
        }
        enumerateConcurrently(static_cast<NSUInteger>(entries.size()), [&](NSUInteger index, bool* stop) {
            block(entries[index].first.get(), entries[index].second.get(), stop);
        });
        checkMutations(mutations);
        return;
    }
    bool stop = false;
    const auto& entries = m_table->entries();
    size_t total = entries.size();
    for (size_t n = 0; n < total && !stop; ++n) {
        size_t index = (options & NSEnumerationReverse) ? total - 1 - n : n;
        if (!entries[index].key)
            continue;
        Ref<NSObject> key = entries[index].key;
        Ref<NSObject> object = entries[index].value;
        block(key.get(), object.get(), &stop);
        checkMutations(mutations);
    }
}

Ref<NSEnumerator> NSDictionary::keyEnumerator() const
{
    return make<NSBlockEnumerator>([iterator = begin(), dictionary = Ref<const NSDictionary>(this)]() mutable -> Ref<NSObject> {
        if (iterator == dictionary->end())
            return nullptr;
        Ref<NSObject> key = *iterator;
        ++iterator;
        return key;
    });
}

Ref<NSEnumerator> NSDictionary::objectEnumerator() const
{
    return make<NSBlockEnumerator>([iterator = begin(), dictionary = Ref<const NSDictionary>(this)]() mutable -> Ref<NSObject> {
        if (iterator == dictionary->end())
            return nullptr;
        Ref<NSObject> object = dictionary->objectForKey(*iterator);
        ++iterator;
        return object;
    });
}

// MARK: Iterator

NSDictionary::Iterator::Iterator(const NSDictionary* dictionary, size_t position)
    : m_dictionary(dictionary)
    , m_position(position)
    , m_mutations(dictionary->m_mutations)
{
    skipRemoved();
}

void NSDictionary::Iterator::skipRemoved()
{
    const auto& entries = m_dictionary->m_table->entries();
    while (m_position < entries.size() && !entries[m_position].key)
        ++m_position;
}

NSObject* NSDictionary::Iterator::operator*() const
{
    m_dictionary->checkMutations(m_mutations);
    return m_dictionary->m_table->entries()[m_position].key.get();
}

NSDictionary::Iterator& NSDictionary::Iterator::operator++()
{
    m_dictionary->checkMutations(m_mutations);
    ++m_position;
    skipRemoved();
    return *this;
}

bool NSDictionary::Iterator::operator==(const Iterator& other) const
{
    m_dictionary->checkMutations(m_mutations);
    size_t size = m_dictionary->m_table->entries().size();
    return std::min(m_position, size) == std::min(other.m_position, size);
}

// MARK: Comparison and NSObject

bool NSDictionary::isEqualToDictionary(const NSDictionary* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (other->count() != count())
        return false;
    for (const Table::Entry& entry : m_table->entries()) {
        if (!entry.key)
            continue;
        NSObject* theirs = other->objectForKey(entry.key);
        if (!theirs || (theirs != entry.value.get() && !entry.value->isEqual(theirs)))
            return false;
    }
    return true;
}

bool NSDictionary::isEqual(const NSObject* other) const
{
    auto* dictionary = dyn_cast<NSDictionary>(other);
    return dictionary && isEqualToDictionary(dictionary);
}

Ref<NSObject> NSDictionary::valueForKey(NSString* key) const
{
    if (key && key->length() && key->characterAtIndex(0) == u'@')
        return NSObject::valueForKey(key->substringFromIndex(1));
    return Ref<NSObject>(objectForKey(key));
}

Ref<NSString> NSDictionary::description() const
{
    std::u16string text;
    appendCollectionDescription(text, this, 0);
    return make<NSString>(std::move(text));
}

Ref<NSObject> NSDictionary::copyWithZone() const
{
    if (getClass() == NSDictionary::classObject())
        return Ref<NSObject>(const_cast<NSDictionary*>(this));
    return dictionaryWithDictionary(this);
}

Ref<NSObject> NSDictionary::mutableCopyWithZone() const
{
    return NSMutableDictionary::dictionaryWithDictionary(this);
}

Ref<NSDictionary> NSDictionary::copy() const
{
    return static_ref_cast<NSDictionary>(copyWithZone());
}

Ref<NSMutableDictionary> NSDictionary::mutableCopy() const
{
    return static_ref_cast<NSMutableDictionary>(mutableCopyWithZone());
}

// MARK: - NSMutableDictionary

NSMutableDictionary::~NSMutableDictionary() = default;

Ref<NSMutableDictionary> NSMutableDictionary::dictionary()
{
    return make<NSMutableDictionary>();
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity)
{
    Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
    dictionary->m_table->reserve(capacity);
    return dictionary;
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithKeysAndObjects(std::initializer_list<NSDictionaryEntry> entries)
{
    Ref<NSMutableDictionary> dictionary = dictionaryWithCapacity(static_cast<NSUInteger>(entries.size()));
    fillFromEntries(entries, [&](NSObject* object, NSObject* key) {
        dictionary->storeObject(object, key, "initWithObjects:forKeys:count:");
    }, "NSDictionary");
    dictionary->m_mutations = 0;
    return dictionary;
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithDictionary(const NSDictionary* other)
{
    Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
    if (other)
        *dictionary->m_table = *other->m_table;
    return dictionary;
}

void NSMutableDictionary::setObject(NSObject* object, NSObject* key)
{
    storeObject(object, key, "setObject:forKey:");
}

void NSMutableDictionary::removeObjectForKey(const NSObject* key)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[%s removeObjectForKey:]: key cannot be nil", class_getName(getClass()));
    int32_t index = m_table->find(key);
    if (index == Table::kNotFound)
        return;
    ++m_mutations;
    Table::Entry removed = m_table->remove(index);
}

void NSMutableDictionary::removeObjectsForKeys(const NSArray* keys)
{
    if (!keys)
        return;
    Ref<NSArray> removed = keys->copy();
    for (NSObject* key : *removed)
        removeObjectForKey(key);
}

void NSMutableDictionary::removeAllObjects()
{
    ++m_mutations;
    Table old;
    std::swap(old, *m_table);
}

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary* other)
{
    if (!other || other == this)
        return;
    Ref<const NSDictionary> source(other);
    for (const Table::Entry& entry : other->m_table->entries()) {
        if (entry.key)
            storeObject(entry.value, entry.key, "addEntriesFromDictionary:");
    }
}

void NSMutableDictionary::setDictionary(const NSDictionary* other)
{
    if (other == this)
        return;
    Table replacement;
    if (other)
        replacement = *other->m_table;
    std::swap(replacement, *m_table);
    ++m_mutations;
}

void NSMutableDictionary::setValueForKey(NSObject* value, NSString* key)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[%s setValue:forKey:]: key cannot be nil", class_getName(getClass()));
    if (value)
        setObject(value, key);
    else
        removeObjectForKey(key);
}

// MARK: - NSCoding

void NSDictionary::encodeWithCoder(NSCoder* coder) const
{
    std::vector<NSObject*> keys;
    std::vector<NSObject*> objects;
    for (NSObject* key : *this) {
        keys.push_back(key);
        objects.push_back(objectForKey(key));
    }
    coder->encodeArrayOfObjects(keys, NSSTR("NS.keys"));
    coder->encodeArrayOfObjects(objects, NSSTR("NS.objects"));
}

static void decodeEntries(NSCoder* coder, NSMutableDictionary* dictionary)
{
    std::vector<Ref<NSObject>> keys = coder->decodeArrayOfObjectsForKey(NSSTR("NS.keys"));
    std::vector<Ref<NSObject>> objects = coder->decodeArrayOfObjectsForKey(NSSTR("NS.objects"));
    if (keys.size() != objects.size())
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSDictionary initWithCoder:]: %zu keys for %zu objects", keys.size(), objects.size());
    for (size_t i = 0; i < keys.size(); ++i)
        dictionary->setObject(objects[i], keys[i]);
}

static Ref<NSObject> dictionaryWithCoder(NSCoder* coder)
{
    Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
    decodeEntries(coder, dictionary);
    return dictionary->copy();
}
OBJC_REGISTER_CODING_WITH(NSDictionary, &dictionaryWithCoder)

static Ref<NSObject> mutableDictionaryWithCoder(NSCoder* coder)
{
    Ref<NSMutableDictionary> dictionary = make<NSMutableDictionary>();
    coder->setObjectBeingDecoded(dictionary);
    decodeEntries(coder, dictionary);
    return dictionary;
}
OBJC_REGISTER_CODING_WITH(NSMutableDictionary, &mutableDictionaryWithCoder)
