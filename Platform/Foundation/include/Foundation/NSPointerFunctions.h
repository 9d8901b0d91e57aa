// NSPointerFunctions.h: how the pointer collections (NSHashTable,
// NSMapTable, NSPointerArray) hold, compare, hash and describe what they
// store.
//
// A pointer collection stores pointer-sized items. One memory option says
// how an item is held:
//   StrongMemory  objects, retained (copied first with CopyIn);
//   WeakMemory    objects, zeroing weak: an entry whose object has died
//                 reads as gone (hash and map tables drop it);
//   OpaqueMemory  anything, neither retained nor released.
// One personality says how items compare:
//   ObjectPersonality         hash() and isEqual(), described by description;
//   ObjectPointerPersonality  identity, hashed by address, described by
//                             description;
//   OpaquePersonality         identity, hashed by address, described "%p";
//   IntegerPersonality        raw integers (OpaqueMemory only), hashed by
//                             value, described "%p".
// Opaque and integer items are never dereferenced; weak and strong memory
// hold objects, so they take the object personalities.
#pragma once

#include <Foundation/NSString.h>

enum NSPointerFunctionsOptions : NSUInteger {
    NSPointerFunctionsStrongMemory = 0u << 0,
    NSPointerFunctionsOpaqueMemory = 2u << 0,
    NSPointerFunctionsWeakMemory = 5u << 0,

    NSPointerFunctionsObjectPersonality = 0u << 8,
    NSPointerFunctionsOpaquePersonality = 1u << 8,
    NSPointerFunctionsObjectPointerPersonality = 2u << 8,
    NSPointerFunctionsIntegerPersonality = 5u << 8,

    NSPointerFunctionsCopyIn = 1u << 16,
};
inline NSPointerFunctionsOptions operator|(NSPointerFunctionsOptions a, NSPointerFunctionsOptions b)
{
    return static_cast<NSPointerFunctionsOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

// Immutable; any thread.
class NSPointerFunctions : public NSObject {
    OBJC_CLASS(NSPointerFunctions, NSObject)
public:
    // Options that do not go together (an unknown bit, integers held
    // strongly or weakly, opaque items held as objects, CopyIn without
    // strong memory) raise NSInvalidArgumentException.
    explicit NSPointerFunctions(NSPointerFunctionsOptions options);
    NSPointerFunctions() : NSPointerFunctions(NSPointerFunctionsStrongMemory) { }
    static Ref<NSPointerFunctions> pointerFunctionsWithOptions(NSPointerFunctionsOptions options);
    // Whether the options make valid pointer functions.
    static bool areValidOptions(NSPointerFunctionsOptions options);

    NSPointerFunctionsOptions options() const { return m_options; }
    NSPointerFunctionsOptions memory() const { return static_cast<NSPointerFunctionsOptions>(m_options & 0xffu); }
    NSPointerFunctionsOptions personality() const { return static_cast<NSPointerFunctionsOptions>(m_options & 0xff00u); }
    bool usesStrongWriteBarrier() const { return memory() == NSPointerFunctionsStrongMemory; }
    bool usesWeakReadAndWriteBarriers() const { return memory() == NSPointerFunctionsWeakMemory; }
    bool copiesIn() const { return m_options & NSPointerFunctionsCopyIn; }
    // Whether items are objects (object or object-pointer personality).
    bool holdsObjects() const;

    // The personality's hash, equality and description of items (nil items
    // hash to 0 and equal only nil).
    NSUInteger hashFunction(const void* item) const;
    bool isEqualFunction(const void* item1, const void* item2) const;
    Ref<NSString> descriptionFunction(const void* item) const;

    Ref<NSString> description() const override;

private:
    NSPointerFunctionsOptions m_options;
};
