// NSPointerArray.h: ordered lists of pointers held as NSPointerFunctions
// options say: strongly, weakly (zeroing) or opaquely. Null is a valid
// entry. A weak entry whose object has died reads as null and keeps its
// place until compact() removes the nulls. Index errors raise
// NSRangeException. Not thread-safe.
#pragma once

#include <Foundation/NSPointerFunctions.h>

#include <memory>
#include <vector>

class NSArray;
class PointerSlot;

class NSPointerArray : public NSObject {
    OBJC_CLASS(NSPointerArray, NSObject)
public:
    // Invalid options raise NSInvalidArgumentException.
    explicit NSPointerArray(NSPointerFunctionsOptions options);
    explicit NSPointerArray(NSPointerFunctions* functions);
    // Strong objects.
    NSPointerArray();
    ~NSPointerArray() override;

    static Ref<NSPointerArray> pointerArrayWithOptions(NSPointerFunctionsOptions options);
    static Ref<NSPointerArray> strongObjectsPointerArray();
    static Ref<NSPointerArray> weakObjectsPointerArray();

    Ref<NSPointerFunctions> pointerFunctions() const;

    NSUInteger count() const;
    // Growing appends nulls; shrinking drops the entries past the new count.
    void setCount(NSUInteger count);
    // Null for a null entry and for a weak object that has died; a weak
    // object is returned without a reference.
    void* pointerAtIndex(NSUInteger index) const;

    void addPointer(const void* pointer);
    void insertPointer(const void* pointer, NSUInteger index);
    void replacePointerAtIndex(NSUInteger index, const void* pointer);
    void removePointerAtIndex(NSUInteger index);
    // Removes the null entries (dead weak objects included).
    void compact();

    // The non-null entries as objects (the array holds them strongly). Needs
    // object entries.
    Ref<NSArray> allObjects() const;

    // "NSPointerArray (\n[0] a\n[1] (null)\n)"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;

private:
    void checkIndex(NSUInteger index, NSUInteger limit, const char* method) const;

    Ref<NSPointerFunctions> m_functions;
    std::vector<std::unique_ptr<PointerSlot>> m_slots;
};
