// MessagePack.h: the MessagePack value coding of plain objects and the
// reader of our MessagePack dialect.
//
// The dialect is the raw-era MessagePack format with two additions on codes
// that later formats give to fixed extensions: a set (0xd4 with a two-byte
// count, 0xd5 with a four-byte count, then the elements) and a date (0xd7
// and the seconds since 1 January 2001 as a big-endian double). Strings and
// binary data are both raws: the first byte of the raw is the tag 1 for a
// string (UTF-8 follows) or 2 for data.
//
//   std::vector<uint8_t> bytes;
//   MessagePackPacker packer = MessagePackVectorPacker(&bytes);
//   MessagePackPackObject(&packer, dictionary);
//
//   MessagePackUnpacked unpacked;
//   if (MessagePackUnpack(bytes.data(), bytes.size(), &unpacked) == MessagePackUnpackResult::Success) {
//       MessagePackParseState state;
//       MessagePackStringCacheInit(&state);
//       Ref<NSObject> object = MessagePackCreateObject(&state, unpacked.root());
//       MessagePackStringCacheDestroy(&state);
//   }
#pragma once

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <ObjC/NSObject.h>
#include <ObjC/Ref.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class NSObject;

// MARK: - Writing

constexpr uint8_t kMessagePackStringTag = 1;
constexpr uint8_t kMessagePackDataTag = 2;

// Bytes go out through the callback, which is handed the context.
struct MessagePackPacker {
    void* context;
    void (*write)(void* context, const uint8_t* bytes, size_t length);
};

// A packer that appends to the vector.
MessagePackPacker MessagePackVectorPacker(std::vector<uint8_t>* bytes);

// An object that packs itself when handed to MessagePackPackObject.
class MessagePackSelfPacking {
    OBJC_PROTOCOL(MessagePackSelfPacking)
public:
    virtual ~MessagePackSelfPacking() = default;
    virtual void msgpack(MessagePackPacker* packer) const = 0;
};

// Writes one object recursively: arrays, sets, dictionaries, strings, data,
// numbers (booleans keep their own form), dates, the null object and objects
// that pack themselves. Anything else is reported by a non-fatal assertion
// and writes nothing.
void MessagePackPackObject(MessagePackPacker* packer, const NSObject* object);

// The pieces of the format, for writers that build their own maps.
void MessagePackPackNil(MessagePackPacker* packer);
void MessagePackPackBool(MessagePackPacker* packer, bool value);
void MessagePackPackUnsigned(MessagePackPacker* packer, uint64_t value);
void MessagePackPackSigned(MessagePackPacker* packer, int64_t value);
void MessagePackPackFloat(MessagePackPacker* packer, float value);
void MessagePackPackDouble(MessagePackPacker* packer, double value);
void MessagePackPackDate(MessagePackPacker* packer, double sinceReferenceDate);
void MessagePackPackArrayHeader(MessagePackPacker* packer, uint32_t count);
void MessagePackPackMapHeader(MessagePackPacker* packer, uint32_t count);
void MessagePackPackSetHeader(MessagePackPacker* packer, uint32_t count);
// A raw of the tag byte followed by `length` bytes.
void MessagePackPackTaggedRaw(MessagePackPacker* packer, uint8_t tag, const void* bytes, size_t length);
void MessagePackPackString(MessagePackPacker* packer, const NSString* string);

// The string's UTF-8 bytes without a terminator. When the string's UTF-8 form
// is pure ASCII it is used in place (it lives as long as the string) and
// *temporaryData is nil; otherwise a UTF-8 copy is made, handed out in
// *temporaryData, and the bytes point into it. A string that has no UTF-8
// form (unpaired surrogates) gives no bytes and a length of 0.
void FastNSStringGetUTF8Bytes(const NSString* string, const uint8_t** bytes, size_t* length, Ref<NSData>* temporaryData);

// MARK: - Reading

enum class MessagePackType : uint8_t {
    Nil,
    Boolean,
    PositiveInteger,
    NegativeInteger,
    Double,
    Raw,
    Array,
    Map,
    Set,
    Date,
};

struct MessagePackObjectKV;

// One unpacked value. Raws point into the unpacked input; arrays, sets and
// maps point into the MessagePackUnpacked that made them.
struct MessagePackObject {
    MessagePackType type { MessagePackType::Nil };
    union {
        bool boolean;
        uint64_t u64; // PositiveInteger
        int64_t i64; // NegativeInteger
        double f64; // Double; Date: seconds since 1 January 2001
        struct {
            uint32_t size;
            const uint8_t* ptr;
        } raw;
        struct {
            uint32_t size;
            const MessagePackObject* ptr;
        } array; // Array and Set
        struct {
            uint32_t size;
            const MessagePackObjectKV* ptr;
        } map;
    } via { .u64 = 0 };
};

struct MessagePackObjectKV {
    MessagePackObject key;
    MessagePackObject val;
};

enum class MessagePackUnpackResult {
    Success,
    Truncated, // the input ends inside the value
    Malformed, // a code outside the dialect, or nesting too deep
};

// The tree of one unpacked value; owns the element storage.
class MessagePackUnpacked {
public:
    const MessagePackObject& root() const { return m_root; }

private:
    friend class MessagePackReader;
    friend MessagePackUnpackResult MessagePackUnpack(const void*, size_t, MessagePackUnpacked*, size_t*);
    MessagePackObject m_root;
    std::deque<std::unique_ptr<MessagePackObject[]>> m_arrays;
    std::deque<std::unique_ptr<MessagePackObjectKV[]>> m_maps;
};

// Nesting of arrays, sets and maps deeper than this is malformed.
constexpr int kMessagePackMaximumDepth = 512;

// Reads the first complete value of the bytes; bytes after it are ignored.
// The bytes must outlive `result`. On failure `result` is left empty.
// `consumed` (optional) receives the length of the value.
MessagePackUnpackResult MessagePackUnpack(const void* bytes, size_t length, MessagePackUnpacked* result, size_t* consumed = nullptr);

// MARK: - Making objects

struct MessagePackStringCacheEntry;

// The parse state of the reader: the cache through which unpacked strings
// are made, so that repeated keys share one string.
struct MessagePackParseState {
    MessagePackStringCacheEntry* stringCache { nullptr };
};

constexpr size_t kMessagePackStringCacheSize = 1024;

void MessagePackStringCacheInit(MessagePackParseState* state);
void MessagePackStringCacheDestroy(MessagePackParseState* state);

// A new object for the value: booleans, integers and doubles as numbers,
// data-tagged raws as data, string-tagged raws as strings made through the
// cache (the tag alone gives the empty string), arrays as mutable arrays,
// maps as dictionaries, sets as mutable sets, dates as dates, and nil and
// anything else (untagged raws, strings that are not UTF-8) as the null
// object. Never nil.
Ref<NSObject> MessagePackCreateObject(MessagePackParseState* state, const MessagePackObject& object);
