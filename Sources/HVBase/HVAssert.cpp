// HVAssert.cpp: the assertion core and the soft-assert hand-off.
#include <HVBase/HVAssert.h>

#include <Foundation/NSMutableString.h>
#include <ObjC/Lock.h>

#include <cstdlib>
#include <cstring>

constinit std::atomic<bool> HVAssertionsEnabled { false };
constinit HVSignalMessage HVFatalSignalMessage { nullptr, 0 };

static Lock& exceptionHandlerLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

static Id<HVSoftAssertLogging>& exceptionHandlerSlot() REQUIRES(exceptionHandlerLock())
{
    static Id<HVSoftAssertLogging>* const slot = new Id<HVSoftAssertLogging>;
    return *slot;
}

Id<HVSoftAssertLogging> HVCurrentExceptionHandler()
{
    Locker locker { exceptionHandlerLock() };
    return exceptionHandlerSlot();
}

void HVSetCurrentExceptionHandler(Id<HVSoftAssertLogging> handler)
{
    Id<HVSoftAssertLogging> old;
    {
        Locker locker { exceptionHandlerLock() };
        old = std::exchange(exceptionHandlerSlot(), std::move(handler));
    }
    // The old handler is released outside the lock: its destruction may
    // assert.
}

bool HVExceptionHandlerLogSoftAssertWithInfo(const char* sourcePath, int line, NSString* message, NSDictionary* extra)
{
    Id<HVSoftAssertLogging> handler = HVCurrentExceptionHandler();
    if (!handler || !handler->isAssertLoggingSupported())
        return false;
    return handler->writeSoftAssertFile(sourcePath, line, message, extra);
}

bool HVExceptionHandlerLogSoftAssert(const char* sourcePath, int line, NSString* message)
{
    return HVExceptionHandlerLogSoftAssertWithInfo(sourcePath, line, message, nullptr);
}

// Keeps a copy of the message where the crash-report writer finds it.
static void storeFatalMessage(NSString* message)
{
    if (!message)
        return;
    const char* utf8 = message->UTF8String();
    size_t length = std::strlen(utf8);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return;
    std::memcpy(copy, utf8, length + 1);
    HVFatalSignalMessage.length = static_cast<int32_t>(length);
    HVFatalSignalMessage.text = copy;
}

void HVReportAssertionFailureWithArguments(const char* sourcePath, int line, signed char fatal, const char* conditionText, NSString* format, std::span<const NSFormatArgument> arguments)
{
    Ref<NSMutableString> message = NSMutableString::stringWithString(fatal ? NSSTR("*** Fatal failure: ") : NSSTR("*** Assertion failure: "));
    if (format && format->length())
        message->appendString(NSString::stringWithFormatArguments(format, arguments));
    else if (Ref<NSString> condition = conditionText ? NSString::stringWithUTF8String(conditionText) : nullptr)
        message->appendString(condition);

    if (fatal) {
        storeFatalMessage(message);
        std::abort();
    }
    HVExceptionHandlerLogSoftAssert(sourcePath, line, message);
}
