#include <HVFoundation/HVJSONHelpers.h>

#include <Foundation/NSNull.h>
#include <Foundation/NSString.h>

NSObject* HVJSONNonEmptyString(NSObject* object)
{
    if (!object || dyn_cast<NSNull>(object))
        return nullptr;
    if (auto* string = dyn_cast<NSString>(object); string && !string->length())
        return nullptr;
    return object;
}
