// HVAssert.h: the assertion macros, the assertion core and the soft-assert
// hand-off to the installed exception handler.
//
// Non-fatal assertions are checked only while HVAssertionsEnabled is on;
// while it is off they cost one load and one branch and evaluate neither
// their condition nor their arguments. A failed non-fatal assertion hands a
// message to the installed exception handler and the code goes on. Fatal
// assertions ignore the switch: they keep their message in
// HVFatalSignalMessage for the crash-report writer and abort.
//
//   HVAssert(session);                            // condition text "(session)"
//   HVAssert(count <= 5, "Too many: %d", count);
//   HVFatalAssert(isReady, "Must override %@", name);
//   HVAssertMainThread();                         // first line of a method
//
// Any thread may assert. Sites report their file's path relative to
// Sources/ ("HVBase/HVQueuePerformer.cpp").
#pragma once

#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Id.h>

#include <atomic>
#include <cstdint>
#include <span>

class NSDictionary;

// MARK: - Switch and fatal message

// The process-wide switch of the non-fatal assertions; off at start. Its
// only writer is the gatekeeper observer (HVExceptionGKObserver).
extern constinit std::atomic<bool> HVAssertionsEnabled;

// The message of a fatal failure, read by the crash-report writer from its
// signal handler. Written once, right before the abort; never freed.
struct HVSignalMessage {
    const char* text; // UTF-8, NUL-terminated; null until a fatal failure
    int32_t length; // bytes of text without the terminator
};
extern constinit HVSignalMessage HVFatalSignalMessage;

// MARK: - The installed exception handler

// What the assertion core needs of the installed exception handler: whether
// it logs soft asserts, and the soft-assert record writer applied to it.
class HVSoftAssertLogging {
    OBJC_PROTOCOL(HVSoftAssertLogging)
public:
    virtual ~HVSoftAssertLogging() = default;
    virtual bool isAssertLoggingSupported() const = 0;
    // Writes one soft-assert record; extra fields may be nil. Runs on the
    // asserting thread.
    virtual bool writeSoftAssertFile(const char* sourcePath, int line, NSString* message, NSDictionary* extra) = 0;
};

// The slot of the installed exception handler (HVCurrentExceptionHandler):
// empty at start, filled by the exception handler when it is set up and
// cleared when it goes away. Thread-safe.
Id<HVSoftAssertLogging> HVCurrentExceptionHandler();
void HVSetCurrentExceptionHandler(Id<HVSoftAssertLogging> handler);

// The soft-assert hand-off: when a handler is installed and supports assert
// logging, it writes the record and its result is returned; otherwise NO.
bool HVExceptionHandlerLogSoftAssert(const char* sourcePath, int line, NSString* message);
bool HVExceptionHandlerLogSoftAssertWithInfo(const char* sourcePath, int line, NSString* message, NSDictionary* extra);

// MARK: - The assertion core

// Reports one failed assertion. The message is "*** Fatal failure: " or
// "*** Assertion failure: " followed by the rendered format, or by the
// condition text when the format is nil or empty. Fatal: stores the message
// in HVFatalSignalMessage and aborts. Non-fatal: hands the message to
// HVExceptionHandlerLogSoftAssert; without a handler nothing happens. Only
// the low byte of `fatal` counts (it is the platform's BOOL).
void HVReportAssertionFailureWithArguments(const char* sourcePath, int line, signed char fatal, const char* conditionText, NSString* format, std::span<const NSFormatArgument> arguments);

template<class... Arguments>
void HVReportAssertionFailure(const char* sourcePath, int line, signed char fatal, const char* conditionText, NSString* format, const Arguments&... arguments)
{
    const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
    HVReportAssertionFailureWithArguments(sourcePath, line, fatal, conditionText, format, std::span(list, sizeof...(Arguments)));
}

template<class... Arguments>
void HVReportAssertionFailure(const char* sourcePath, int line, signed char fatal, const char* conditionText, const char* format, const Arguments&... arguments)
{
    HVReportAssertionFailure(sourcePath, line, fatal, conditionText, format ? NSString::stringWithUTF8String(format).get() : nullptr, arguments...);
}

// Without a format: the message is the condition text.
inline void HVReportAssertionFailure(const char* sourcePath, int line, signed char fatal, const char* conditionText)
{
    HVReportAssertionFailureWithArguments(sourcePath, line, fatal, conditionText, nullptr, {});
}

// MARK: - Source paths

// The part of a compiler file name below the source root (HV_SOURCE_ROOT,
// set by the build to ".../Sources/"); the whole name when it lies elsewhere.
// A relative name (a compiler cache may rewrite paths relative to the build
// directory: "../../Sources/HVBase/HVAssert.cpp") loses its leading "../"
// and "./" steps and then the "Sources/" directory.
consteval const char* HVSourcePathFromFileName(const char* fileName, const char* sourceRoot)
{
    auto startsWith = [](const char* string, const char* prefix) {
        for (; *prefix; ++prefix, ++string) {
            if (*string != *prefix)
                return false;
        }
        return true;
    };
    if (*fileName != '/') {
        const char* name = fileName;
        while (startsWith(name, "../") || startsWith(name, "./"))
            name += name[1] == '.' ? 3 : 2;
        return startsWith(name, "Sources/") ? name + 8 : fileName;
    }
    return startsWith(fileName, sourceRoot) ? fileName + __builtin_strlen(sourceRoot) : fileName;
}

#ifndef HV_SOURCE_ROOT
#define HV_SOURCE_ROOT ""
#endif
#define HV_SOURCE_PATH (HVSourcePathFromFileName(__FILE__, HV_SOURCE_ROOT))

// MARK: - Macros

#define HV_ASSERTIONS_ENABLED() (HVAssertionsEnabled.load(std::memory_order_relaxed))

#define HV_REPORT_ASSERTION(fatal, conditionText, ...) \
    HVReportAssertionFailure(HV_SOURCE_PATH, __LINE__, fatal, conditionText __VA_OPT__(, ) __VA_ARGS__)

// Non-fatal; the format and its arguments are optional.
#define HVAssert(condition, ...)                                     \
    do {                                                             \
        if (HV_ASSERTIONS_ENABLED() && !(condition))                 \
            HV_REPORT_ASSERTION(0, "(" #condition ")", __VA_ARGS__); \
    } while (0)

// Non-fatal, for sites whose condition cannot be spelled in C++ as the
// reported text reads.
#define HVAssertWithConditionText(condition, conditionText, ...) \
    do {                                                         \
        if (HV_ASSERTIONS_ENABLED() && !(condition))             \
            HV_REPORT_ASSERTION(0, conditionText, __VA_ARGS__);  \
    } while (0)

#define HVFailAssert(...)                                     \
    do {                                                      \
        if (HV_ASSERTIONS_ENABLED())                          \
            HV_REPORT_ASSERTION(0, "__objc_no", __VA_ARGS__); \
    } while (0)

#define HVAssertNotReached() HVFailAssert("not reached assertion")

#define HV_ASSERT_THREAD(condition, conditionText, message) \
    do {                                                    \
        if (HV_ASSERTIONS_ENABLED() && !(condition))        \
            HV_REPORT_ASSERTION(0, conditionText, message); \
    } while (0)

#define HVAssertMainThread() \
    HV_ASSERT_THREAD(NSThread::isMainThread(), "[NSThread isMainThread]", "This method must be called on the main thread")
#define HVAssertNotMainThread() \
    HV_ASSERT_THREAD(!NSThread::isMainThread(), "![NSThread isMainThread]", "This method must be called off the main thread")
#define HVCAssertMainThread() \
    HV_ASSERT_THREAD(NSThread::isMainThread(), "[NSThread isMainThread]", "This function must be called on the main thread")
#define HVCAssertNotMainThread() \
    HV_ASSERT_THREAD(!NSThread::isMainThread(), "![NSThread isMainThread]", "This function must be called off the main thread")

// Fatal: the core does not return.
#define HVFatalAssert(condition, ...)                                \
    do {                                                             \
        if (!(condition)) {                                          \
            HV_REPORT_ASSERTION(1, "(" #condition ")", __VA_ARGS__); \
            __builtin_unreachable();                                 \
        }                                                            \
    } while (0)

#define HVFatalFailAssert(...)                            \
    do {                                                  \
        HV_REPORT_ASSERTION(1, "__objc_no", __VA_ARGS__); \
        __builtin_unreachable();                          \
    } while (0)
