#include "CodingSupport.h"

#include <Foundation/NSCoder.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

namespace KeyedArchive {

Ref<NSDictionary> makeUID(uint32_t uid)
{
    return NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedInt(uid), NSSTR("CF$UID"));
}

std::optional<uint64_t> uidValue(const NSObject* value)
{
    auto* dictionary = dyn_cast<NSDictionary>(value);
    if (!dictionary || dictionary->count() != 1)
        return std::nullopt;
    auto* number = dyn_cast<NSNumber>(dictionary->objectForKey(NSSTR("CF$UID")));
    if (!number || number->isBoolean() || number->kind() == NSNumber::Kind::Float || number->kind() == NSNumber::Kind::Double || number->longLongValue() < 0)
        return std::nullopt;
    return number->unsignedLongLongValue();
}

Ref<NSString> escapedKey(NSString* key)
{
    if (key && key->length() && key->characterAtIndex(0) == u'$')
        return NSString::stringWithFormat("$%@", key);
    return key;
}

}

namespace Coding {

Ref<NSObject> decodeRequiredObject(NSCoder* coder, Class cls, NSString* key)
{
    Ref<NSObject> object = coder->decodeObjectOfClass(cls, key);
    if (!object)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** %s: no %s for key (%@)", class_getName(coder->getClass()), class_getName(cls), key);
    return object;
}

}
