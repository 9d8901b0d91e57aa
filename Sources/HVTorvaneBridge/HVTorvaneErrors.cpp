// HVTorvaneErrors.cpp: the stack's failures as NSError.
#include <HVTorvaneBridge/HVTorvaneErrors.h>

#include <HVTorvaneBridge/HVTorvaneBytes.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <thrift/lib/cpp/transport/TTransportException.h>

#include <cerrno>
#include <string>
#include <system_error>

NSString* const HVTorvaneErrorDomain = NSString::constantString("halvora.torvane");

static constexpr const char* kUnknownExceptionText = "Unknown exception";

static Ref<NSError> torvaneError(const std::string& message, int errnoValue)
{
    Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
    userInfo->setObject(HVStringFromStdString(message), NSLocalizedDescriptionKey);
    if (Ref<NSError> underlying = HVPOSIXErrorFromErrno(errnoValue))
        userInfo->setObject(underlying, NSUnderlyingErrorKey);
    return NSError::errorWithDomain(HVTorvaneErrorDomain, HVTorvaneErrorTransferFailed, userInfo);
}

static bool carriesErrno(const std::error_code& code)
{
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

Ref<NSError> HVErrorFromTorvaneException(const std::exception_ptr& exception)
{
    HVAssert(exception, "must have an exception to turn into an error");
    if (!exception)
        return torvaneError(kUnknownExceptionText, 0);
    try {
        std::rethrow_exception(exception);
    } catch (const apache::thrift::transport::TTransportException& error) {
        return torvaneError(error.what(), error.getErrno());
    } catch (const std::system_error& error) {
        return torvaneError(error.what(), carriesErrno(error.code()) ? error.code().value() : 0);
    } catch (const std::exception& error) {
        return torvaneError(error.what(), 0);
    } catch (...) {
        return torvaneError(kUnknownExceptionText, 0);
    }
}

Ref<NSError> HVPOSIXErrorFromErrno(int errnoValue)
{
    if (errnoValue <= 0)
        return nullptr;
    Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
    userInfo->setObject(HVStringFromStdString(apache::thrift::errnoText(errnoValue)), NSLocalizedFailureReasonErrorKey);
    return NSError::errorWithDomain(NSPOSIXErrorDomain, HVPlatformPOSIXCode(errnoValue), userInfo);
}

// Linux errno values and the platform's numbers for them. 1 to 34 agree but
// for 11 and are not listed; above, the platform numbers its own way. Linux
// spells EWOULDBLOCK, EDEADLOCK and ENOTSUP with the values of EAGAIN,
// EDEADLK and EOPNOTSUPP (sockets report the latter).
struct PlatformPOSIXCode {
    int errnoValue;
    NSInteger code;
};
static constexpr PlatformPOSIXCode kPlatformPOSIXCodes[] = {
    { EAGAIN, 35 },
    { EDEADLK, 11 },
    { EINPROGRESS, 36 },
    { EALREADY, 37 },
    { ENOTSOCK, 38 },
    { EDESTADDRREQ, 39 },
    { EMSGSIZE, 40 },
    { EPROTOTYPE, 41 },
    { ENOPROTOOPT, 42 },
    { EPROTONOSUPPORT, 43 },
    { ESOCKTNOSUPPORT, 44 },
    { EPFNOSUPPORT, 46 },
    { EAFNOSUPPORT, 47 },
    { EADDRINUSE, 48 },
    { EADDRNOTAVAIL, 49 },
    { ENETDOWN, 50 },
    { ENETUNREACH, 51 },
    { ENETRESET, 52 },
    { ECONNABORTED, 53 },
    { ECONNRESET, 54 },
    { ENOBUFS, 55 },
    { EISCONN, 56 },
    { ENOTCONN, 57 },
    { ESHUTDOWN, 58 },
    { ETOOMANYREFS, 59 },
    { ETIMEDOUT, 60 },
    { ECONNREFUSED, 61 },
    { ELOOP, 62 },
    { ENAMETOOLONG, 63 },
    { EHOSTDOWN, 64 },
    { EHOSTUNREACH, 65 },
    { ENOTEMPTY, 66 },
    { EUSERS, 68 },
    { EDQUOT, 69 },
    { ESTALE, 70 },
    { EREMOTE, 71 },
    { ENOLCK, 77 },
    { ENOSYS, 78 },
    { EOVERFLOW, 84 },
    { ECANCELED, 89 },
    { EIDRM, 90 },
    { ENOMSG, 91 },
    { EILSEQ, 92 },
    { EBADMSG, 94 },
    { EMULTIHOP, 95 },
    { ENODATA, 96 },
    { ENOLINK, 97 },
    { ENOSR, 98 },
    { ENOSTR, 99 },
    { EPROTO, 100 },
    { ETIME, 101 },
    { EOPNOTSUPP, 102 },
    { ENOTRECOVERABLE, 104 },
    { EOWNERDEAD, 105 },
};

static constexpr NSInteger kPlatformEIO = 5;

NSInteger HVPlatformPOSIXCode(int errnoValue)
{
    for (const PlatformPOSIXCode& entry : kPlatformPOSIXCodes) {
        if (entry.errnoValue == errnoValue)
            return entry.code;
    }
    if (errnoValue >= 1 && errnoValue <= 34)
        return errnoValue;
    return kPlatformEIO;
}
