#include <HVBase/HVStoreUsageInfo.h>

#include <Foundation/NSObjCRuntime.h>

#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

OBJC_REGISTER_CLASS(HVStoreUsageInfo)

namespace {

// The available bytes of the volume holding the path; a path that does
// not exist yet is answered for the nearest existing directory above it.
bool availableCapacity(std::string path, uint64_t* bytes)
{
    while (!path.empty()) {
        struct statvfs volume;
        if (::statvfs(path.c_str(), &volume) == 0) {
            *bytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
            return true;
        }
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return false;
        path = slash ? path.substr(0, slash) : std::string("/");
        if (path == "/") {
            if (::statvfs("/", &volume) != 0)
                return false;
            *bytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
            return true;
        }
    }
    return false;
}

Ref<NSString> byteCountText(NSNumber* number)
{
    double value = number ? static_cast<double>(number->unsignedLongLongValue()) : 0;
    if (value < 1024.0 * 1024.0)
        return NSString::stringWithFormat("%.0fKB", value / 1024.0);
    if (value < 1024.0 * 1024.0 * 1024.0)
        return NSString::stringWithFormat("%.0fMB", value / (1024.0 * 1024.0));
    return NSString::stringWithFormat("%.0fGB", value / (1024.0 * 1024.0 * 1024.0));
}

} // namespace

HVStoreUsageInfo::HVStoreUsageInfo(NSURL* databaseURL, NSNumber* extendedSize)
    : m_extendedSize(extendedSize)
{
    Ref<NSString> path = databaseURL ? databaseURL->path() : nullptr;
    std::string file = path ? path->utf8() : std::string();
    struct stat status;
    if (!file.empty() && ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        m_databaseSize = NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(status.st_size));
    uint64_t available = UINT64_MAX;
    if (!file.empty() && !availableCapacity(file, &available))
        available = UINT64_MAX;
    m_freeSize = NSNumber::numberWithUnsignedLongLong(available);
}

Ref<NSString> HVStoreUsageInfo::debugDescription() const
{
    return NSString::stringWithFormat("<%@:%p databaseSize:%@ extendedSize:%@ freeSize:%@>", NSStringFromClass(getClass()).get(), this,
        byteCountText(m_databaseSize.get()).get(), byteCountText(m_extendedSize.get()).get(), byteCountText(m_freeSize.get()).get());
}
