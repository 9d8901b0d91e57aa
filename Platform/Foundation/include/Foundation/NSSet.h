// NSSet.h: unordered collections of distinct objects.
//
// Membership is hash() and isEqual(); elements are retained, not copied.
// Enumeration order is unspecified (it is the order of first insertion
// here). Objects returned by accessors are borrowed: they stay valid while
// the set holds them. An immutable set may be shared between threads;
// NSMutableSet is not thread-safe, and changing one while it is being
// enumerated raises NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSString.h>

#include <initializer_list>
#include <memory>

class NSArray;
class NSMutableSet;
template<class Value>
class ObjectHashTable;

class NSSet : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSSet, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: the elements under "NS.objects".
    void encodeWithCoder(NSCoder* coder) const override;
    NSSet();
    ~NSSet() override;

    // MARK: Creation (a nil object raises NSInvalidArgumentException)
    static Ref<NSSet> set();
    static Ref<NSSet> setWithObject(NSObject* object);
    static Ref<NSSet> setWithObjects(std::initializer_list<NSObject*> objects);
    static Ref<NSSet> setWithArray(const NSArray* array);
    static Ref<NSSet> setWithSet(const NSSet* set);

    // MARK: Access
    NSUInteger count() const;
    // The member equal to `object`, or nil.
    NSObject* member(const NSObject* object) const;
    bool containsObject(const NSObject* object) const { return member(object); }
    // Some member, or nil when empty.
    NSObject* anyObject() const;
    Ref<NSArray> allObjects() const;
    Ref<NSSet> objectsPassingTest(const std::function<bool(NSObject* object, bool* stop)>& predicate) const;
    Ref<NSArray> sortedArrayUsingDescriptors(const NSArray* sortDescriptors) const;

    // MARK: Set relations
    bool intersectsSet(const NSSet* other) const;
    bool isSubsetOfSet(const NSSet* other) const;
    bool isEqualToSet(const NSSet* other) const;

    // MARK: Derived sets
    Ref<NSSet> setByAddingObject(NSObject* object) const;
    Ref<NSSet> setByAddingObjectsFromSet(const NSSet* other) const;
    Ref<NSSet> setByAddingObjectsFromArray(const NSArray* other) const;

    // MARK: Enumeration
    void enumerateObjectsUsingBlock(const std::function<void(NSObject* object, bool* stop)>& block) const;
    void enumerateObjectsWithOptions(NSEnumerationOptions options, const std::function<void(NSObject* object, bool* stop)>& block) const;
    Ref<NSEnumerator> objectEnumerator() const;
    void makeObjectsPerformSelector(SEL selector) const;

    // for (NSObject* object : *set)
    class Iterator {
    public:
        Iterator(const NSSet* set, size_t position);
        NSObject* operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;

    private:
        void skipRemoved();
        const NSSet* m_set;
        size_t m_position;
        unsigned long m_mutations;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, SIZE_MAX); }

    // MARK: NSObject
    // A set of each member's valueForKey (NSNull for nil); a key starting
    // with "@" is the set's own key without the "@" ("@count").
    Ref<NSObject> valueForKey(NSString* key) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override { return count(); }
    // "{(\n    a,\n    b\n)}"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSSet> copy() const;
    Ref<NSMutableSet> mutableCopy() const;

protected:
    friend class NSMutableSet;
    friend class NSCountedSet;
    // The value is the count of a counted set and unused otherwise.
    using Table = ObjectHashTable<NSUInteger>;

    // Adds `object` unless an equal one is a member; true when added.
    bool insertObject(NSObject* object, const char* method);
    void checkMutations(unsigned long mutations) const;

    std::unique_ptr<Table> m_table;
    unsigned long m_mutations { 0 };
};

class NSMutableSet : public NSSet {
    OBJC_CLASS(NSMutableSet, NSSet)
public:
    NSMutableSet() = default;
    ~NSMutableSet() override;

    static Ref<NSMutableSet> set();
    static Ref<NSMutableSet> setWithCapacity(NSUInteger capacity);
    static Ref<NSMutableSet> setWithObjects(std::initializer_list<NSObject*> objects);
    static Ref<NSMutableSet> setWithArray(const NSArray* array);
    static Ref<NSMutableSet> setWithSet(const NSSet* set);

    // Nil raises NSInvalidArgumentException; an equal member stays.
    virtual void addObject(NSObject* object);
    void addObjectsFromArray(const NSArray* array);
    virtual void removeObject(const NSObject* object);
    void removeAllObjects();
    void unionSet(const NSSet* other);
    void minusSet(const NSSet* other);
    void intersectSet(const NSSet* other);
    void setSet(const NSSet* other);
};
