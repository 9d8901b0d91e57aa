#include <HVBase/NSError+NetworkOrServerError.h>

#include <Foundation/NSDictionary.h>

#include <algorithm>
#include <initializer_list>

namespace {

bool isOneOf(NSInteger code, std::initializer_list<NSInteger> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

namespace hv {

bool isNetworkError(NSError* error)
{
    if (!error || !error->domain())
        return false;
    NSString* domain = error->domain();
    NSInteger code = error->code();
    if (domain->isEqualToString(NSURLErrorDomain))
        return isOneOf(code, { -1001, -1003, -1004, -1005, -1006, -1009, -1019 });
    if (domain->isEqualToString(NSSTR("SpdyErrorDomain")))
        return isOneOf(code, { 1, 3, 4 });
    if (domain->isEqualToString(NSSTR("OpenSSLErrorDomain")) || domain->isEqualToString(NSSTR("kCFStreamErrorDomainNetDB")))
        return true;
    if (domain->isEqualToString(NSPOSIXErrorDomain))
        return isOneOf(code, { 54, 60, 61 });
    return false;
}

bool isRetryableNetworkError(NSError* error)
{
    if (error && error->domain() && error->domain()->isEqualToString(NSURLErrorDomain) && isOneOf(error->code(), { -1200, -1008 }))
        return true;
    return isNetworkError(error);
}

NSError* hv_rootUnderlyingError(NSError* error)
{
    // A chain that loops back ends where it would repeat.
    NSError* current = error;
    for (int depth = 0; current && depth < 1000; ++depth) {
        NSDictionary* userInfo = current->userInfo();
        NSError* underlying = userInfo ? dyn_cast<NSError>(userInfo->objectForKey(NSUnderlyingErrorKey)) : nullptr;
        if (!underlying || underlying == error)
            return current;
        current = underlying;
    }
    return current;
}

} // namespace hv
