// HVSoftErrorLogger.cpp: soft errors as analytics events.
#include <HVBase/HVSoftErrorLogger.h>

#include <HVBase/HVLogLevel.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>

OBJC_REGISTER_CLASS(HVSoftErrorLogger)

NSString* const HVSoftErrorTagAnalytics = NSString::constantString("core.analytics");
NSString* const HVSoftErrorTagComment = NSString::constantString("core.comment");
NSString* const HVSoftErrorTagEvents = NSString::constantString("core.events");
NSString* const HVSoftErrorTagFeeds = NSString::constantString("core.feeds");
NSString* const HVSoftErrorTagLocation = NSString::constantString("core.location");
NSString* const HVSoftErrorTagMap = NSString::constantString("core.map");
NSString* const HVSoftErrorTagMessage = NSString::constantString("core.message");
NSString* const HVSoftErrorTagNetwork = NSString::constantString("core.network");
NSString* const HVSoftErrorTagPublish = NSString::constantString("core.publish");
NSString* const HVSoftErrorTagSearch = NSString::constantString("core.search");
NSString* const HVSoftErrorTagStory = NSString::constantString("core.story");

// The reporter is set once at start-up, but tests swap it while other
// threads log, so it sits behind a lock.
static Lock& reporterLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

static Id<HVSoftErrorReporter>& reporterSlot() REQUIRES(reporterLock())
{
    static Id<HVSoftErrorReporter>* const slot = new Id<HVSoftErrorReporter>;
    return *slot;
}

static Id<HVSoftErrorReporter> currentReporter()
{
    Locker locker { reporterLock() };
    return reporterSlot();
}

void HVSoftErrorLogger::setSoftErrorReporter(Id<HVSoftErrorReporter> reporter)
{
    Id<HVSoftErrorReporter> old;
    {
        Locker locker { reporterLock() };
        old = std::exchange(reporterSlot(), std::move(reporter));
    }
}

static NSString* loggingSoftErrorKey()
{
    return NSSTR("HVSoftLoggerLoggingSoftError");
}

// The event's extra values in their order; the list ends at the first
// missing value.
static Ref<NSDictionary> softErrorExtra(std::initializer_list<std::pair<NSString*, Ref<NSObject>>> pairs)
{
    Ref<NSMutableDictionary> extra = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : pairs) {
        if (!value)
            break;
        extra->setObject(value, key);
    }
    return extra;
}

void HVSoftErrorLogger::logSoftErrorWithArguments(const char* className, const char* function, int line, NSUInteger flag, NSString* tag, NSString* format, std::span<const NSFormatArgument> arguments)
{
    NSMutableDictionary* threadDictionary = NSThread::currentThread()->threadDictionary();
    Ref<NSObject> logging = threadDictionary->objectForKey(loggingSoftErrorKey());
    if (auto* number = dyn_cast<NSNumber>(logging.get()); number && number->boolValue())
        return;
    threadDictionary->setObject(NSNumber::numberWithBool(true), loggingSoftErrorKey());
    // Cleared also when the reporter throws.
    struct ClearFlag {
        NSMutableDictionary* dictionary;
        ~ClearFlag() { dictionary->removeObjectForKey(loggingSoftErrorKey()); }
    } clearFlag { threadDictionary };

    if (format) {
        Ref<NSString> message = NSString::stringWithFormatArguments(format, arguments);
        Ref<NSString> classNameString = className ? NSString::stringWithUTF8String(className) : NSString::string();
        Ref<NSString> functionString = NSString::stringWithUTF8String(function ? function : "");
        Ref<NSDictionary> extra = softErrorExtra({
            { NSSTR("message"), message },
            { NSSTR("class_name"), classNameString },
            { NSSTR("function"), functionString },
            { NSSTR("line"), NSNumber::numberWithInt(line) },
            { NSSTR("level"), HVLogLevelName(flag) },
            { NSSTR("tag"), tag },
        });
        if (Id<HVSoftErrorReporter> reporter = currentReporter())
            reporter->logEvent(NSSTR("soft_error"), NSSTR("soft_error_logger"), extra);
    }
}
