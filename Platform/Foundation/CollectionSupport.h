// CollectionSupport.h: helpers the collection classes share. Private to
// Foundation.
#pragma once

#include <Foundation/NSEnumerator.h>

#include <string>

class NSArray;
class NSDictionary;
class NSMutableArray;
class NSMutableDictionary;

// Makes collections from references a reader already holds (JSON): each
// takes over one reference to every key and object given, none nil.
class NSCollectionStorage {
public:
    // An immutable dictionary in one block (the object, its table and
    // entries) from `count` pairs laid out key, object, key, object... Keys
    // are immutable strings; a repeated key keeps its first position and
    // its last object.
    static Ref<NSDictionary> makeDictionary(NSObject* const* pairs, size_t count);
    static Ref<NSMutableDictionary> makeMutableDictionary(NSObject* const* pairs, size_t count);
    static Ref<NSArray> makeArray(NSObject* const* objects, size_t count);
    static Ref<NSMutableArray> makeMutableArray(NSObject* const* objects, size_t count);

private:
    static void adoptObjects(NSArray* array, NSObject* const* objects, size_t count);
};

// An enumerator over a block that gives the next object (nil at the end).
class NSBlockEnumerator final : public NSEnumerator {
    OBJC_CLASS(NSBlockEnumerator, NSEnumerator)
public:
    explicit NSBlockEnumerator(std::function<Ref<NSObject>()> next) : m_next(std::move(next)) { }
    Ref<NSObject> nextObject() override;

private:
    std::function<Ref<NSObject>()> m_next; // cleared at the end
};

namespace collection_detail {

// Appends an element as collection descriptions show it: strings quoted
// where the platform quotes them, nested collections indented one level
// deeper, anything else by its description.
void appendElementDescription(std::u16string& out, const NSObject* object, NSUInteger level);
// Appends a whole collection's description at `level` (4 spaces a level).
void appendCollectionDescription(std::u16string& out, const NSObject* collection, NSUInteger level);
void appendIndent(std::u16string& out, NSUInteger level);

// Calls body(index, stop) for every index below `count` on several threads.
// Stops handing out indexes once a body sets *stop; the first exception a
// body throws is rethrown here after every thread has finished.
void enumerateConcurrently(NSUInteger count, const std::function<void(NSUInteger index, bool* stop)>& body);

// "<Class: 0x...>", the short form exceptions name collections by.
std::string shortName(const NSObject* object);

[[noreturn]] void raiseMutatedWhileEnumerated(const NSObject* collection);

}
