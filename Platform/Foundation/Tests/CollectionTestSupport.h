// CollectionTestSupport.h: small helpers of the collection and JSON tests.
#pragma once

#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <string>
#include <utility>

namespace collection_test {

// A string equal to `text` but a different object from any other.
inline Ref<NSString> freshString(const char* text)
{
    return make<NSString>(NSString::stringWithUTF8String(text)->characters());
}

inline Ref<NSNumber> num(long long value)
{
    return NSNumber::numberWithLongLong(value);
}

// The name and reason of the NSException `body` raises; empty when none.
template<class Body>
std::pair<std::string, std::string> raisedBy(Body body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return { str(e.exception()->name()), str(e.exception()->reason()) };
    }
    return {};
}

}
