// NSLog.cpp: log lines on standard error, as the platform writes them:
// "2014-03-01 12:34:56.789 Name[pid:tid] message".
#include <Foundation/NSString.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

void NSLogv(NSString* message)
{
    using namespace std::chrono;
    auto now = system_clock::now();
    time_t seconds = system_clock::to_time_t(now);
    auto milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm local;
    localtime_r(&seconds, &local);
    char prefix[256];
    size_t length = strftime(prefix, sizeof prefix, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(prefix + length, sizeof prefix - length, ".%03lld %s[%d:%ld] ", static_cast<long long>(milliseconds),
        program_invocation_short_name, static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)));
    std::string line = prefix;
    line += message ? message->UTF8String() : "(null)";
    if (line.back() != '\n')
        line.push_back('\n');
    // One write, so that lines from several threads do not interleave.
    const char* data = line.data();
    size_t remaining = line.size();
    while (remaining) {
        ssize_t written = ::write(STDERR_FILENO, data, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        remaining -= static_cast<size_t>(written);
    }
}
