// NSSet.cpp: NSSet, NSMutableSet and NSCountedSet.
#include <Foundation/NSSet.h>

#include "CodingSupport.h"

#include "CollectionSupport.h"
#include "ObjectHashTable.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCountedSet.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace collection_detail;

static Ref<NSObject> setCount(const NSObject* self)
{
    return NSNumber::numberWithUnsignedInteger(cast<NSSet>(self)->count());
}

OBJC_REGISTER_CLASS(NSSet, .properties = { ObjCPropertyEntry { "count", &setCount, nullptr } })
OBJC_REGISTER_CLASS(NSMutableSet)
OBJC_REGISTER_CLASS(NSCountedSet)

// MARK: - NSSet

NSSet::NSSet()
    : m_table(std::make_unique<Table>())
{
}

NSSet::~NSSet() = default;

bool NSSet::insertObject(NSObject* object, const char* method)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: object cannot be nil", class_getName(getClass()), method);
    if (m_table->find(object) != Table::kNotFound)
        return false;
    m_table->append(Ref<NSObject>(object), 1);
    ++m_mutations;
    return true;
}

void NSSet::checkMutations(unsigned long mutations) const
{
    if (mutations != m_mutations)
        raiseMutatedWhileEnumerated(this);
}

Ref<NSSet> NSSet::set()
{
    return make<NSSet>();
}

Ref<NSSet> NSSet::setWithObject(NSObject* object)
{
    return setWithObjects({ object });
}

Ref<NSSet> NSSet::setWithObjects(std::initializer_list<NSObject*> objects)
{
    Ref<NSSet> set = make<NSSet>();
    for (NSObject* object : objects)
        set->insertObject(object, "initWithObjects:count:");
    set->m_mutations = 0;
    return set;
}

Ref<NSSet> NSSet::setWithArray(const NSArray* array)
{
    Ref<NSSet> set = make<NSSet>();
    if (array) {
        set->m_table->reserve(array->count());
        for (NSObject* object : *array)
            set->insertObject(object, "initWithArray:");
    }
    set->m_mutations = 0;
    return set;
}

Ref<NSSet> NSSet::setWithSet(const NSSet* other)
{
    Ref<NSSet> set = make<NSSet>();
    if (other) {
        for (NSObject* object : *other)
            set->insertObject(object, "initWithSet:");
    }
    set->m_mutations = 0;
    return set;
}

NSUInteger NSSet::count() const
{
    return m_table->count();
}

NSObject* NSSet::member(const NSObject* object) const
{
    int32_t index = m_table->find(object);
    return index == Table::kNotFound ? nullptr : m_table->entries()[static_cast<size_t>(index)].key.get();
}

NSObject* NSSet::anyObject() const
{
    Iterator first = begin();
    return first == end() ? nullptr : *first;
}

Ref<NSArray> NSSet::allObjects() const
{
    std::vector<Ref<NSObject>> objects;
    objects.reserve(count());
    for (NSObject* object : *this)
        objects.emplace_back(object);
    return make<NSArray>(std::move(objects));
}

Ref<NSSet> NSSet::objectsPassingTest(const std::function<bool(NSObject* object, bool* stop)>& predicate) const
{
    Ref<NSSet> passed = make<NSSet>();
    enumerateObjectsUsingBlock([&](NSObject* object, bool* stop) {
        if (predicate(object, stop))
            passed->insertObject(object, "objectsPassingTest:");
    });
    passed->m_mutations = 0;
    return passed;
}

Ref<NSArray> NSSet::sortedArrayUsingDescriptors(const NSArray* sortDescriptors) const
{
    return allObjects()->sortedArrayUsingDescriptors(sortDescriptors);
}

bool NSSet::intersectsSet(const NSSet* other) const
{
    if (!other)
        return false;
    const NSSet* smaller = count() <= other->count() ? this : other;
    const NSSet* larger = smaller == this ? other : this;
    for (NSObject* object : *smaller) {
        if (larger->member(object))
            return true;
    }
    return false;
}

bool NSSet::isSubsetOfSet(const NSSet* other) const
{
    if (!other)
        return count() == 0;
    if (count() > other->count())
        return false;
    for (NSObject* object : *this) {
        if (!other->member(object))
            return false;
    }
    return true;
}

bool NSSet::isEqualToSet(const NSSet* other) const
{
    return other && (other == this || (other->count() == count() && isSubsetOfSet(other)));
}

Ref<NSSet> NSSet::setByAddingObject(NSObject* object) const
{
    Ref<NSSet> set = setWithSet(this);
    set->insertObject(object, "setByAddingObject:");
    set->m_mutations = 0;
    return set;
}

Ref<NSSet> NSSet::setByAddingObjectsFromSet(const NSSet* other) const
{
    Ref<NSSet> set = setWithSet(this);
    if (other) {
        for (NSObject* object : *other)
            set->insertObject(object, "setByAddingObjectsFromSet:");
    }
    set->m_mutations = 0;
    return set;
}

Ref<NSSet> NSSet::setByAddingObjectsFromArray(const NSArray* other) const
{
    Ref<NSSet> set = setWithSet(this);
    if (other) {
        for (NSObject* object : *other)
            set->insertObject(object, "setByAddingObjectsFromArray:");
    }
    set->m_mutations = 0;
    return set;
}

void NSSet::enumerateObjectsUsingBlock(const std::function<void(NSObject* object, bool* stop)>& block) const
{
    enumerateObjectsWithOptions(NSEnumerationOptions(0), block);
}

void NSSet::enumerateObjectsWithOptions(NSEnumerationOptions options, const std::function<void(NSObject* object, bool* stop)>& block) const
{
    Ref<const NSSet> protector(this);
    unsigned long mutations = m_mutations;
    if (options & NSEnumerationConcurrent) {
        std::vector<Ref<NSObject>> objects;
        objects.reserve(count());
        for (NSObject* object : *this)
            objects.emplace_back(object);
        enumerateConcurrently(static_cast<NSUInteger>(objects.size()), [&](NSUInteger index, bool* stop) { block(objects[index].get(), stop); });
        checkMutations(mutations);
        return;
    }
    bool stop = false;
    for (auto it = begin(); !stop && it != end(); ++it) {
        Ref<NSObject> object = *it;
        block(object.get(), &stop);
        checkMutations(mutations);
    }
}

Ref<NSEnumerator> NSSet::objectEnumerator() const
{
    return make<NSBlockEnumerator>([iterator = begin(), set = Ref<const NSSet>(this)]() mutable -> Ref<NSObject> {
        if (iterator == set->end())
            return nullptr;
        Ref<NSObject> object = *iterator;
        ++iterator;
        return object;
    });
}

void NSSet::makeObjectsPerformSelector(SEL selector) const
{
    for (NSObject* object : *this)
        objc_msgSend(object, selector);
}

// MARK: Iterator

NSSet::Iterator::Iterator(const NSSet* set, size_t position)
    : m_set(set)
    , m_position(position)
    , m_mutations(set->m_mutations)
{
    skipRemoved();
}

void NSSet::Iterator::skipRemoved()
{
    const auto& entries = m_set->m_table->entries();
    while (m_position < entries.size() && !entries[m_position].key)
        ++m_position;
}

NSObject* NSSet::Iterator::operator*() const
{
    m_set->checkMutations(m_mutations);
    return m_set->m_table->entries()[m_position].key.get();
}

NSSet::Iterator& NSSet::Iterator::operator++()
{
    m_set->checkMutations(m_mutations);
    ++m_position;
    skipRemoved();
    return *this;
}

bool NSSet::Iterator::operator==(const Iterator& other) const
{
    m_set->checkMutations(m_mutations);
    size_t size = m_set->m_table->entries().size();
    return std::min(m_position, size) == std::min(other.m_position, size);
}

// MARK: NSObject

Ref<NSObject> NSSet::valueForKey(NSString* key) const
{
    if (key && key->length() && key->characterAtIndex(0) == u'@')
        return NSObject::valueForKey(key->substringFromIndex(1));
    Ref<NSSet> values = make<NSSet>();
    for (NSObject* object : *this) {
        Ref<NSObject> value = object->valueForKey(key);
        values->insertObject(value ? value.get() : NSNull::null(), "valueForKey:");
    }
    values->m_mutations = 0;
    return values;
}

bool NSSet::isEqual(const NSObject* other) const
{
    auto* set = dyn_cast<NSSet>(other);
    return set && isEqualToSet(set);
}

Ref<NSString> NSSet::description() const
{
    std::u16string text;
    appendCollectionDescription(text, this, 0);
    return make<NSString>(std::move(text));
}

Ref<NSObject> NSSet::copyWithZone() const
{
    if (getClass() == NSSet::classObject())
        return Ref<NSObject>(const_cast<NSSet*>(this));
    return setWithSet(this);
}

Ref<NSObject> NSSet::mutableCopyWithZone() const
{
    return NSMutableSet::setWithSet(this);
}

Ref<NSSet> NSSet::copy() const
{
    return static_ref_cast<NSSet>(copyWithZone());
}

Ref<NSMutableSet> NSSet::mutableCopy() const
{
    return static_ref_cast<NSMutableSet>(mutableCopyWithZone());
}

// MARK: - NSMutableSet

NSMutableSet::~NSMutableSet() = default;

Ref<NSMutableSet> NSMutableSet::set()
{
    return make<NSMutableSet>();
}

Ref<NSMutableSet> NSMutableSet::setWithCapacity(NSUInteger capacity)
{
    Ref<NSMutableSet> set = make<NSMutableSet>();
    set->m_table->reserve(capacity);
    return set;
}

Ref<NSMutableSet> NSMutableSet::setWithObjects(std::initializer_list<NSObject*> objects)
{
    Ref<NSMutableSet> set = make<NSMutableSet>();
    for (NSObject* object : objects)
        set->insertObject(object, "initWithObjects:count:");
    return set;
}

Ref<NSMutableSet> NSMutableSet::setWithArray(const NSArray* array)
{
    Ref<NSMutableSet> set = make<NSMutableSet>();
    set->addObjectsFromArray(array);
    return set;
}

Ref<NSMutableSet> NSMutableSet::setWithSet(const NSSet* other)
{
    Ref<NSMutableSet> set = make<NSMutableSet>();
    set->unionSet(other);
    return set;
}

void NSMutableSet::addObject(NSObject* object)
{
    insertObject(object, "addObject:");
}

void NSMutableSet::addObjectsFromArray(const NSArray* array)
{
    if (!array)
        return;
    Ref<NSArray> added = array->copy();
    for (NSObject* object : *added)
        addObject(object);
}

void NSMutableSet::removeObject(const NSObject* object)
{
    int32_t index = m_table->find(object);
    if (index == Table::kNotFound)
        return;
    ++m_mutations;
    Table::Entry removed = m_table->remove(index);
}

void NSMutableSet::removeAllObjects()
{
    ++m_mutations;
    Table old;
    std::swap(old, *m_table);
}

void NSMutableSet::unionSet(const NSSet* other)
{
    if (!other || other == this)
        return;
    Ref<const NSSet> source(other);
    for (NSObject* object : *other)
        addObject(object);
}

void NSMutableSet::minusSet(const NSSet* other)
{
    if (!other)
        return;
    if (other == this) {
        removeAllObjects();
        return;
    }
    Ref<const NSSet> source(other);
    for (NSObject* object : *other) {
        int32_t index = m_table->find(object);
        if (index == Table::kNotFound)
            continue;
        ++m_mutations;
        Table::Entry removed = m_table->remove(index);
    }
}

void NSMutableSet::intersectSet(const NSSet* other)
{
    if (other == this)
        return;
    std::vector<Ref<NSObject>> removed;
    for (NSObject* object : *this) {
        if (!other || !other->member(object))
            removed.emplace_back(object);
    }
    for (const Ref<NSObject>& object : removed)
        m_table->remove(m_table->find(object));
    if (!removed.empty())
        ++m_mutations;
}

void NSMutableSet::setSet(const NSSet* other)
{
    if (other == this)
        return;
    Ref<const NSSet> source(other);
    removeAllObjects();
    unionSet(other);
}

// MARK: - NSCountedSet

NSCountedSet::~NSCountedSet() = default;

Ref<NSCountedSet> NSCountedSet::set()
{
    return make<NSCountedSet>();
}

Ref<NSCountedSet> NSCountedSet::setWithArray(const NSArray* array)
{
    Ref<NSCountedSet> set = make<NSCountedSet>();
    set->addObjectsFromArray(array);
    return set;
}

NSUInteger NSCountedSet::countForObject(const NSObject* object) const
{
    int32_t index = m_table->find(object);
    return index == Table::kNotFound ? 0 : m_table->entries()[static_cast<size_t>(index)].value;
}

void NSCountedSet::addObject(NSObject* object)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s addObject:]: object cannot be nil", class_getName(getClass()));
    int32_t index = m_table->find(object);
    if (index == Table::kNotFound) {
        m_table->append(Ref<NSObject>(object), 1);
        ++m_mutations;
        return;
    }
    ++m_table->entries()[static_cast<size_t>(index)].value;
}

void NSCountedSet::removeObject(const NSObject* object)
{
    int32_t index = m_table->find(object);
    if (index == Table::kNotFound)
        return;
    if (--m_table->entries()[static_cast<size_t>(index)].value)
        return;
    ++m_mutations;
    Table::Entry removed = m_table->remove(index);
}

Ref<NSString> NSCountedSet::description() const
{
    std::u16string text = u"<NSCountedSet: ";
    char address[32];
    std::snprintf(address, sizeof address, "%p> (", static_cast<const void*>(this));
    for (const char* c = address; *c; ++c)
        text += static_cast<char16_t>(*c);
    bool first = true;
    for (const Table::Entry& entry : m_table->entries()) {
        if (!entry.key)
            continue;
        if (!first)
            text += u", ";
        first = false;
        appendElementDescription(text, entry.key, 0);
        std::string count = " [" + std::to_string(entry.value) + "]";
        text.append(count.begin(), count.end());
    }
    text += u')';
    return make<NSString>(std::move(text));
}

bool NSCountedSet::isEqual(const NSObject* other) const
{
    auto* counted = dyn_cast<NSCountedSet>(other);
    if (!counted)
        return NSSet::isEqual(other);
    if (!isEqualToSet(counted))
        return false;
    for (const Table::Entry& entry : m_table->entries()) {
        if (entry.key && counted->countForObject(entry.key) != entry.value)
            return false;
    }
    return true;
}

Ref<NSObject> NSCountedSet::copyWithZone() const
{
    Ref<NSCountedSet> copy = make<NSCountedSet>();
    *copy->m_table = *m_table;
    return copy;
}

Ref<NSObject> NSCountedSet::mutableCopyWithZone() const
{
    return copyWithZone();
}

// MARK: - NSCoding

void NSSet::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeArrayOfObjects(Coding::elements(*this), NSSTR("NS.objects"));
}

static Ref<NSObject> setWithCoder(NSCoder* coder)
{
    return Coding::decodeElements<NSMutableSet>(coder, false)->copy();
}
OBJC_REGISTER_CODING_WITH(NSSet, &setWithCoder)

static Ref<NSObject> mutableSetWithCoder(NSCoder* coder)
{
    return Coding::decodeElements<NSMutableSet>(coder, true);
}
OBJC_REGISTER_CODING_WITH(NSMutableSet, &mutableSetWithCoder)
