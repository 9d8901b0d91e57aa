#include <Foundation/NSPointerFunctions.h>

#include <Foundation/NSException.h>

OBJC_REGISTER_CLASS(NSPointerFunctions)

static constexpr NSUInteger kMemoryMask = 0xffu;
static constexpr NSUInteger kPersonalityMask = 0xff00u;

bool NSPointerFunctions::areValidOptions(NSPointerFunctionsOptions options)
{
    if (options & ~(kMemoryMask | kPersonalityMask | NSPointerFunctionsCopyIn))
        return false;
    NSUInteger memory = options & kMemoryMask;
    NSUInteger personality = options & kPersonalityMask;
    bool isObjectPersonality = personality == NSPointerFunctionsObjectPersonality || personality == NSPointerFunctionsObjectPointerPersonality;
    bool isRawPersonality = personality == NSPointerFunctionsOpaquePersonality || personality == NSPointerFunctionsIntegerPersonality;
    if (!isObjectPersonality && !isRawPersonality)
        return false;
    switch (memory) {
    case NSPointerFunctionsStrongMemory:
        return isObjectPersonality;
    case NSPointerFunctionsWeakMemory:
        return isObjectPersonality && !(options & NSPointerFunctionsCopyIn);
    case NSPointerFunctionsOpaqueMemory:
        return !(options & NSPointerFunctionsCopyIn);
    default:
        return false;
    }
}

NSPointerFunctions::NSPointerFunctions(NSPointerFunctionsOptions options)
    : m_options(options)
{
    if (!areValidOptions(options))
        NSException::raise(NSInvalidArgumentException, "*** -[NSPointerFunctions initWithOptions:]: invalid options 0x%x", options);
}

Ref<NSPointerFunctions> NSPointerFunctions::pointerFunctionsWithOptions(NSPointerFunctionsOptions options)
{
    return make<NSPointerFunctions>(options);
}

bool NSPointerFunctions::holdsObjects() const
{
    return personality() == NSPointerFunctionsObjectPersonality || personality() == NSPointerFunctionsObjectPointerPersonality;
}

static NSUInteger foldedHash(uint64_t bits)
{
    return static_cast<NSUInteger>(bits ^ (bits >> 32));
}

NSUInteger NSPointerFunctions::hashFunction(const void* item) const
{
    if (!item)
        return 0;
    switch (personality()) {
    case NSPointerFunctionsObjectPersonality:
        return static_cast<const NSObject*>(item)->hash();
    case NSPointerFunctionsIntegerPersonality:
        return foldedHash(reinterpret_cast<uintptr_t>(item));
    default:
        // Addresses are aligned: the low bits carry nothing.
        return foldedHash(reinterpret_cast<uintptr_t>(item) >> 4);
    }
}

bool NSPointerFunctions::isEqualFunction(const void* item1, const void* item2) const
{
    if (item1 == item2)
        return true;
    if (!item1 || !item2 || personality() != NSPointerFunctionsObjectPersonality)
        return false;
    return static_cast<const NSObject*>(item1)->isEqual(static_cast<const NSObject*>(item2));
}

Ref<NSString> NSPointerFunctions::descriptionFunction(const void* item) const
{
    if (holdsObjects() && item)
        return static_cast<const NSObject*>(item)->description();
    return NSString::stringWithFormat("%p", item);
}

Ref<NSString> NSPointerFunctions::description() const
{
    return NSString::stringWithFormat("<NSPointerFunctions: %p> options 0x%x", this, m_options);
}
