// NSArray.h: ordered collections of objects.
//
// Arrays hold strong references; nil cannot be stored (use NSNull). Equality
// of elements is isEqual(). Objects returned by accessors (objectAtIndex,
// firstObject, ...) are borrowed: they stay valid while the array holds them.
// An immutable array may be shared between threads; NSMutableArray is not
// thread-safe. Changing a mutable array while it is being enumerated (range
// for, an enumerator, a block enumeration) raises NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSRange.h>
#include <Foundation/NSString.h>

#include <initializer_list>
#include <span>
#include <vector>

class NSCollectionStorage;
class NSIndexSet;
class NSMutableArray;

class NSArray : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSArray, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: the elements under "NS.objects".
    void encodeWithCoder(NSCoder* coder) const override;
    NSArray() = default;
    // Raises NSInvalidArgumentException when an object is nil.
    explicit NSArray(std::vector<Ref<NSObject>> objects);
    ~NSArray() override;

    // MARK: Creation
    static Ref<NSArray> array();
    static Ref<NSArray> arrayWithObject(NSObject* object);
    // @[a, b]: NSArray::arrayWithObjects({ a, b }). A nil element raises
    // NSInvalidArgumentException.
    static Ref<NSArray> arrayWithObjects(std::initializer_list<NSObject*> objects);
    static Ref<NSArray> arrayWithObjects(std::span<NSObject* const> objects);
    static Ref<NSArray> arrayWithArray(const NSArray* array);

    // MARK: Access
    NSUInteger count() const { return static_cast<NSUInteger>(m_objects.size()); }
    // Raises NSRangeException past the end.
    NSObject* objectAtIndex(NSUInteger index) const;
    NSObject* firstObject() const { return m_objects.empty() ? nullptr : m_objects.front().get(); }
    NSObject* lastObject() const { return m_objects.empty() ? nullptr : m_objects.back().get(); }
    Ref<NSArray> objectsAtIndexes(const NSIndexSet* indexes) const;
    Ref<NSArray> subarrayWithRange(NSRange range) const;

    // MARK: Searching (isEqual unless identical is said)
    bool containsObject(const NSObject* object) const;
    NSUInteger indexOfObject(const NSObject* object) const;
    NSUInteger indexOfObject(const NSObject* object, NSRange range) const;
    NSUInteger indexOfObjectIdenticalTo(const NSObject* object) const;
    NSUInteger indexOfObjectPassingTest(const std::function<bool(NSObject* object, NSUInteger index, bool* stop)>& predicate) const;
    Ref<NSIndexSet> indexesOfObjectsPassingTest(const std::function<bool(NSObject* object, NSUInteger index, bool* stop)>& predicate) const;
    Ref<NSIndexSet> indexesOfObjectsWithOptions(NSEnumerationOptions options, const std::function<bool(NSObject* object, NSUInteger index, bool* stop)>& predicate) const;

    // MARK: Derived arrays and strings
    Ref<NSArray> arrayByAddingObject(NSObject* object) const;
    Ref<NSArray> arrayByAddingObjectsFromArray(const NSArray* other) const;
    // The descriptions of the elements between the separator.
    Ref<NSString> componentsJoinedByString(const NSString* separator) const;

    // MARK: Sorting (stable)
    Ref<NSArray> sortedArrayUsingComparator(const NSComparator& comparator) const;
    Ref<NSArray> sortedArrayWithOptions(NSSortOptions options, const NSComparator& comparator) const;
    // An array of NSSortDescriptor, the first deciding first.
    Ref<NSArray> sortedArrayUsingDescriptors(const NSArray* sortDescriptors) const;
    // Sorts with a comparison selector such as "compare:" (see NSSortDescriptor).
    Ref<NSArray> sortedArrayUsingSelector(SEL comparator) const;

    // MARK: Enumeration
    // The block gets each object with its index; setting *stop ends the
    // enumeration. Concurrent enumeration calls the block on several threads
    // at once and stops soon after a block sets *stop.
    void enumerateObjectsUsingBlock(const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const;
    void enumerateObjectsWithOptions(NSEnumerationOptions options, const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const;
    void enumerateObjectsAtIndexes(const NSIndexSet* indexes, NSEnumerationOptions options, const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const;
    Ref<NSEnumerator> objectEnumerator() const;
    Ref<NSEnumerator> reverseObjectEnumerator() const;
    // Sends the selector (through the method table) to every element.
    void makeObjectsPerformSelector(SEL selector) const;
    void makeObjectsPerformSelector(SEL selector, NSObject* argument) const;

    // for (NSObject* object : *array)
    class Iterator {
    public:
        Iterator(const NSArray* array, NSUInteger index) : m_array(array), m_index(index), m_mutations(array->m_mutations) { }
        NSObject* operator*() const
        {
            m_array->checkMutations(m_mutations);
            return m_array->m_objects[m_index].get();
        }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const
        {
            // The end is re-read so that a change of count is noticed rather
            // than run past.
            m_array->checkMutations(m_mutations);
            return m_index == other.m_index || (other.m_index == kEndIndex && m_index >= m_array->m_objects.size());
        }

    private:
        friend class NSArray;
        static constexpr NSUInteger kEndIndex = NSUIntegerMax;
        const NSArray* m_array;
        NSUInteger m_index;
        unsigned long m_mutations;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Iterator::kEndIndex); }

    // MARK: Comparison
    bool isEqualToArray(const NSArray* other) const;

    // MARK: NSObject
    // Maps valueForKey over the elements (NSNull for nil results); a key
    // starting with "@" is the array's own key without the "@" ("@count").
    Ref<NSObject> valueForKey(NSString* key) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override { return count(); }
    // "(\n    a,\n    b\n)"; strings that need it are quoted.
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSArray> copy() const;
    Ref<NSMutableArray> mutableCopy() const;

protected:
    friend class NSMutableArray;
    friend class NSCollectionStorage;
    // Raises NSGenericException when the array changed since `mutations`.
    void checkMutations(unsigned long mutations) const
    {
        if (mutations != m_mutations)
            raiseMutatedWhileEnumerated();
    }
    [[noreturn]] void raiseMutatedWhileEnumerated() const;
    [[noreturn]] void raiseIndexBeyondBounds(const char* method, NSUInteger index) const;

    std::vector<Ref<NSObject>> m_objects;
    unsigned long m_mutations { 0 };
};

class NSMutableArray : public NSArray {
    OBJC_CLASS(NSMutableArray, NSArray)
public:
    NSMutableArray() = default;
    explicit NSMutableArray(std::vector<Ref<NSObject>> objects) : NSArray(std::move(objects)) { }
    ~NSMutableArray() override;

    static Ref<NSMutableArray> array();
    static Ref<NSMutableArray> arrayWithCapacity(NSUInteger capacity);
    static Ref<NSMutableArray> arrayWithObjects(std::initializer_list<NSObject*> objects);
    static Ref<NSMutableArray> arrayWithArray(const NSArray* array);

    // MARK: Adding (nil raises NSInvalidArgumentException, an index past the
    // end NSRangeException)
    void addObject(NSObject* object);
    void addObjectsFromArray(const NSArray* array);
    void insertObject(NSObject* object, NSUInteger index);
    void insertObjects(const NSArray* objects, const NSIndexSet* indexes);
    void replaceObjectAtIndex(NSUInteger index, NSObject* object);
    void exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2);
    void setArray(const NSArray* array);

    // MARK: Removing
    void removeObjectAtIndex(NSUInteger index);
    // Does nothing on an empty array.
    void removeLastObject();
    void removeAllObjects();
    // Every occurrence (isEqual / pointer identity).
    void removeObject(const NSObject* object);
    void removeObjectIdenticalTo(const NSObject* object);
    void removeObjectsInArray(const NSArray* array);
    void removeObjectsInRange(NSRange range);
    void removeObjectsAtIndexes(const NSIndexSet* indexes);

    // MARK: Sorting (stable)
    void sortUsingComparator(const NSComparator& comparator);
    void sortWithOptions(NSSortOptions options, const NSComparator& comparator);
    void sortUsingDescriptors(const NSArray* sortDescriptors);
    void sortUsingSelector(SEL comparator);

private:
    void didMutate() { ++m_mutations; }
};
