#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSObjCRuntime.h>

namespace hv {

Ref<NSString> _hv_descriptionWithBaseDescription(const NSObject* object, NSString* baseDescription, const HVDescriptionValueBlock& valueBlock, NSDictionary* properties)
{
    if (!object)
        return nullptr;
    Ref<NSMutableString> description = baseDescription
        ? NSMutableString::stringWithString(baseDescription)
        : NSMutableString::stringWithFormat("<%@: %p", NSStringFromClass(object->getClass()), object);
    if (properties) {
        properties->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
            if (value == NSNull::null())
                return;
            Ref<NSObject> shown = valueBlock ? valueBlock(value) : Ref<NSObject>(value);
            description->appendFormat("; %@ = %@", key, shown);
        });
    }
    if (!baseDescription)
        description->appendString(NSSTR(">"));
    return description;
}

static Ref<NSObject> debugDescriptionOf(NSObject* value)
{
    return value->debugDescription();
}

Ref<NSString> hv_description(const NSObject* object, NSDictionary* properties)
{
    return _hv_descriptionWithBaseDescription(object, nullptr, nullptr, properties);
}

Ref<NSString> hv_debugDescription(const NSObject* object, NSDictionary* properties)
{
    return _hv_descriptionWithBaseDescription(object, nullptr, debugDescriptionOf, properties);
}

Ref<NSString> hv_descriptionWithBaseDescription(const NSObject* object, NSString* baseDescription, NSDictionary* properties)
{
    if (!object)
        return nullptr;
    bool hadClosingBracket = baseDescription && baseDescription->hasSuffix(NSSTR(">"));
    Ref<NSString> base = hadClosingBracket ? baseDescription->substringToIndex(baseDescription->length() - 1) : Ref<NSString>(baseDescription);
    Ref<NSString> description = _hv_descriptionWithBaseDescription(object, base, debugDescriptionOf, properties);
    if (!hadClosingBracket)
        return description;
    return description->stringByAppendingString(NSSTR(">"));
}

} // namespace hv
