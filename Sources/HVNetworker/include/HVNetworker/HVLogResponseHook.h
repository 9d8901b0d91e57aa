// HVLogResponseHook.h: writes each response (or error) to a debug file
// while response logging is on (a log directory is set): one directory
// "<monotonic milliseconds>-<request class>" per response under it, with a
// "response.txt". Credentials in headers and content are written redacted.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

class NSURL;

class HVLogResponseHook : public NSObject, public HVContentHooking, public HVErrorHooking, public HVTestable {
    OBJC_CLASS(HVLogResponseHook, NSObject, HVContentHooking, HVErrorHooking, HVTestable)
public:
    // The log directory (nil: off), under a process-wide mutex.
    static Ref<NSURL> logURL();
    static void setLogURL(NSURL* URL);

    void hookResponseProcessorWithContent(HVResponseProcessor* processor, NSObject* content) override;
    void hookResponseProcessorWithError(HVResponseProcessor* processor, NSError* error) override;

    // The debug file of one response of a request of the class; nil while
    // logging is off.
    static Ref<NSURL> _fileURLForClass(Class cls);

private:
    static void write(HVResponseProcessor* processor, NSObject* contentOrError);
};
