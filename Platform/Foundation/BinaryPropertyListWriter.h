// BinaryPropertyListWriter.h: the binary property-list form, written value
// by value, for NSPropertyListSerialization and the keyed archiver.
#pragma once

#include "HashIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSDictionary;
class NSObject;
class NSString;

// What kind of property-list value an object is, found in one walk up its
// class chain (a chain of dynamic casts across libraries costs more).
enum class PlistKind { String, Number, Date, Data, Array, Dictionary, Other };
PlistKind plistKind(const NSObject* object);

// A dictionary's keys in its order; throws PropertyListWriteError when one
// is not a string.
std::vector<NSString*> propertyListKeys(NSDictionary* dictionary);

// What cannot be written: a value no property list holds, or nesting too
// deep.
struct PropertyListWriteError {
    std::string message;
};

// "bplist00", the objects, the offset table and a 32-byte trailer. Objects
// are numbered in the order they are added, a container before what it
// holds. Equal strings, numbers, dates, data and UIDs are written once; a
// container met again is the same object. A dictionary whose only entry is
// "CF$UID" with an integer is a keyed archive's reference and is written as
// the binary form's UID, which the reader turns back into that dictionary.
//
//   BinaryPropertyListWriter writer;
//   std::string bytes = writer.finish(writer.add(plist));
//
// Writers that know their values' shapes add containers themselves:
// addArray or addDictionary first, then the elements (a dictionary's keys,
// then its values), then setElements with their numbers.
class BinaryPropertyListWriter {
public:
    BinaryPropertyListWriter();
    ~BinaryPropertyListWriter();
    BinaryPropertyListWriter(const BinaryPropertyListWriter&) = delete;
    BinaryPropertyListWriter& operator=(const BinaryPropertyListWriter&) = delete;

    // The value's number, adding it and what it holds when new. Throws
    // PropertyListWriteError.
    uint64_t add(NSObject* value);
    uint64_t addUID(uint64_t uid);
    uint64_t addArray(size_t count);
    uint64_t addDictionary(size_t count);
    void setElements(uint64_t container, std::span<const uint64_t> elements);

    // Room for about this many objects and container elements.
    void reserve(size_t objectCount, size_t elementCount);

    // The whole property list, `top` its root.
    std::string finish(uint64_t top);

private:
    // Numbers are below 2^32, as HashIndex keeps them.
    struct Object {
        const char* bytes; // a scalar's encoding, or a container's marker and length
        uint32_t byteCount;
        uint32_t elementCount;
        size_t firstElement;
    };

    uint64_t add(NSObject* value, int depth);
    uint64_t addContainer(uint8_t type, size_t count);
    // The number of the scalar whose encoding is in m_candidate.
    uint64_t addCandidate();
    const char* store(std::string_view bytes);

    std::vector<Object> m_objects;
    // The objects' bytes, in blocks that never move, so that views stay.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed { 0 };
    size_t m_blockSize { 0 };
    std::vector<uint32_t> m_elements;
    // Element numbers of the containers add() is filling, innermost last.
    std::vector<uint64_t> m_pendingElements;
    std::string m_candidate;
    // The scalars' object numbers by their bytes.
    HashIndex m_scalars;
    // UID n's object number plus one (0: none yet).
    std::vector<uint64_t> m_uids;
    std::unordered_map<const NSObject*, uint64_t> m_containers;
    size_t m_byteCount { 0 };
};
