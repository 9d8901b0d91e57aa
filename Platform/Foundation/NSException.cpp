// NSException.cpp
#include <Foundation/NSException.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

OBJC_REGISTER_CLASS(NSException)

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

Ref<NSArray> NSException::callStackSymbols() const
{
    // The platform's layout: frame number, image, address, symbol + offset.
    std::vector<Ref<NSObject>> lines;
    lines.reserve(m_callStack.size());
    for (size_t i = 0; i < m_callStack.size(); ++i) {
        void* address = m_callStack[i];
        Dl_info info {};
        const char* image = "???";
        std::string symbol;
        uintptr_t offset = 0;
        // The frames hold return addresses; after a call that does not
        // return, that is one past the caller's last byte, so the caller is
        // looked up one byte before, as symbolizers do.
        if (dladdr(static_cast<char*>(address) - 1, &info)) {
            if (info.dli_fname) {
                const char* slash = std::strrchr(info.dli_fname, '/');
                image = slash ? slash + 1 : info.dli_fname;
            }
            if (info.dli_sname) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                symbol = status == 0 && demangled ? demangled : info.dli_sname;
                std::free(demangled);
                offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr);
            } else if (info.dli_fbase)
                offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        }
        if (symbol.empty())
            symbol = image;
        char line[128];
        std::snprintf(line, sizeof line, "%-4zu%-36s0x%016zx ", i, image, reinterpret_cast<uintptr_t>(address));
        Ref<NSString> text = NSString::stringWithUTF8String(std::string(line) + symbol + " + " + std::to_string(offset));
        lines.push_back(text ? std::move(text) : NSString::stringWithUTF8String(line));
    }
    return make<NSArray>(std::move(lines));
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
