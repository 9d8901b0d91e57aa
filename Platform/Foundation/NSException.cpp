// NSException.cpp
#include <Foundation/NSException.h>


#include <cxxabi.h>
#include <execinfo.h>

NSString* const NSGenericException = NSString::constantString("NSGenericException");
NSString* const NSRangeException = NSString::constantString("NSRangeException");
NSString* const NSInvalidArgumentException = NSString::constantString("NSInvalidArgumentException");
NSString* const NSInternalInconsistencyException = NSString::constantString("NSInternalInconsistencyException");
NSString* const NSMallocException = NSString::constantString("NSMallocException");
NSString* const NSObjectInaccessibleException = NSString::constantString("NSObjectInaccessibleException");
NSString* const NSDestinationInvalidException = NSString::constantString("NSDestinationInvalidException");
NSString* const NSUndefinedKeyException = NSString::constantString("NSUnknownKeyException");
NSString* const NSInvalidUnarchiveOperationException = NSString::constantString("NSInvalidUnarchiveOperationException");
NSString* const NSInvalidArchiveOperationException = NSString::constantString("NSInvalidArchiveOperationException");
NSString* const NSFileHandleOperationException = NSString::constantString("NSFileHandleOperationException");

OBJC_REGISTER_CLASS(NSException, NSObject)

NSException::NSException(NSString* name, NSString* reason, NSDictionary* userInfo)
    : m_name(name)
    , m_reason(reason)
    , m_userInfo(userInfo)
{
    void* frames[64];
    int count = backtrace(frames, 64);
    m_callStack.assign(frames + 1, frames + (count > 1 ? count : 1));
}

NSException::~NSException() = default;

Ref<NSException> NSException::exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo)
{
    return make<NSException>(name, reason, userInfo);
}

void NSException::raise()
{
    throw ObjCException(Ref<NSException>(this));
}

Ref<NSString> NSException::description() const
{
    return m_reason ? Ref<NSString>(m_reason) : NSString::string();
}

ObjCException::ObjCException(Ref<NSException> exception)
    : m_exception(std::move(exception))
{
    m_what = m_exception->name() ? m_exception->name()->UTF8String() : "";
    m_what += ": ";
    if (m_exception->reason())
        m_what += m_exception->reason()->UTF8String();
}
