// NSException.h: exceptions with a name, a reason and user info.
//
// raise() throws an ObjCException that carries the NSException; catch it as
//   catch (const ObjCException& e) { e.exception()->name() ... }
#pragma once

#include <Foundation/NSString.h>

#include <exception>
#include <string>

class NSArray;
class NSDictionary;

extern NSString* const NSGenericException;
extern NSString* const NSRangeException;
extern NSString* const NSInvalidArgumentException;
extern NSString* const NSInternalInconsistencyException;
extern NSString* const NSMallocException;
extern NSString* const NSObjectInaccessibleException;
extern NSString* const NSDestinationInvalidException;
extern NSString* const NSUndefinedKeyException;
extern NSString* const NSInvalidUnarchiveOperationException;
extern NSString* const NSInvalidArchiveOperationException;
extern NSString* const NSFileHandleOperationException;

class NSException : public NSObject {
    OBJC_CLASS(NSException, NSObject)
public:
    NSException(NSString* name, NSString* reason, NSDictionary* userInfo);
    ~NSException() override;

    static Ref<NSException> exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo);

    NSString* name() const { return m_name; }
    NSString* reason() const { return m_reason; }
    NSDictionary* userInfo() const { return m_userInfo; }
    // The stack where the exception was made, one symbolised frame a line.
    Ref<NSArray> callStackSymbols() const;

    [[noreturn]] void raise();
    template<class... Arguments>
    [[noreturn]] static void raise(NSString* name, const char* format, const Arguments&... arguments)
    {
        make<NSException>(name, NSString::stringWithFormat(format, arguments...), nullptr)->raise();
    }

    Ref<NSString> description() const override;

private:
    Ref<NSString> m_name;
    Ref<NSString> m_reason;
    Ref<NSDictionary> m_userInfo;
    std::vector<void*> m_callStack;
};

// The C++ exception that carries a raised NSException.
class ObjCException : public std::exception {
public:
    explicit ObjCException(Ref<NSException> exception);
    NSException* exception() const { return m_exception; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Ref<NSException> m_exception;
    std::string m_what;
};
