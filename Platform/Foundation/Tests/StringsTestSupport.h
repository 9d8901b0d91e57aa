// StringsTestSupport.h: helpers shared by the string and value tests.
#pragma once

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <string>

namespace StringsTest {

// The name of the NSException the body raises, or "" when it raises none.
template<class Body>
std::string raisedName(Body&& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return str(e.exception()->name());
    }
    return "";
}

}
