// HVSoftErrorLogger.h: soft errors, the recoverable but unexpected
// situations met at run time, reported as analytics events "soft_error".
//
// Call sites pass, inside a method, the receiver's class name and the
// method's name; inside a free function or a block, a null class name and
// the function's name (__PRETTY_FUNCTION__). They use flag 1 (error) or 2
// (warn) and a tag, one of the shared tags below or a module's own:
//
//   HVSoftErrorLogger::logSoftErrorWithClassName(nullptr, __PRETTY_FUNCTION__, __LINE__,
//       HVLogFlagWarn, HVSoftErrorTagNetwork, "Unknown network request type for %@", url);
//
// Any thread may log. A soft error raised on a thread while that thread is
// already logging one is dropped.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Id.h>

#include <span>

class NSDictionary;

// Receives soft errors as analytics events (the analytics logger adopts it).
class HVSoftErrorReporter {
    OBJC_PROTOCOL(HVSoftErrorReporter)
public:
    virtual ~HVSoftErrorReporter() = default;
    virtual void logEvent(NSString* eventName, NSString* module, NSDictionary* extra) = 0;
};

// The shared tags.
extern NSString* const HVSoftErrorTagAnalytics; // "core.analytics"
extern NSString* const HVSoftErrorTagComment; // "core.comment"
extern NSString* const HVSoftErrorTagEvents; // "core.events"
extern NSString* const HVSoftErrorTagFeeds; // "core.feeds"
extern NSString* const HVSoftErrorTagLocation; // "core.location"
extern NSString* const HVSoftErrorTagMap; // "core.map"
extern NSString* const HVSoftErrorTagMessage; // "core.message"
extern NSString* const HVSoftErrorTagNetwork; // "core.network"
extern NSString* const HVSoftErrorTagPublish; // "core.publish"
extern NSString* const HVSoftErrorTagSearch; // "core.search"
extern NSString* const HVSoftErrorTagStory; // "core.story"

class HVSoftErrorLogger : public NSObject {
    OBJC_CLASS(HVSoftErrorLogger, NSObject)
public:
    // Sends "soft_error" in the module "soft_error_logger" to the reporter
    // with {"message", "class_name", "function", "line", "level", "tag"}
    // (the list ends at the first missing value: no level drops "level" and
    // "tag"). The class name may be null; the function name is required. A
    // nil format, or no reporter, reports nothing.
    template<class... Arguments>
    static void logSoftErrorWithClassName(const char* className, const char* function, int line, NSUInteger flag, NSString* tag, NSString* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        logSoftErrorWithArguments(className, function, line, flag, tag, format, std::span(list, sizeof...(Arguments)));
    }
    template<class... Arguments>
    static void logSoftErrorWithClassName(const char* className, const char* function, int line, NSUInteger flag, NSString* tag, const char* format, const Arguments&... arguments)
    {
        logSoftErrorWithClassName(className, function, line, flag, tag, format ? NSString::stringWithUTF8String(format).get() : nullptr, arguments...);
    }
    static void logSoftErrorWithArguments(const char* className, const char* function, int line, NSUInteger flag, NSString* tag, NSString* format, std::span<const NSFormatArgument> arguments);

    // Replaces the process-wide reporter (held strongly; nil clears it). The
    // application installs the shared analytics logger at start-up.
    static void setSoftErrorReporter(Id<HVSoftErrorReporter> reporter);
};
