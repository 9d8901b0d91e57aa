// NSOrderedSet.h: distinct objects in an order: the index access of an
// array with the membership (hash() and isEqual()) of a set.
//
// Elements are retained, not copied; objects returned by accessors are
// borrowed while the set holds them. An immutable ordered set may be shared
// between threads; NSMutableOrderedSet is not thread-safe, and changing one
// while it is being enumerated raises NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSRange.h>
#include <Foundation/NSString.h>

#include <initializer_list>
#include <memory>
#include <vector>

class NSArray;
class NSMutableOrderedSet;
class NSSet;
template<class Value>
class ObjectHashTable;

class NSOrderedSet : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSOrderedSet, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: the elements under "NS.objects".
    void encodeWithCoder(NSCoder* coder) const override;
    NSOrderedSet();
    ~NSOrderedSet() override;

    // MARK: Creation (later duplicates are dropped; nil raises
    // NSInvalidArgumentException)
    static Ref<NSOrderedSet> orderedSet();
    static Ref<NSOrderedSet> orderedSetWithObjects(std::initializer_list<NSObject*> objects);
    static Ref<NSOrderedSet> orderedSetWithArray(const NSArray* array);
    static Ref<NSOrderedSet> orderedSetWithOrderedSet(const NSOrderedSet* set);

    // MARK: Access
    NSUInteger count() const { return static_cast<NSUInteger>(m_objects.size()); }
    // Raises NSRangeException past the end.
    NSObject* objectAtIndex(NSUInteger index) const;
    NSObject* firstObject() const { return m_objects.empty() ? nullptr : m_objects.front().get(); }
    NSObject* lastObject() const { return m_objects.empty() ? nullptr : m_objects.back().get(); }
    NSUInteger indexOfObject(const NSObject* object) const;
    bool containsObject(const NSObject* object) const;
    Ref<NSArray> array() const;
    Ref<NSSet> set() const;

    // MARK: Relations
    bool intersectsOrderedSet(const NSOrderedSet* other) const;
    bool isSubsetOfOrderedSet(const NSOrderedSet* other) const;
    // Same objects in the same order.
    bool isEqualToOrderedSet(const NSOrderedSet* other) const;

    // MARK: Enumeration
    void enumerateObjectsUsingBlock(const std::function<void(NSObject* object, NSUInteger index, bool* stop)>& block) const;
    Ref<NSEnumerator> objectEnumerator() const;

    // for (NSObject* object : *orderedSet)
    class Iterator {
    public:
        Iterator(const NSOrderedSet* set, NSUInteger index) : m_set(set), m_index(index), m_mutations(set->m_mutations) { }
        NSObject* operator*() const
        {
            m_set->checkMutations(m_mutations);
            return m_set->m_objects[m_index].get();
        }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const
        {
            m_set->checkMutations(m_mutations);
            return m_index == other.m_index || (other.m_index == kEndIndex && m_index >= m_set->m_objects.size());
        }

    private:
        friend class NSOrderedSet;
        static constexpr NSUInteger kEndIndex = NSUIntegerMax;
        const NSOrderedSet* m_set;
        NSUInteger m_index;
        unsigned long m_mutations;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Iterator::kEndIndex); }

    // MARK: NSObject
    // An ordered set of each member's valueForKey (NSNull for nil, equal
    // values once); a key starting with "@" is the set's own key without
    // the "@" ("@count").
    Ref<NSObject> valueForKey(NSString* key) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override { return count(); }
    // "{(\n    a,\n    b\n)}"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSOrderedSet> copy() const;
    Ref<NSMutableOrderedSet> mutableCopy() const;

protected:
    friend class NSMutableOrderedSet;
    using Table = ObjectHashTable<NSUInteger>;

    // Inserts unless an equal object is a member; true when inserted.
    bool insertObject(NSObject* object, NSUInteger index, const char* method);
    void removeAt(NSUInteger index);
    void checkMutations(unsigned long mutations) const;
    [[noreturn]] void raiseIndexBeyondBounds(const char* method, NSUInteger index) const;

    std::vector<Ref<NSObject>> m_objects;
    std::unique_ptr<Table> m_members; // the same objects, for membership
    unsigned long m_mutations { 0 };
};

class NSMutableOrderedSet : public NSOrderedSet {
    OBJC_CLASS(NSMutableOrderedSet, NSOrderedSet)
public:
    NSMutableOrderedSet() = default;
    ~NSMutableOrderedSet() override;

    static Ref<NSMutableOrderedSet> orderedSet();
    static Ref<NSMutableOrderedSet> orderedSetWithArray(const NSArray* array);

    // An object equal to a member is ignored.
    void addObject(NSObject* object);
    void addObjectsFromArray(const NSArray* array);
    void insertObject(NSObject* object, NSUInteger index);
    void removeObject(const NSObject* object);
    void removeObjectAtIndex(NSUInteger index);
    void removeAllObjects();
    void exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2);
    void unionOrderedSet(const NSOrderedSet* other);
    void minusOrderedSet(const NSOrderedSet* other);
    void intersectOrderedSet(const NSOrderedSet* other);
    void sortUsingComparator(const NSComparator& comparator);
};
