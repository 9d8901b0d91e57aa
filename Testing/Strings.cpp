#include <Testing/Strings.h>

#include <Foundation/NSString.h>

std::string str(const NSObject* object)
{
    if (!object)
        return "<nil>";
    if (const auto* string = dyn_cast<NSString>(object))
        return string->utf8();
    return object->description()->utf8();
}

Ref<NSString> ns(std::string_view text)
{
    return NSString::stringWithUTF8String(text);
}
