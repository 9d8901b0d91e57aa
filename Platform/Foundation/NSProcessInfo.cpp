// NSProcessInfo.cpp
#include <Foundation/NSProcessInfo.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSUUID.h>
#include <dispatch/clock.h>

#include <atomic>
#include <climits>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

extern char** environ;

OBJC_REGISTER_CLASS(NSProcessInfo)

NSProcessInfo* NSProcessInfo::processInfo()
{
    static NSProcessInfo* const shared = make<NSProcessInfo>().leakRef();
    return shared;
}

static std::vector<std::string> commandLine()
{
    std::vector<std::string> arguments;
    auto contents = services::readFile("/proc/self/cmdline");
    if (!contents)
        return arguments;
    size_t start = 0;
    while (start < contents->size()) {
        size_t end = contents->find('\0', start);
        if (end == std::string::npos)
            end = contents->size();
        arguments.push_back(contents->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

Ref<NSString> NSProcessInfo::processName() const
{
    Locker locker { m_lock };
    if (!m_processName) {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        std::string executable = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
        if (executable.empty()) {
            auto arguments = commandLine();
            executable = arguments.empty() ? std::string() : arguments[0];
        }
        size_t slash = executable.find_last_of('/');
        std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);
        m_processName = NSString::stringWithUTF8String(name);
        if (!m_processName)
            m_processName = NSString::string();
    }
    return m_processName;
}

void NSProcessInfo::setProcessName(NSString* name)
{
    Locker locker { m_lock };
    m_processName = name ? name->copy() : nullptr;
}

int NSProcessInfo::processIdentifier() const
{
    return static_cast<int>(getpid());
}

Ref<NSArray> NSProcessInfo::arguments() const
{
    Ref<NSMutableArray> arguments = make<NSMutableArray>();
    for (const std::string& argument : commandLine()) {
        Ref<NSString> string = NSString::stringWithUTF8String(argument);
        arguments->addObject(string ? string : NSString::string());
    }
    return arguments;
}

Ref<NSDictionary> NSProcessInfo::environment() const
{
    Ref<NSMutableDictionary> environment = make<NSMutableDictionary>();
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view pair(*entry);
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        Ref<NSString> key = NSString::stringWithUTF8String(pair.substr(0, equals));
        Ref<NSString> value = NSString::stringWithUTF8String(pair.substr(equals + 1));
        if (key && value)
            environment->setObject(value, key);
    }
    return environment;
}

Ref<NSString> NSProcessInfo::globallyUniqueString() const
{
    static std::atomic<uint64_t> counter { 0 };
    uint64_t sequence = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return NSString::stringWithFormat("%@-%d-%016llX", NSUUID::UUID()->UUIDString(), processIdentifier(), static_cast<unsigned long long>(sequence));
}

Ref<NSString> NSProcessInfo::hostName() const
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return NSSTR("localhost");
    Ref<NSString> host = NSString::stringWithUTF8String(name);
    return host ? host : Ref<NSString>(NSSTR("localhost"));
}

Ref<NSString> NSProcessInfo::operatingSystemVersionString() const
{
    struct utsname names;
    if (uname(&names) != 0)
        return NSString::string();
    return NSString::stringWithFormat("Version %s (%s %s)", names.release, names.sysname, names.machine);
}

unsigned long long NSProcessInfo::physicalMemory() const
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

NSUInteger NSProcessInfo::processorCount() const
{
    long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<NSUInteger>(count) : 1;
}

NSUInteger NSProcessInfo::activeProcessorCount() const
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<NSUInteger>(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<NSUInteger>(online) : 1;
}

NSTimeInterval NSProcessInfo::systemUptime() const
{
    return static_cast<NSTimeInterval>(dispatch_clock_monotonic_nanoseconds()) / 1e9;
}
