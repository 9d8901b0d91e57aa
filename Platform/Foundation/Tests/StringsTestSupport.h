// StringsTestSupport.h: helpers shared by the string and value tests.
#pragma once

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <string>

namespace StringsTest {

// The UTF-8 text of a string, "(nil)" for nil.
inline std::string text(const NSString* string)
{
    return string ? string->UTF8String() : "(nil)";
}

inline Ref<NSString> str(const char* utf8)
{
    return NSString::stringWithUTF8String(utf8);
}

// The name of the NSException the body raises, or "" when it raises none.
template<class Body>
std::string raisedName(Body&& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return text(e.exception()->name());
    }
    return "";
}

}
