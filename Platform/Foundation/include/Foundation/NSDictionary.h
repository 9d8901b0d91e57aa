// NSDictionary.h: keyed collections of objects.
//
// Keys are compared with hash() and isEqual() and are copied when stored
// (copyWithZone), so changing a mutable key afterwards does not change the
// dictionary. Enumeration (keys, values, descriptions, JSON) follows the
// order in which keys were first added. Neither keys nor values may be nil.
// Objects returned by accessors are borrowed: they stay valid while the
// dictionary holds them. An immutable dictionary may be shared between
// threads; NSMutableDictionary is not thread-safe, and changing one while it
// is being enumerated raises NSGenericException.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSString.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class NSArray;
class NSCollectionStorage;
class NSMutableDictionary;
class NSSet;
template<class Value>
class ObjectHashTable;

// One key and its object in a dictionary literal.
struct NSDictionaryEntry {
    NSObject* key;
    NSObject* object;
};

class NSDictionary : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSDictionary, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: "NS.keys" and "NS.objects".
    void encodeWithCoder(NSCoder* coder) const override;
    NSDictionary();
    // From keys and objects in order (keys copied; a repeated key keeps its
    // first position and its last object). Nil raises
    // NSInvalidArgumentException.
    explicit NSDictionary(std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries);
    ~NSDictionary() override;

    // MARK: Creation
    static Ref<NSDictionary> dictionary();
    static Ref<NSDictionary> dictionaryWithObject(NSObject* object, NSObject* key);
    // @{ k1 : v1, k2 : v2 }: NSDictionary::dictionaryWithKeysAndObjects({ { k1, v1 }, { k2, v2 } }).
    // A nil key or object raises NSInvalidArgumentException; a repeated key
    // keeps its first position and its last object.
    static Ref<NSDictionary> dictionaryWithKeysAndObjects(std::initializer_list<NSDictionaryEntry> entries);
    // Both arrays have the same count; objects[i] is stored under keys[i].
    static Ref<NSDictionary> dictionaryWithObjects(const NSArray* objects, const NSArray* keys);
    static Ref<NSDictionary> dictionaryWithDictionary(const NSDictionary* dictionary);

    // MARK: Access
    NSUInteger count() const;
    // Nil when the key is absent (or nil).
    NSObject* objectForKey(const NSObject* key) const;
    // The object of each key, `marker` where a key is absent.
    Ref<NSArray> objectsForKeys(const NSArray* keys, NSObject* marker) const;
    Ref<NSArray> allKeys() const;
    Ref<NSArray> allValues() const;
    // The keys whose object isEqual `object`.
    Ref<NSArray> allKeysForObject(const NSObject* object) const;
    Ref<NSArray> keysSortedByValueUsingComparator(const NSComparator& comparator) const;
    Ref<NSSet> keysOfEntriesPassingTest(const std::function<bool(NSObject* key, NSObject* object, bool* stop)>& predicate) const;

    // MARK: Enumeration
    void enumerateKeysAndObjectsUsingBlock(const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const;
    void enumerateKeysAndObjectsWithOptions(NSEnumerationOptions options, const std::function<void(NSObject* key, NSObject* object, bool* stop)>& block) const;
    Ref<NSEnumerator> keyEnumerator() const;
    Ref<NSEnumerator> objectEnumerator() const;

    // for (NSObject* key : *dictionary): the keys in insertion order.
    class Iterator {
    public:
        Iterator(const NSDictionary* dictionary, size_t position);
        NSObject* operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;

    private:
        void skipRemoved();
        const NSDictionary* m_dictionary;
        size_t m_position;
        unsigned long m_mutations;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, SIZE_MAX); }

    // MARK: Comparison
    bool isEqualToDictionary(const NSDictionary* other) const;

    // MARK: NSObject
    // objectForKey; a key starting with "@" is the dictionary's own key
    // without the "@" ("@count", "@allKeys").
    Ref<NSObject> valueForKey(NSString* key) const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override { return count(); }
    // "{\n    key = value;\n}"; strings that need it are quoted.
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSDictionary> copy() const;
    Ref<NSMutableDictionary> mutableCopy() const;

protected:
    friend class NSMutableDictionary;
    friend class NSCollectionStorage;
    using Table = ObjectHashTable<Ref<NSObject>>;
    // Destroys a table, freeing it unless it lives in its dictionary's
    // block (dictionaries made whole, see NSCollectionStorage).
    struct TableDeleter {
        bool isInObjectBlock { false };
        void operator()(Table* table) const;
    };

    // Stores `object` under a copy of `key` (or replaces the object of an
    // equal key). `method` names the caller in exception messages.
    void storeObject(NSObject* object, NSObject* key, const char* method);
    void checkMutations(unsigned long mutations) const;

    std::unique_ptr<Table, TableDeleter> m_table;
    unsigned long m_mutations { 0 };

private:
    struct InBlockTableTag {
    };
    NSDictionary(InBlockTableTag, Table* table);
};

class NSMutableDictionary : public NSDictionary {
    OBJC_CLASS(NSMutableDictionary, NSDictionary)
public:
    NSMutableDictionary() = default;
    explicit NSMutableDictionary(std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> entries) : NSDictionary(std::move(entries)) { }
    ~NSMutableDictionary() override;

    static Ref<NSMutableDictionary> dictionary();
    static Ref<NSMutableDictionary> dictionaryWithCapacity(NSUInteger capacity);
    static Ref<NSMutableDictionary> dictionaryWithKeysAndObjects(std::initializer_list<NSDictionaryEntry> entries);
    static Ref<NSMutableDictionary> dictionaryWithDictionary(const NSDictionary* dictionary);

    // A nil object or key raises NSInvalidArgumentException.
    void setObject(NSObject* object, NSObject* key);
    // A nil key raises NSInvalidArgumentException; an absent key is ignored.
    void removeObjectForKey(const NSObject* key);
    void removeObjectsForKeys(const NSArray* keys);
    void removeAllObjects();
    void addEntriesFromDictionary(const NSDictionary* other);
    void setDictionary(const NSDictionary* other);

    // setObject, or removeObjectForKey when the value is nil.
    void setValueForKey(NSObject* value, NSString* key) override;
};
