// NSOrderedSet.cpp
#include <Foundation/NSOrderedSet.h>

#include "CodingSupport.h"

#include "CollectionSupport.h"
#include "ObjectHashTable.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include <algorithm>
#include <cassert>
#include <string>

using namespace collection_detail;

static Ref<NSObject> orderedSetCount(const NSObject* self)
{
    return NSNumber::numberWithUnsignedInteger(cast<NSOrderedSet>(self)->count());
}

OBJC_REGISTER_CLASS(NSOrderedSet, .properties = { ObjCPropertyEntry { "count", &orderedSetCount, nullptr } })
OBJC_REGISTER_CLASS(NSMutableOrderedSet)

// MARK: - NSOrderedSet

NSOrderedSet::NSOrderedSet()
    : m_members(std::make_unique<Table>())
{
}

NSOrderedSet::~NSOrderedSet() = default;

bool NSOrderedSet::insertObject(NSObject* object, NSUInteger index, const char* method)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: object cannot be nil", class_getName(getClass()), method);
    if (index > count())
        raiseIndexBeyondBounds(method, index);
    if (m_members->find(object) != Table::kNotFound)
        return false;
    m_members->append(Ref<NSObject>(object), 0);
    m_objects.emplace(m_objects.begin() + index, object);
    ++m_mutations;
    return true;
}

void NSOrderedSet::removeAt(NSUInteger index)
{
    Ref<NSObject> removed = std::move(m_objects[index]);
    m_objects.erase(m_objects.begin() + index);
    int32_t member = m_members->find(removed);
    assert(member != Table::kNotFound && "an element is always a member");
    Table::Entry entry = m_members->remove(member);
    ++m_mutations;
}

void NSOrderedSet::checkMutations(unsigned long mutations) const
{
    if (mutations != m_mutations)
        raiseMutatedWhileEnumerated(this);
}

void NSOrderedSet::raiseIndexBeyondBounds(const char* method, NSUInteger index) const
{
    std::string bounds = count() ? " [0 .. " + std::to_string(count() - 1) + "]" : " for empty ordered set";
    NSException::raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds%s", class_getName(getClass()), method, index, bounds.c_str());
}

Ref<NSOrderedSet> NSOrderedSet::orderedSet()
{
    return make<NSOrderedSet>();
}

Ref<NSOrderedSet> NSOrderedSet::orderedSetWithObjects(std::initializer_list<NSObject*> objects)
{
    Ref<NSOrderedSet> set = make<NSOrderedSet>();
    for (NSObject* object : objects)
        set->insertObject(object, set->count(), "initWithObjects:count:");
    set->m_mutations = 0;
    return set;
}

Ref<NSOrderedSet> NSOrderedSet::orderedSetWithArray(const NSArray* array)
{
    Ref<NSOrderedSet> set = make<NSOrderedSet>();
    if (array) {
        for (NSObject* object : *array)
            set->insertObject(object, set->count(), "initWithArray:");
    }
    set->m_mutations = 0;
    return set;
}

Ref<NSOrderedSet> NSOrderedSet::orderedSetWithOrderedSet(const NSOrderedSet* other)
{
    Ref<NSOrderedSet> set = make<NSOrderedSet>();
    if (other) {
        set->m_objects = other->m_objects;
        *set->m_members = *other->m_members;
    }
    return set;
}

NSObject* NSOrderedSet::objectAtIndex(NSUInteger index) const
{
    if (index >= count())
        raiseIndexBeyondBounds("objectAtIndex:", index);
    return m_objects[index].get();
}

NSUInteger NSOrderedSet::indexOfObject(const NSObject* object) const
{
    int32_t member = m_members->find(object);
    if (member == Table::kNotFound)
        return NSNotFound;
    const NSObject* stored = m_members->entries()[static_cast<size_t>(member)].key.get();
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == stored)
            return static_cast<NSUInteger>(i);
    }
    return NSNotFound;
}

bool NSOrderedSet::containsObject(const NSObject* object) const
{
    return m_members->find(object) != Table::kNotFound;
}

Ref<NSArray> NSOrderedSet::array() const
{
    return make<NSArray>(m_objects);
}

Ref<NSSet> NSOrderedSet::set() const
{
    return NSSet::setWithArray(array());
}

bool NSOrderedSet::intersectsOrderedSet(const NSOrderedSet* other) const
{
    if (!other)
        return false;
    return std::any_of(m_objects.begin(), m_objects.end(), [&](const Ref<NSObject>& object) { return other->containsObject(object); });
}

bool NSOrderedSet::isSubsetOfOrderedSet(const NSOrderedSet* other) const
{
    if (!other)
        return m_objects.empty();
    return std::all_of(m_objects.begin(), m_objects.end(), [&](const Ref<NSObject>& object) { return other->containsObject(object); });
}

bool NSOrderedSet::isEqualToOrderedSet(const NSOrderedSet* other) const
{
    if (!other || other->count() != count())
        return false;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() != other->m_objects[i].get() && !m_objects[i]->isEqual(other->m_objects[i]))
            return false;
    }
    return true;
}

void NSOrderedSet::enumerateObjectsUsingBlock(const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const
{
    Ref<const NSOrderedSet> protector(this);
    unsigned long mutations = m_mutations;
    bool stop = false;
    for (size_t i = 0; i < m_objects.size() && !stop; ++i) {
        Ref<NSObject> object = m_objects[i];
        block(object.get(), static_cast<NSUInteger>(i), &stop);
        checkMutations(mutations);
    }
}

Ref<NSEnumerator> NSOrderedSet::objectEnumerator() const
{
    return make<NSBlockEnumerator>([set = Ref<const NSOrderedSet>(this), mutations = m_mutations, index = size_t(0)]() mutable -> Ref<NSObject> {
        set->checkMutations(mutations);
        if (index >= set->m_objects.size())
            return nullptr;
        return set->m_objects[index++];
    });
}

bool NSOrderedSet::isEqual(const NSObject* other) const
{
    auto* set = dyn_cast<NSOrderedSet>(other);
    return set && isEqualToOrderedSet(set);
}

Ref<NSString> NSOrderedSet::description() const
{
    std::u16string text;
    appendCollectionDescription(text, this, 0);
    return make<NSString>(std::move(text));
}

Ref<NSObject> NSOrderedSet::copyWithZone() const
{
    if (getClass() == NSOrderedSet::classObject())
        return Ref<NSObject>(const_cast<NSOrderedSet*>(this));
    return orderedSetWithOrderedSet(this);
}

Ref<NSObject> NSOrderedSet::mutableCopyWithZone() const
{
    Ref<NSMutableOrderedSet> copy = make<NSMutableOrderedSet>();
    copy->m_objects = m_objects;
    *copy->m_members = *m_members;
    return copy;
}

Ref<NSOrderedSet> NSOrderedSet::copy() const
{
    return static_ref_cast<NSOrderedSet>(copyWithZone());
}

Ref<NSMutableOrderedSet> NSOrderedSet::mutableCopy() const
{
    return static_ref_cast<NSMutableOrderedSet>(mutableCopyWithZone());
}

// MARK: - NSMutableOrderedSet

NSMutableOrderedSet::~NSMutableOrderedSet() = default;

Ref<NSMutableOrderedSet> NSMutableOrderedSet::orderedSet()
{
    return make<NSMutableOrderedSet>();
}

Ref<NSMutableOrderedSet> NSMutableOrderedSet::orderedSetWithArray(const NSArray* array)
{
    Ref<NSMutableOrderedSet> set = make<NSMutableOrderedSet>();
    set->addObjectsFromArray(array);
    return set;
}

void NSMutableOrderedSet::addObject(NSObject* object)
{
    NSOrderedSet::insertObject(object, count(), "addObject:");
}

void NSMutableOrderedSet::addObjectsFromArray(const NSArray* array)
{
    if (!array)
        return;
    for (NSObject* object : *array)
        addObject(object);
}

void NSMutableOrderedSet::insertObject(NSObject* object, NSUInteger index)
{
    NSOrderedSet::insertObject(object, index, "insertObject:atIndex:");
}

void NSMutableOrderedSet::removeObject(const NSObject* object)
{
    NSUInteger index = indexOfObject(object);
    if (index != static_cast<NSUInteger>(NSNotFound))
        removeAt(index);
}

void NSMutableOrderedSet::removeObjectAtIndex(NSUInteger index)
{
    if (index >= count())
        raiseIndexBeyondBounds("removeObjectAtIndex:", index);
    removeAt(index);
}

void NSMutableOrderedSet::removeAllObjects()
{
    std::vector<Ref<NSObject>> removed;
    removed.swap(m_objects);
    m_members->removeAll();
    ++m_mutations;
}

void NSMutableOrderedSet::exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2)
{
    if (index1 >= count())
        raiseIndexBeyondBounds("exchangeObjectAtIndex:withObjectAtIndex:", index1);
    if (index2 >= count())
        raiseIndexBeyondBounds("exchangeObjectAtIndex:withObjectAtIndex:", index2);
    std::swap(m_objects[index1], m_objects[index2]);
    ++m_mutations;
}

void NSMutableOrderedSet::unionOrderedSet(const NSOrderedSet* other)
{
    if (!other || other == this)
        return;
    Ref<const NSOrderedSet> source(other);
    for (NSObject* object : *other)
        addObject(object);
}

void NSMutableOrderedSet::minusOrderedSet(const NSOrderedSet* other)
{
    if (!other)
        return;
    Ref<NSOrderedSet> removed = other->copy();
    for (NSObject* object : *removed)
        removeObject(object);
}

void NSMutableOrderedSet::intersectOrderedSet(const NSOrderedSet* other)
{
    for (NSUInteger i = count(); i > 0; --i) {
        if (!other || !other->containsObject(m_objects[i - 1]))
            removeAt(i - 1);
    }
}

void NSMutableOrderedSet::sortUsingComparator(const NSComparator& comparator)
{
    std::vector<Ref<NSObject>> objects = m_objects;
    std::stable_sort(objects.begin(), objects.end(), [&](const Ref<NSObject>& a, const Ref<NSObject>& b) {
        return comparator(a.get(), b.get()) == NSOrderedAscending;
    });
    m_objects.swap(objects);
    ++m_mutations;
}

// MARK: - NSCoding

void NSOrderedSet::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeArrayOfObjects(Coding::elements(*this), NSSTR("NS.objects"));
}

static Ref<NSObject> orderedSetWithCoder(NSCoder* coder)
{
    return Coding::decodeElements<NSMutableOrderedSet>(coder, false)->copy();
}
OBJC_REGISTER_CODING_WITH(NSOrderedSet, &orderedSetWithCoder)

static Ref<NSObject> mutableOrderedSetWithCoder(NSCoder* coder)
{
    return Coding::decodeElements<NSMutableOrderedSet>(coder, true);
}
OBJC_REGISTER_CODING_WITH(NSMutableOrderedSet, &mutableOrderedSetWithCoder)

Ref<NSObject> NSOrderedSet::valueForKey(NSString* key) const
{
    if (key && key->length() && key->characterAtIndex(0) == u'@')
        return NSObject::valueForKey(key->substringFromIndex(1));
    Ref<NSMutableOrderedSet> values = make<NSMutableOrderedSet>();
    for (const Ref<NSObject>& object : m_objects) {
        Ref<NSObject> value = object->valueForKey(key);
        values->addObject(value ? value.get() : NSNull::null());
    }
    return values;
}
