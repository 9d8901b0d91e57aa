// ServicesInternal.cpp
#include "ServicesInternal.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

static std::string userHome()
{
    if (auto home = environmentValue("HOME"); home && !home->empty())
        return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

static std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string containerPath()
{
    if (auto container = environmentValue("TRELLION_CONTAINER"); container && !container->empty())
        return withoutTrailingSlashes(*container);
    std::string dataHome;
    if (auto xdg = environmentValue("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        dataHome = withoutTrailingSlashes(*xdg);
    else
        dataHome = userHome() + "/.local/share";
    return dataHome + "/Trellion/Container";
}

std::string preparedContainerPath()
{
    std::string container = containerPath();
    for (const char* subdirectory : { "/Documents", "/Library/Caches", "/Library/Preferences", "/tmp" }) {
        std::string path = container + subdirectory;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            makeDirectories(path, 0700);
    }
    return container;
}

bool makeDirectories(const std::string& path, unsigned mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = EEXIST;
        return false;
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (!makeDirectories(path.substr(0, slash), mode))
            return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    return true;
}

std::optional<std::string> readFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return std::nullopt;
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            close(fd);
            errno = saved;
            return std::nullopt;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return contents;
}

bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode)
{
    size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string temporary = directory + "/.tmp-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    auto fail = [&] {
        int saved = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = saved;
        return false;
    };
    if (!writeAll(fd, contents.data(), contents.size()) || fchmod(fd, mode) != 0 || fsync(fd) != 0)
        return fail();
    if (close(fd) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool writeAll(int fd, const void* bytes, size_t length)
{
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    while (length) {
        ssize_t written = write(fd, cursor, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

NSInteger readErrorCode(int posixCode)
{
    switch (posixCode) {
    case ENOENT:
    case ENOTDIR:
        return NSFileReadNoSuchFileError;
    case EACCES:
    case EPERM:
        return NSFileReadNoPermissionError;
    case ENAMETOOLONG:
        return NSFileReadInvalidFileNameError;
    case EFBIG:
        return NSFileReadTooLargeError;
    default:
        return NSFileReadUnknownError;
    }
}

NSInteger writeErrorCode(int posixCode)
{
    switch (posixCode) {
    case ENOENT:
    case ENOTDIR:
        return NSFileNoSuchFileError;
    case EEXIST:
    case ENOTEMPTY:
        return NSFileWriteFileExistsError;
    case EACCES:
    case EPERM:
        return NSFileWriteNoPermissionError;
    case ENAMETOOLONG:
        return NSFileWriteInvalidFileNameError;
    case ENOSPC:
    case EDQUOT:
        return NSFileWriteOutOfSpaceError;
    case EROFS:
        return NSFileWriteVolumeReadOnlyError;
    default:
        return NSFileWriteUnknownError;
    }
}

Ref<NSError> posixError(int code)
{
    return NSError::errorWithDomain(NSPOSIXErrorDomain, code, nullptr);
}

Ref<NSError> fileError(NSInteger code, const std::string& path, int posixCode)
{
    Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
    Ref<NSString> pathString = path.empty() ? nullptr : NSString::stringWithUTF8String(path);
    if (pathString)
        userInfo->setObject(pathString, NSFilePathErrorKey);
    if (posixCode)
        userInfo->setObject(posixError(posixCode), NSUnderlyingErrorKey);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, userInfo);
}

}
