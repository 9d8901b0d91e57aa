// NSProcessInfo.h: facts about the running process and the machine.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

class NSArray;
class NSDictionary;

// The shared object may be used from any thread.
class NSProcessInfo : public NSObject {
    OBJC_CLASS(NSProcessInfo, NSObject)
public:
    static NSProcessInfo* processInfo();

    // The executable's file name (or the name set by setProcessName).
    Ref<NSString> processName() const;
    void setProcessName(NSString* name);
    int processIdentifier() const;
    // The command line, executable first.
    Ref<NSArray> arguments() const;
    // The environment as it is now.
    Ref<NSDictionary> environment() const;
    // Unique across hosts and processes: a UUID, the process id and a counter.
    Ref<NSString> globallyUniqueString() const;
    Ref<NSString> hostName() const;
    Ref<NSString> operatingSystemVersionString() const;
    unsigned long long physicalMemory() const;
    NSUInteger processorCount() const;
    NSUInteger activeProcessorCount() const;
    // Seconds on the process's monotonic clock.
    NSTimeInterval systemUptime() const;

    NSProcessInfo() = default;

private:
    mutable Lock m_lock;
    mutable Ref<NSString> m_processName GUARDED_BY(m_lock);
};
