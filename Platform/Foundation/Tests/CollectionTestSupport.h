// CollectionTestSupport.h: small helpers of the collection and JSON tests.
#pragma once

#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <string>
#include <utility>

namespace collection_test {

inline Ref<NSString> str(const char* text)
{
    return NSString::stringWithUTF8String(text);
}

// A string equal to `text` but a different object from any other.
inline Ref<NSString> freshString(const char* text)
{
    return make<NSString>(NSString::stringWithUTF8String(text)->characters());
}

inline Ref<NSNumber> num(long long value)
{
    return NSNumber::numberWithLongLong(value);
}

inline std::string utf8(const NSObject* object)
{
    if (!object)
        return "(nil)";
    return object->description()->UTF8String();
}

// The name and reason of the NSException `body` raises; empty when none.
template<class Body>
std::pair<std::string, std::string> raisedBy(Body body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return { utf8(e.exception()->name()), utf8(e.exception()->reason()) };
    }
    return {};
}

}
