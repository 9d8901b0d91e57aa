// HVCollectionOptions.cpp: the collections made from option bits and the
// integer and pointer accessors of dictionaries (the platform's collection
// categories HVFoundation). See HVCollectionOptions.h for how the bits map
// to pointer functions.
#include <HVBase/HVCollectionOptions.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSArray+HVFoundation.h>
#include <HVBase/NSDictionary+HVFoundation.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <Foundation/NSHashTable.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSPointerArray.h>

#include <cstdint>

// MARK: - Options to pointer functions

static NSPointerFunctionsOptions setOptions(NSUInteger options)
{
    NSPointerFunctionsOptions memory = options & kHVMutableSetUnsafeUnretained ? NSPointerFunctionsOpaqueMemory : NSPointerFunctionsStrongMemory;
    NSPointerFunctionsOptions personality = options & kHVMutableSetObjectPointerPersonality ? NSPointerFunctionsObjectPointerPersonality : NSPointerFunctionsObjectPersonality;
    return memory | personality;
}

static NSPointerFunctionsOptions dictionaryKeyOptions(NSUInteger options)
{
    if (options & kHVMutableDictionaryInteger)
        return NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality;
    if (options & kHVMutableDictionaryCopyStringKeys) {
        HVAssertWithConditionText(!(options & kHVMutableDictionaryUnsafeUnretained), "(0 == (kHVMutableDictionaryUnsafeUnretained & options))");
        return NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPersonality | NSPointerFunctionsCopyIn;
    }
    if (!(options & (kHVMutableDictionaryObjectPersonality | kHVMutableDictionaryObjectPointerPersonality)))
        return NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPersonality;
    NSPointerFunctionsOptions memory = options & kHVMutableDictionaryUnsafeUnretained ? NSPointerFunctionsOpaqueMemory : NSPointerFunctionsStrongMemory;
    NSPointerFunctionsOptions personality = options & kHVMutableDictionaryObjectPointerPersonality ? NSPointerFunctionsObjectPointerPersonality : NSPointerFunctionsObjectPersonality;
    return memory | personality;
}

static NSPointerFunctionsOptions dictionaryValueOptions(NSUInteger options)
{
    if (options & kHVMutableDictionaryInteger)
        return NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality;
    if (options & kHVMutableDictionaryUnsafeUnretained)
        return NSPointerFunctionsOpaqueMemory | NSPointerFunctionsObjectPersonality;
    return NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPersonality;
}

namespace hv {

// MARK: - Constructors

Ref<NSHashTable> newSetWithOptions(NSUInteger options, NSUInteger capacity)
{
    return make<NSHashTable>(setOptions(options), capacity);
}

Ref<NSMapTable> newDictionaryWithKeyOptions(NSUInteger keyOptions, NSUInteger capacity)
{
    return newDictionaryWithKeyOptions(keyOptions, 0, capacity);
}

Ref<NSMapTable> newDictionaryWithValueOptions(NSUInteger valueOptions, NSUInteger capacity)
{
    return newDictionaryWithKeyOptions(0, valueOptions, capacity);
}

Ref<NSMapTable> newDictionaryWithKeyOptions(NSUInteger keyOptions, NSUInteger valueOptions, NSUInteger capacity)
{
    return make<NSMapTable>(dictionaryKeyOptions(keyOptions), dictionaryValueOptions(valueOptions), capacity);
}

// Pointer arrays grow as they need; the capacity is only a hint.
Ref<NSPointerArray> newArrayWithCapacity(NSUInteger, bool retain)
{
    return make<NSPointerArray>(retain ? NSPointerFunctionsStrongMemory : NSPointerFunctionsOpaqueMemory);
}

// MARK: - Integer and pointer keys and values

static const NSObject* integerKey(NSUInteger key)
{
    return reinterpret_cast<const NSObject*>(static_cast<uintptr_t>(key));
}

// A pointer key in the table's key type: an object only where the table's
// key functions hold objects.
static const NSObject* pointerKey(const void* key)
{
    return reinterpret_cast<const NSObject*>(key);
}

static const void* integerValue(NSInteger value)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(value));
}

static NSInteger integerFrom(const void* value)
{
    return static_cast<NSInteger>(reinterpret_cast<intptr_t>(value));
}

// Integers must not reach a dictionary that would retain, hash or describe
// them as objects.
static bool hasRawKeys(NSMapTable* dictionary)
{
    return !dictionary->keyPointerFunctions()->holdsObjects();
}

static bool hasRawValues(NSMapTable* dictionary)
{
    return !dictionary->valuePointerFunctions()->holdsObjects();
}

Ref<NSObject> objectForIntegerKey(NSMapTable* dictionary, NSUInteger key)
{
    if (!dictionary)
        return nullptr;
    HVAssert(hasRawKeys(dictionary), "integer keys need a dictionary made with kHVMutableDictionaryInteger");
    if (!hasRawKeys(dictionary))
        return nullptr;
    return dictionary->objectForKey(integerKey(key));
}

Ref<NSObject> objectForPointerKey(NSMapTable* dictionary, const void* key)
{
    if (!dictionary)
        return nullptr;
    return dictionary->objectForKey(pointerKey(key));
}

NSInteger hv_integerForKey(NSMapTable* dictionary, NSObject* key)
{
    return hv_integerForPointerKey(dictionary, key);
}

NSInteger hv_integerForPointerKey(NSMapTable* dictionary, const void* key)
{
    if (!dictionary)
        return 0;
    return integerFrom(NSMapGet(dictionary, key));
}

void setObjectForIntegerKey(NSMapTable* dictionary, NSObject* object, NSUInteger key)
{
    if (!dictionary)
        return;
    HVAssert(hasRawKeys(dictionary), "integer keys need a dictionary made with kHVMutableDictionaryInteger");
    if (!hasRawKeys(dictionary))
        return;
    setObjectForPointerKey(dictionary, object, integerKey(key));
}

void removeObjectForIntegerKey(NSMapTable* dictionary, NSUInteger key)
{
    if (dictionary && hasRawKeys(dictionary))
        NSMapRemove(dictionary, integerKey(key));
}

void hv_setIntegerForKey(NSMapTable* dictionary, NSInteger value, NSObject* key)
{
    hv_setIntegerForPointerKey(dictionary, value, key);
}

void qob_removeIntegerForKey(NSMapTable* dictionary, NSObject* key)
{
    qob_removeIntegerForPointerKey(dictionary, key);
}

void setObjectForPointerKey(NSMapTable* dictionary, NSObject* object, const void* key)
{
    if (!dictionary)
        return;
    if (!object) {
        NSMapRemove(dictionary, key);
        return;
    }
    NSMapInsert(dictionary, key, object);
}

void removeObjectForPointerKey(NSMapTable* dictionary, const void* key)
{
    NSMapRemove(dictionary, key);
}

void hv_setIntegerForPointerKey(NSMapTable* dictionary, NSInteger value, const void* key)
{
    if (!dictionary)
        return;
    HVAssert(hasRawValues(dictionary), "integer values need a dictionary made with kHVMutableDictionaryInteger");
    if (!hasRawValues(dictionary))
        return;
    NSMapInsert(dictionary, key, integerValue(value));
}

void qob_removeIntegerForPointerKey(NSMapTable* dictionary, const void* key)
{
    NSMapRemove(dictionary, key);
}

} // namespace hv
