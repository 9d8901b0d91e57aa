// CFVersion.cpp: the Core Foundation version number of the system version
// the platform settings give.
#include <CoreFoundation/CFBase.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace {

struct SystemVersion {
    int major { 0 };
    int minor { 0 };
    int patch { 0 };
};

struct KnownVersion {
    SystemVersion version;
    double number;
};

// The released systems and their numbers, oldest first.
constexpr std::array kKnownVersions {
    KnownVersion { { 2, 0, 0 }, 478.23 },
    KnownVersion { { 2, 1, 0 }, 478.26 },
    KnownVersion { { 2, 2, 0 }, 478.29 },
    KnownVersion { { 3, 0, 0 }, 478.47 },
    KnownVersion { { 3, 1, 0 }, 478.52 },
    KnownVersion { { 3, 2, 0 }, 478.61 },
    KnownVersion { { 4, 0, 0 }, 550.32 },
    KnownVersion { { 4, 1, 0 }, 550.38 },
    KnownVersion { { 4, 2, 0 }, 550.52 },
    KnownVersion { { 4, 3, 0 }, 550.52 },
    KnownVersion { { 5, 0, 0 }, kCFCoreFoundationVersionNumber_iOS_5_0 },
    KnownVersion { { 5, 1, 0 }, kCFCoreFoundationVersionNumber_iOS_5_1 },
    KnownVersion { { 6, 0, 0 }, kCFCoreFoundationVersionNumber_iOS_6_0 },
    KnownVersion { { 6, 1, 0 }, kCFCoreFoundationVersionNumber_iOS_6_1 },
    KnownVersion { { 7, 0, 0 }, kCFCoreFoundationVersionNumber_iOS_7_0 },
    KnownVersion { { 7, 1, 0 }, kCFCoreFoundationVersionNumber_iOS_7_1 },
    KnownVersion { { 8, 0, 0 }, kCFCoreFoundationVersionNumber_iOS_8_0 },
    KnownVersion { { 8, 1, 0 }, 1141.14 },
    KnownVersion { { 8, 2, 0 }, 1142.16 },
    KnownVersion { { 8, 3, 0 }, 1144.17 },
    KnownVersion { { 8, 4, 0 }, 1145.15 },
    KnownVersion { { 9, 0, 0 }, 1240.10 },
    KnownVersion { { 9, 1, 0 }, 1241.11 },
    KnownVersion { { 9, 2, 0 }, 1242.13 },
    KnownVersion { { 9, 3, 0 }, 1280.30 },
};

bool isAfter(const SystemVersion& a, const SystemVersion& b)
{
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    return a.patch > b.patch;
}

std::atomic<CFSystemVersionProvider>& provider()
{
    static std::atomic<CFSystemVersionProvider> provider { nullptr };
    return provider;
}

}

double CFCoreFoundationVersionNumberForSystemVersion(const char* systemVersion)
{
    SystemVersion version;
    if (!systemVersion || std::sscanf(systemVersion, "%d.%d.%d", &version.major, &version.minor, &version.patch) < 1)
        return kKnownVersions.front().number;
    double number = kKnownVersions.front().number;
    for (const KnownVersion& known : kKnownVersions) {
        if (isAfter(known.version, version))
            break;
        number = known.number;
    }
    return number;
}

void CFSetSystemVersionProvider(CFSystemVersionProvider newProvider)
{
    provider().store(newProvider, std::memory_order_release);
}

double CFCoreFoundationGetVersionNumber()
{
    CFSystemVersionProvider current = provider().load(std::memory_order_acquire);
    if (!current)
        return kCFCoreFoundationVersionNumber_iOS_7_1;
    char buffer[32] = {};
    current(buffer, sizeof buffer);
    return CFCoreFoundationVersionNumberForSystemVersion(buffer);
}
