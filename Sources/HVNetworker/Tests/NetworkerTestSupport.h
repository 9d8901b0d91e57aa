// NetworkerTestSupport.h: what several networker tests share.
#pragma once

#include <Foundation/NSException.h>
#include <Testing/Strings.h>

#include <functional>
#include <string>

namespace NetworkerTesting {

// The reason of the exception the action raises; "" when it raises none.
inline std::string reasonRaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ObjCException& e) {
        return str(e.exception()->reason());
    }
    return "";
}

// The name of the exception the action raises; "" when it raises none.
inline std::string nameRaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ObjCException& e) {
        return str(e.exception()->name());
    }
    return "";
}

} // namespace NetworkerTesting
