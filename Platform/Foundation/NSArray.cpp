// NSArray.cpp
#include <Foundation/NSArray.h>

#include "CodingSupport.h"

#include "CollectionSupport.h"

#include <Foundation/NSException.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSortDescriptor.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <string>

using namespace collection_detail;

static Ref<NSObject> arrayCount(const NSObject* self)
{
    return NSNumber::numberWithUnsignedInteger(cast<NSArray>(self)->count());
}

OBJC_REGISTER_CLASS(NSArray, .properties = { ObjCPropertyEntry { "count", &arrayCount, nullptr } })
OBJC_REGISTER_CLASS(NSMutableArray)

using ObjectTest = std::function<bool(NSObject* object, NSUInteger index, bool* stop)>;
using ObjectBlock = std::function<void(NSObject* object, NSUInteger index, bool* stop)>;

[[noreturn]] static void raiseNilObject(const char* className, const char* method, size_t index)
{
    NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: attempt to insert nil object from objects[%lu]", className, method,
        static_cast<NSUInteger>(index));
}

static std::vector<Ref<NSObject>> objectsFromList(std::span<NSObject* const> list, const char* className)
{
    std::vector<Ref<NSObject>> objects;
    objects.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i])
            raiseNilObject(className, "initWithObjects:count:", i);
        objects.emplace_back(list[i]);
    }
    return objects;
}

// MARK: - NSArray

NSArray::NSArray(std::vector<Ref<NSObject>> objects)
    : m_objects(std::move(objects))
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (!m_objects[i])
            raiseNilObject("NSArray", "initWithObjects:count:", i);
    }
}

NSArray::~NSArray() = default;

void NSCollectionStorage::adoptObjects(NSArray* array, NSObject* const* objects, size_t count)
{
    array->m_objects.reserve(count);
    for (size_t i = 0; i < count; ++i)
        array->m_objects.push_back(adopt(objects[i]));
}

Ref<NSArray> NSCollectionStorage::makeArray(NSObject* const* objects, size_t count)
{
    Ref<NSArray> array = make<NSArray>();
    adoptObjects(array, objects, count);
    return array;
}

Ref<NSMutableArray> NSCollectionStorage::makeMutableArray(NSObject* const* objects, size_t count)
{
    Ref<NSMutableArray> array = make<NSMutableArray>();
    adoptObjects(array, objects, count);
    return array;
}

Ref<NSArray> NSArray::array()
{
    return make<NSArray>();
}

Ref<NSArray> NSArray::arrayWithObject(NSObject* object)
{
    return arrayWithObjects({ object });
}

Ref<NSArray> NSArray::arrayWithObjects(std::initializer_list<NSObject*> objects)
{
    return arrayWithObjects(std::span<NSObject* const>(objects.begin(), objects.size()));
}

Ref<NSArray> NSArray::arrayWithObjects(std::span<NSObject* const> objects)
{
    return make<NSArray>(objectsFromList(objects, "NSArray"));
}

Ref<NSArray> NSArray::arrayWithArray(const NSArray* array)
{
    return array ? make<NSArray>(array->m_objects) : NSArray::array();
}

// " [0 .. 2]" or " for empty array", as range messages end.
static std::string boundsText(NSUInteger count)
{
    return count ? " [0 .. " + std::to_string(count - 1) + "]" : " for empty array";
}

void NSArray::raiseIndexBeyondBounds(const char* method, NSUInteger index) const
{
    NSException::raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds%s", class_getName(getClass()), method, index, boundsText(count()).c_str());
}

void NSArray::raiseMutatedWhileEnumerated() const
{
    collection_detail::raiseMutatedWhileEnumerated(this);
}

NSObject* NSArray::objectAtIndex(NSUInteger index) const
{
    if (index >= m_objects.size())
        raiseIndexBeyondBounds("objectAtIndex:", index);
    return m_objects[index].get();
}

Ref<NSArray> NSArray::objectsAtIndexes(const NSIndexSet* indexes) const
{
    if (!indexes)
        NSException::raise(NSInvalidArgumentException, "*** -[%s objectsAtIndexes:]: index set cannot be nil", class_getName(getClass()));
    if (indexes->count() && indexes->lastIndex() >= count())
        NSException::raise(NSRangeException, "*** -[%s objectsAtIndexes:]: index %lu in index set beyond bounds%s", class_getName(getClass()),
            indexes->lastIndex(), boundsText(count()).c_str());
    std::vector<Ref<NSObject>> objects;
    objects.reserve(indexes->count());
    for (NSRange range : indexes->ranges()) {
        for (NSUInteger i = range.location; i < NSMaxRange(range); ++i)
            objects.push_back(m_objects[i]);
    }
    return make<NSArray>(std::move(objects));
}

Ref<NSArray> NSArray::subarrayWithRange(NSRange range) const
{
    if (range.location > count() || range.length > count() - range.location)
        NSException::raise(NSRangeException, "*** -[%s subarrayWithRange:]: range {%lu, %lu} extends beyond bounds%s", class_getName(getClass()),
            range.location, range.length, boundsText(count()).c_str());
    auto first = m_objects.begin() + range.location;
    return make<NSArray>(std::vector<Ref<NSObject>>(first, first + range.length));
}

bool NSArray::containsObject(const NSObject* object) const
{
    return indexOfObject(object) != static_cast<NSUInteger>(NSNotFound);
}

NSUInteger NSArray::indexOfObject(const NSObject* object) const
{
    return indexOfObject(object, NSMakeRange(0, count()));
}

NSUInteger NSArray::indexOfObject(const NSObject* object, NSRange range) const
{
    if (range.location > count() || range.length > count() - range.location)
        NSException::raise(NSRangeException, "*** -[%s indexOfObject:inRange:]: range {%lu, %lu} extends beyond bounds%s", class_getName(getClass()),
            range.location, range.length, boundsText(count()).c_str());
    if (!object)
        return NSNotFound;
    for (NSUInteger i = range.location; i < NSMaxRange(range); ++i) {
        if (m_objects[i].get() == object || m_objects[i]->isEqual(object))
            return i;
    }
    return NSNotFound;
}

NSUInteger NSArray::indexOfObjectIdenticalTo(const NSObject* object) const
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == object)
            return static_cast<NSUInteger>(i);
    }
    return NSNotFound;
}

NSUInteger NSArray::indexOfObjectPassingTest(const ObjectTest& predicate) const
{
    NSUInteger found = NSNotFound;
    enumerateObjectsUsingBlock([&](NSObject* object, NSUInteger index, bool* stop) {
        if (predicate(object, index, stop)) {
            found = index;
            *stop = true;
        }
    });
    return found;
}

Ref<NSIndexSet> NSArray::indexesOfObjectsPassingTest(const ObjectTest& predicate) const
{
    return indexesOfObjectsWithOptions(NSEnumerationOptions(0), predicate);
}

Ref<NSIndexSet> NSArray::indexesOfObjectsWithOptions(NSEnumerationOptions options, const ObjectTest& predicate) const
{
    std::vector<char> passed(m_objects.size(), 0);
    enumerateObjectsWithOptions(options, [&](NSObject* object, NSUInteger index, bool* stop) {
        passed[index] = predicate(object, index, stop);
    });
    Ref<NSMutableIndexSet> indexes = NSMutableIndexSet::indexSet();
    for (size_t i = 0; i < passed.size(); ++i) {
        if (passed[i])
            indexes->addIndex(static_cast<NSUInteger>(i));
    }
    return indexes;
}

Ref<NSArray> NSArray::arrayByAddingObject(NSObject* object) const
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s arrayByAddingObject:]: object cannot be nil", class_getName(getClass()));
    std::vector<Ref<NSObject>> objects;
    objects.reserve(m_objects.size() + 1);
    objects = m_objects;
    objects.emplace_back(object);
    return make<NSArray>(std::move(objects));
}

Ref<NSArray> NSArray::arrayByAddingObjectsFromArray(const NSArray* other) const
{
    std::vector<Ref<NSObject>> objects = m_objects;
    if (other)
        objects.insert(objects.end(), other->m_objects.begin(), other->m_objects.end());
    return make<NSArray>(std::move(objects));
}

Ref<NSString> NSArray::componentsJoinedByString(const NSString* separator) const
{
    std::u16string joined;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (i && separator)
            joined += separator->characters();
        if (Ref<NSString> description = m_objects[i]->description())
            joined += description->characters();
    }
    return make<NSString>(std::move(joined));
}

// MARK: Sorting

static void sortObjects(std::vector<Ref<NSObject>>& objects, const NSComparator& comparator)
{
    std::stable_sort(objects.begin(), objects.end(), [&](const Ref<NSObject>& a, const Ref<NSObject>& b) {
        return comparator(a.get(), b.get()) == NSOrderedAscending;
    });
}

static NSComparator comparatorForDescriptors(const NSArray* sortDescriptors)
{
    std::vector<Ref<NSSortDescriptor>> descriptors;
    if (sortDescriptors) {
        for (NSObject* object : *sortDescriptors) {
            auto* descriptor = dyn_cast<NSSortDescriptor>(object);
            if (!descriptor)
                NSException::raise(NSInvalidArgumentException, "*** -[NSArray sortedArrayUsingDescriptors:]: %s is not a sort descriptor",
                    shortName(object).c_str());
            descriptors.emplace_back(descriptor);
        }
    }
    return [descriptors = std::move(descriptors)](NSObject* a, NSObject* b) {
        for (const Ref<NSSortDescriptor>& descriptor : descriptors) {
            NSComparisonResult result = descriptor->compareObject(a, b);
            if (result != NSOrderedSame)
                return result;
        }
        return NSOrderedSame;
    };
}

static NSComparator comparatorForSelector(SEL selector)
{
    return [selector](NSObject* a, NSObject* b) { return NSCompareObjectsWithSelector(a, b, selector); };
}

Ref<NSArray> NSArray::sortedArrayUsingComparator(const NSComparator& comparator) const
{
    std::vector<Ref<NSObject>> objects = m_objects;
    sortObjects(objects, comparator);
    return make<NSArray>(std::move(objects));
}

Ref<NSArray> NSArray::sortedArrayWithOptions(NSSortOptions, const NSComparator& comparator) const
{
    // Sorting is always stable; concurrency is not worth it for the sizes sorted.
    return sortedArrayUsingComparator(comparator);
}

Ref<NSArray> NSArray::sortedArrayUsingDescriptors(const NSArray* sortDescriptors) const
{
    return sortedArrayUsingComparator(comparatorForDescriptors(sortDescriptors));
}

Ref<NSArray> NSArray::sortedArrayUsingSelector(SEL comparator) const
{
    return sortedArrayUsingComparator(comparatorForSelector(comparator));
}

// MARK: Enumeration

void NSArray::enumerateObjectsUsingBlock(const ObjectBlock& block) const
{
    enumerateObjectsWithOptions(NSEnumerationOptions(0), block);
}

void NSArray::enumerateObjectsWithOptions(NSEnumerationOptions options, const ObjectBlock& block) const
{
    Ref<const NSArray> protector(this);
    unsigned long mutations = m_mutations;
    if (options & NSEnumerationConcurrent) {
        // The objects are taken before any block runs: the blocks may not
        // change the array, and a change is reported once they are done.
        std::vector<Ref<NSObject>> objects = m_objects;
        enumerateConcurrently(static_cast<NSUInteger>(objects.size()), [&](NSUInteger index, bool* stop) {
            block(objects[index].get(), index, stop);
        });
        checkMutations(mutations);
        return;
    }
    bool stop = false;
    size_t count = m_objects.size();
    for (size_t n = 0; n < count && !stop; ++n) {
        size_t index = (options & NSEnumerationReverse) ? count - 1 - n : n;
        Ref<NSObject> object = m_objects[index];
        block(object.get(), static_cast<NSUInteger>(index), &stop);
        checkMutations(mutations);
    }
}

void NSArray::enumerateObjectsAtIndexes(const NSIndexSet* indexes, NSEnumerationOptions options, const ObjectBlock& block) const
{
    if (!indexes)
        return;
    if (indexes->count() && indexes->lastIndex() >= count())
        raiseIndexBeyondBounds("enumerateObjectsAtIndexes:options:usingBlock:", indexes->lastIndex());
    Ref<const NSArray> protector(this);
    unsigned long mutations = m_mutations;
    indexes->enumerateIndexesWithOptions(options, [&](NSUInteger index, bool* stop) {
        checkMutations(mutations);
        Ref<NSObject> object = m_objects[index];
        block(object.get(), index, stop);
    });
    checkMutations(mutations);
}

Ref<NSEnumerator> NSArray::objectEnumerator() const
{
    return make<NSBlockEnumerator>([array = Ref<const NSArray>(this), mutations = m_mutations, index = size_t(0)]() mutable -> Ref<NSObject> {
        array->checkMutations(mutations);
        if (index >= array->m_objects.size())
            return nullptr;
        return array->m_objects[index++];
    });
}

Ref<NSEnumerator> NSArray::reverseObjectEnumerator() const
{
    return make<NSBlockEnumerator>([array = Ref<const NSArray>(this), mutations = m_mutations, remaining = m_objects.size()]() mutable -> Ref<NSObject> {
        array->checkMutations(mutations);
        if (!remaining)
            return nullptr;
        return array->m_objects[--remaining];
    });
}

void NSArray::makeObjectsPerformSelector(SEL selector) const
{
    for (NSObject* object : *this)
        objc_msgSend(object, selector);
}

void NSArray::makeObjectsPerformSelector(SEL selector, NSObject* argument) const
{
    for (NSObject* object : *this)
        objc_msgSend(object, selector, argument);
}

// MARK: Comparison and NSObject

bool NSArray::isEqualToArray(const NSArray* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (other->count() != count())
        return false;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const NSObject* a = m_objects[i].get();
        const NSObject* b = other->m_objects[i].get();
        if (a != b && !a->isEqual(b))
            return false;
    }
    return true;
}

bool NSArray::isEqual(const NSObject* other) const
{
    auto* array = dyn_cast<NSArray>(other);
    return array && isEqualToArray(array);
}

Ref<NSObject> NSArray::valueForKey(NSString* key) const
{
    if (key && key->length() && key->characterAtIndex(0) == u'@')
        return NSObject::valueForKey(key->substringFromIndex(1));
    std::vector<Ref<NSObject>> values;
    values.reserve(m_objects.size());
    for (NSObject* object : *this) {
        Ref<NSObject> value = object->valueForKey(key);
        values.push_back(value ? std::move(value) : Ref<NSObject>(NSNull::null()));
    }
    return make<NSArray>(std::move(values));
}

Ref<NSString> NSArray::description() const
{
    std::u16string text;
    appendCollectionDescription(text, this, 0);
    return make<NSString>(std::move(text));
}

Ref<NSObject> NSArray::copyWithZone() const
{
    if (getClass() == NSArray::classObject())
        return Ref<NSObject>(const_cast<NSArray*>(this));
    return make<NSArray>(m_objects);
}

Ref<NSObject> NSArray::mutableCopyWithZone() const
{
    return make<NSMutableArray>(m_objects);
}

Ref<NSArray> NSArray::copy() const
{
    return static_ref_cast<NSArray>(copyWithZone());
}

Ref<NSMutableArray> NSArray::mutableCopy() const
{
    return static_ref_cast<NSMutableArray>(mutableCopyWithZone());
}

// MARK: - NSMutableArray

NSMutableArray::~NSMutableArray() = default;

Ref<NSMutableArray> NSMutableArray::array()
{
    return make<NSMutableArray>();
}

Ref<NSMutableArray> NSMutableArray::arrayWithCapacity(NSUInteger capacity)
{
    Ref<NSMutableArray> array = make<NSMutableArray>();
    array->m_objects.reserve(capacity);
    return array;
}

Ref<NSMutableArray> NSMutableArray::arrayWithObjects(std::initializer_list<NSObject*> objects)
{
    return make<NSMutableArray>(objectsFromList(std::span<NSObject* const>(objects.begin(), objects.size()), "NSMutableArray"));
}

Ref<NSMutableArray> NSMutableArray::arrayWithArray(const NSArray* array)
{
    return array ? array->mutableCopy() : NSMutableArray::array();
}

void NSMutableArray::addObject(NSObject* object)
{
    // The platform reports a nil added object from insertObject:atIndex:.
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s insertObject:atIndex:]: object cannot be nil", class_getName(getClass()));
    m_objects.emplace_back(object);
    didMutate();
}

void NSMutableArray::addObjectsFromArray(const NSArray* array)
{
    if (!array || !array->count())
        return;
    // Copy first: the argument may be this array.
    std::vector<Ref<NSObject>> added = array->m_objects;
    m_objects.insert(m_objects.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    didMutate();
}

void NSMutableArray::insertObject(NSObject* object, NSUInteger index)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s insertObject:atIndex:]: object cannot be nil", class_getName(getClass()));
    if (index > count())
        raiseIndexBeyondBounds("insertObject:atIndex:", index);
    m_objects.emplace(m_objects.begin() + index, object);
    didMutate();
}

void NSMutableArray::insertObjects(const NSArray* objects, const NSIndexSet* indexes)
{
    if (!objects || !indexes)
        NSException::raise(NSInvalidArgumentException, "*** -[%s insertObjects:atIndexes:]: %s cannot be nil", class_getName(getClass()),
            objects ? "index set" : "array");
    if (objects->count() != indexes->count())
        NSException::raise(NSInvalidArgumentException, "*** -[%s insertObjects:atIndexes:]: count of array (%lu) differs from count of index set (%lu)",
            class_getName(getClass()), objects->count(), indexes->count());
    if (indexes->count() && indexes->lastIndex() >= count() + indexes->count())
        raiseIndexBeyondBounds("insertObjects:atIndexes:", indexes->lastIndex());
    std::vector<Ref<NSObject>> inserted = objects->m_objects;
    size_t next = 0;
    // Ascending indexes name positions in the final array.
    indexes->enumerateIndexesUsingBlock([&](NSUInteger index, bool*) {
        m_objects.insert(m_objects.begin() + index, std::move(inserted[next++]));
    });
    didMutate();
}

void NSMutableArray::replaceObjectAtIndex(NSUInteger index, NSObject* object)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "*** -[%s replaceObjectAtIndex:withObject:]: object cannot be nil", class_getName(getClass()));
    if (index >= count())
        raiseIndexBeyondBounds("replaceObjectAtIndex:withObject:", index);
    Ref<NSObject> old = std::exchange(m_objects[index], Ref<NSObject>(object));
    didMutate();
}

void NSMutableArray::exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2)
{
    if (index1 >= count())
        raiseIndexBeyondBounds("exchangeObjectAtIndex:withObjectAtIndex:", index1);
    if (index2 >= count())
        raiseIndexBeyondBounds("exchangeObjectAtIndex:withObjectAtIndex:", index2);
    std::swap(m_objects[index1], m_objects[index2]);
    didMutate();
}

void NSMutableArray::setArray(const NSArray* array)
{
    std::vector<Ref<NSObject>> objects = array ? array->m_objects : std::vector<Ref<NSObject>>();
    m_objects.swap(objects);
    didMutate();
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index)
{
    if (index >= count())
        raiseIndexBeyondBounds("removeObjectAtIndex:", index);
    Ref<NSObject> removed = std::move(m_objects[index]);
    m_objects.erase(m_objects.begin() + index);
    didMutate();
}

void NSMutableArray::removeLastObject()
{
    if (m_objects.empty())
        return;
    Ref<NSObject> removed = std::move(m_objects.back());
    m_objects.pop_back();
    didMutate();
}

void NSMutableArray::removeAllObjects()
{
    std::vector<Ref<NSObject>> removed;
    removed.swap(m_objects);
    didMutate();
}

// Removes the objects for which `matches` holds; the removed objects are
// released after the array is consistent again.
template<class Predicate>
static void removeMatching(std::vector<Ref<NSObject>>& objects, Predicate matches)
{
    std::vector<Ref<NSObject>> kept;
    std::vector<Ref<NSObject>> removed;
    kept.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        (matches(objects[i].get(), i) ? removed : kept).push_back(std::move(objects[i]));
    objects.swap(kept);
}

void NSMutableArray::removeObject(const NSObject* object)
{
    if (!object)
        return;
    removeMatching(m_objects, [&](NSObject* element, size_t) { return element == object || element->isEqual(object); });
    didMutate();
}

void NSMutableArray::removeObjectIdenticalTo(const NSObject* object)
{
    removeMatching(m_objects, [&](NSObject* element, size_t) { return element == object; });
    didMutate();
}

void NSMutableArray::removeObjectsInArray(const NSArray* array)
{
    if (!array)
        return;
    Ref<NSArray> removed = array->copy();
    removeMatching(m_objects, [&](NSObject* element, size_t) { return removed->containsObject(element); });
    didMutate();
}

void NSMutableArray::removeObjectsInRange(NSRange range)
{
    if (range.location > count() || range.length > count() - range.location)
        NSException::raise(NSRangeException, "*** -[%s removeObjectsInRange:]: range {%lu, %lu} extends beyond bounds%s", class_getName(getClass()),
            range.location, range.length, boundsText(count()).c_str());
    removeMatching(m_objects, [&](NSObject*, size_t index) { return NSLocationInRange(static_cast<NSUInteger>(index), range); });
    didMutate();
}

void NSMutableArray::removeObjectsAtIndexes(const NSIndexSet* indexes)
{
    if (!indexes)
        NSException::raise(NSInvalidArgumentException, "*** -[%s removeObjectsAtIndexes:]: index set cannot be nil", class_getName(getClass()));
    if (indexes->count() && indexes->lastIndex() >= count())
        raiseIndexBeyondBounds("removeObjectsAtIndexes:", indexes->lastIndex());
    removeMatching(m_objects, [&](NSObject*, size_t index) { return indexes->containsIndex(static_cast<NSUInteger>(index)); });
    didMutate();
}

void NSMutableArray::sortUsingComparator(const NSComparator& comparator)
{
    std::vector<Ref<NSObject>> objects = m_objects;
    sortObjects(objects, comparator);
    m_objects.swap(objects);
    didMutate();
}

void NSMutableArray::sortWithOptions(NSSortOptions, const NSComparator& comparator)
{
    sortUsingComparator(comparator);
}

void NSMutableArray::sortUsingDescriptors(const NSArray* sortDescriptors)
{
    sortUsingComparator(comparatorForDescriptors(sortDescriptors));
}

void NSMutableArray::sortUsingSelector(SEL comparator)
{
    sortUsingComparator(comparatorForSelector(comparator));
}

// MARK: - NSCoding

void NSArray::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeArrayOfObjects(Coding::elements(*this), NSSTR("NS.objects"));
}

static Ref<NSObject> arrayWithCoder(NSCoder* coder)
{
    return make<NSArray>(coder->decodeArrayOfObjectsForKey(NSSTR("NS.objects")));
}
OBJC_REGISTER_CODING_WITH(NSArray, &arrayWithCoder)

static Ref<NSObject> mutableArrayWithCoder(NSCoder* coder)
{
    return Coding::decodeElements<NSMutableArray>(coder, true);
}
OBJC_REGISTER_CODING_WITH(NSMutableArray, &mutableArrayWithCoder)
