#include <HVBase/HVIsBeingDebugged.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool HVProcessIsTraced(int processID)
{
    // The kernel names the tracer of a traced process in its status.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", processID);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, file)) {
        if (!std::strncmp(line, "TracerPid:", 10)) {
            traced = std::atol(line + 10) != 0;
            break;
        }
    }
    std::fclose(file);
    return traced;
}

bool HVIsBeingDebugged()
{
    static const bool traced = HVProcessIsTraced(static_cast<int>(::getpid()));
    return traced;
}
