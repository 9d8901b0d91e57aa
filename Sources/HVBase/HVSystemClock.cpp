#include <HVBase/HVSystemClock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

OBJC_REGISTER_CLASS(HVSystemClock)

namespace {

// The kernel's boot time in seconds since 1970 (the "btime" line of
// /proc/stat); 0 when it cannot be read.
long long kernelBootTime()
{
    FILE* file = std::fopen("/proc/stat", "re");
    if (!file)
        return 0;
    char line[512];
    long long bootTime = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (!std::strncmp(line, "btime ", 6)) {
            bootTime = std::atoll(line + 6);
            break;
        }
    }
    std::fclose(file);
    return bootTime;
}

} // namespace

int32_t HVSystemUptime::now()
{
    long long bootTime = kernelBootTime();
    if (bootTime <= 0)
        return -1;
    return static_cast<int32_t>(static_cast<long long>(std::time(nullptr)) - bootTime);
}
