// NSFileManager.cpp
#include <Foundation/NSFileManager.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

NSString* const NSFileType = NSString::constantString("NSFileType");
NSString* const NSFileSize = NSString::constantString("NSFileSize");
NSString* const NSFileModificationDate = NSString::constantString("NSFileModificationDate");
NSString* const NSFileCreationDate = NSString::constantString("NSFileCreationDate");
NSString* const NSFilePosixPermissions = NSString::constantString("NSFilePosixPermissions");
NSString* const NSFileReferenceCount = NSString::constantString("NSFileReferenceCount");
NSString* const NSFileOwnerAccountID = NSString::constantString("NSFileOwnerAccountID");
NSString* const NSFileGroupOwnerAccountID = NSString::constantString("NSFileGroupOwnerAccountID");
NSString* const NSFileSystemNumber = NSString::constantString("NSFileSystemNumber");
NSString* const NSFileSystemFileNumber = NSString::constantString("NSFileSystemFileNumber");
NSString* const NSFileTypeDirectory = NSString::constantString("NSFileTypeDirectory");
NSString* const NSFileTypeRegular = NSString::constantString("NSFileTypeRegular");
NSString* const NSFileTypeSymbolicLink = NSString::constantString("NSFileTypeSymbolicLink");
NSString* const NSFileTypeSocket = NSString::constantString("NSFileTypeSocket");
NSString* const NSFileTypeCharacterSpecial = NSString::constantString("NSFileTypeCharacterSpecial");
NSString* const NSFileTypeBlockSpecial = NSString::constantString("NSFileTypeBlockSpecial");
NSString* const NSFileTypeUnknown = NSString::constantString("NSFileTypeUnknown");
NSString* const NSFileProtectionKey = NSString::constantString("NSFileProtectionKey");
NSString* const NSFileProtectionNone = NSString::constantString("NSFileProtectionNone");
NSString* const NSFileProtectionComplete = NSString::constantString("NSFileProtectionComplete");
NSString* const NSFileProtectionCompleteUnlessOpen = NSString::constantString("NSFileProtectionCompleteUnlessOpen");
NSString* const NSFileProtectionCompleteUntilFirstUserAuthentication = NSString::constantString("NSFileProtectionCompleteUntilFirstUserAuthentication");

OBJC_REGISTER_CLASS(NSFileManager)

namespace {

std::string pathOf(NSString* path)
{
    return path ? path->utf8() : std::string();
}


void fail(Ref<NSError>* error, NSInteger code, const std::string& path, int posixCode)
{
    services::setError(error, services::fileError(code, path, posixCode));
}

NSString* fileTypeOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return NSFileTypeDirectory;
    if (S_ISREG(mode))
        return NSFileTypeRegular;
    if (S_ISLNK(mode))
        return NSFileTypeSymbolicLink;
    if (S_ISSOCK(mode))
        return NSFileTypeSocket;
    if (S_ISCHR(mode))
        return NSFileTypeCharacterSpecial;
    if (S_ISBLK(mode))
        return NSFileTypeBlockSpecial;
    return NSFileTypeUnknown;
}

Ref<NSDate> dateOf(const struct timespec& time)
{
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9);
}

void applyAttributes(const std::string& path, NSDictionary* attributes)
{
    if (!attributes)
        return;
    if (auto* permissions = dyn_cast<NSNumber>(attributes->objectForKey(NSFilePosixPermissions)))
        chmod(path.c_str(), static_cast<mode_t>(permissions->unsignedLongValue() & 07777));
    if (auto* date = dyn_cast<NSDate>(attributes->objectForKey(NSFileModificationDate))) {
        double seconds = date->timeIntervalSince1970();
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        times[1].tv_nsec = static_cast<long>((seconds - static_cast<double>(times[1].tv_sec)) * 1e9);
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// Removes the item, descending into directories without following links;
// errno is set on failure.
bool removeRecursively(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return unlink(path.c_str()) == 0;
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return false;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    for (const std::string& name : names) {
        if (!removeRecursively(path + "/" + name))
            return false;
    }
    return rmdir(path.c_str()) == 0;
}

bool copyFile(const std::string& source, const std::string& destination, mode_t mode)
{
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ssize_t written = 0;
        while (written < got) {
            ssize_t put = write(out, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                ok = false;
                break;
            }
            written += put;
        }
        if (!ok)
            break;
    }
    int saved = errno;
    close(in);
    if (close(out) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    errno = saved;
    return ok;
}

// Copies the item (directories with their contents, links as links); on
// failure errno is set and `failedPath` names the item that failed.
bool copyRecursively(const std::string& source, const std::string& destination, std::string& failedPath)
{
    struct stat info;
    if (lstat(source.c_str(), &info) != 0) {
        failedPath = source;
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
        ssize_t length = readlink(source.c_str(), target.data(), target.size());
        if (length < 0 || symlink(target.substr(0, static_cast<size_t>(length)).c_str(), destination.c_str()) != 0) {
            failedPath = destination;
            return false;
        }
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        if (mkdir(destination.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
            failedPath = destination;
            return false;
        }
        DIR* directory = opendir(source.c_str());
        if (!directory) {
            failedPath = source;
            return false;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
        for (const std::string& name : names) {
            if (!copyRecursively(source + "/" + name, destination + "/" + name, failedPath))
                return false;
        }
        chmod(destination.c_str(), info.st_mode & 07777);
        return true;
    }
    if (!copyFile(source, destination, info.st_mode)) {
        failedPath = destination;
        return false;
    }
    return true;
}

}

NSFileManager* NSFileManager::defaultManager()
{
    static NSFileManager* const manager = make<NSFileManager>().leakRef();
    return manager;
}

bool NSFileManager::fileExistsAtPath(NSString* path) const
{
    return fileExistsAtPath(path, nullptr);
}

bool NSFileManager::fileExistsAtPath(NSString* path, bool* isDirectory) const
{
    struct stat info;
    if (!path || stat(path->UTF8String(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(NSString* path) const
{
    return path && access(path->UTF8String(), R_OK) == 0;
}

bool NSFileManager::isWritableFileAtPath(NSString* path) const
{
    return path && access(path->UTF8String(), W_OK) == 0;
}

bool NSFileManager::isExecutableFileAtPath(NSString* path) const
{
    return path && access(path->UTF8String(), X_OK) == 0;
}

bool NSFileManager::isDeletableFileAtPath(NSString* path) const
{
    if (!path)
        return false;
    std::string item = path->utf8();
    struct stat info;
    if (lstat(item.c_str(), &info) != 0)
        return false;
    size_t slash = item.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : item.substr(0, slash));
    return access(parent.c_str(), W_OK | X_OK) == 0;
}

bool NSFileManager::createDirectoryAtPath(NSString* path, bool withIntermediateDirectories, NSDictionary* attributes, Ref<NSError>* error)
{
    std::string target = pathOf(path);
    if (target.empty()) {
        fail(error, NSFileNoSuchFileError, target, ENOENT);
        return false;
    }
    bool made;
    if (withIntermediateDirectories)
        made = services::makeDirectories(target);
    else
        made = mkdir(target.c_str(), 0755) == 0;
    if (!made) {
        fail(error, services::writeErrorCode(errno), target, errno);
        return false;
    }
    applyAttributes(target, attributes);
    if (error)
        *error = nullptr;
    return true;
}

bool NSFileManager::createFileAtPath(NSString* path, NSData* data, NSDictionary* attributes)
{
    std::string target = pathOf(path);
    if (target.empty())
        return false;
    std::string_view contents = data ? data->view() : std::string_view();
    if (!services::writeFileAtomically(target, contents))
        return false;
    applyAttributes(target, attributes);
    return true;
}

Ref<NSData> NSFileManager::contentsAtPath(NSString* path) const
{
    if (!path)
        return nullptr;
    auto contents = services::readFile(path->utf8());
    if (!contents)
        return nullptr;
    return make<NSData>(contents->data(), static_cast<NSUInteger>(contents->size()));
}

Ref<NSArray> NSFileManager::contentsOfDirectoryAtPath(NSString* path, Ref<NSError>* error) const
{
    std::string target = pathOf(path);
    DIR* directory = target.empty() ? nullptr : opendir(target.c_str());
    if (!directory) {
        int code = target.empty() ? ENOENT : errno;
        fail(error, services::readErrorCode(code), target, code);
        return nullptr;
    }
    std::vector<Ref<NSString>> names;
    while (dirent* entry = readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (Ref<NSString> string = NSString::stringWithUTF8String(name))
            names.push_back(string);
    }
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const Ref<NSString>& a, const Ref<NSString>& b) { return a->characters() < b->characters(); });
    if (error)
        *error = nullptr;
    return make<NSArray>(std::vector<Ref<NSObject>>(names.begin(), names.end()));
}

bool NSFileManager::removeItemAtPath(NSString* path, Ref<NSError>* error)
{
    std::string target = pathOf(path);
    if (target.empty() || !removeRecursively(target)) {
        int code = target.empty() ? ENOENT : errno;
        fail(error, services::writeErrorCode(code), target, code);
        return false;
    }
    if (error)
        *error = nullptr;
    return true;
}

// A move or copy needs an existing source and a destination that does not
// exist yet; a missing source is reported with the operation's error code.
static bool canTransfer(const std::string& from, const std::string& to, NSInteger (*sourceErrorCode)(int), Ref<NSError>* error)
{
    struct stat info;
    if (from.empty() || lstat(from.c_str(), &info) != 0) {
        int code = from.empty() ? ENOENT : errno;
        fail(error, sourceErrorCode(code), from, code);
        return false;
    }
    if (to.empty()) {
        fail(error, NSFileNoSuchFileError, to, ENOENT);
        return false;
    }
    if (lstat(to.c_str(), &info) == 0) {
        fail(error, NSFileWriteFileExistsError, to, EEXIST);
        return false;
    }
    return true;
}

bool NSFileManager::moveItemAtPath(NSString* source, NSString* destination, Ref<NSError>* error)
{
    std::string from = pathOf(source);
    std::string to = pathOf(destination);
    if (!canTransfer(from, to, services::writeErrorCode, error))
        return false;
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (errno != EXDEV) {
            fail(error, services::writeErrorCode(errno), from, errno);
            return false;
        }
        std::string failedPath;
        if (!copyRecursively(from, to, failedPath)) {
            int code = errno;
            removeRecursively(to);
            fail(error, services::writeErrorCode(code), failedPath, code);
            return false;
        }
        if (!removeRecursively(from)) {
            fail(error, services::writeErrorCode(errno), from, errno);
            return false;
        }
    }
    if (error)
        *error = nullptr;
    return true;
}

bool NSFileManager::copyItemAtPath(NSString* source, NSString* destination, Ref<NSError>* error)
{
    std::string from = pathOf(source);
    std::string to = pathOf(destination);
    if (!canTransfer(from, to, services::readErrorCode, error))
        return false;
    std::string failedPath;
    if (!copyRecursively(from, to, failedPath)) {
        int code = errno;
        removeRecursively(to);
        fail(error, failedPath == from ? services::readErrorCode(code) : services::writeErrorCode(code), failedPath, code);
        return false;
    }
    if (error)
        *error = nullptr;
    return true;
}

Ref<NSDictionary> NSFileManager::attributesOfItemAtPath(NSString* path, Ref<NSError>* error) const
{
    std::string target = pathOf(path);
    struct stat info;
    if (target.empty() || lstat(target.c_str(), &info) != 0) {
        int code = target.empty() ? ENOENT : errno;
        fail(error, services::readErrorCode(code), target, code);
        return nullptr;
    }
    Ref<NSMutableDictionary> attributes = make<NSMutableDictionary>();
    attributes->setObject(fileTypeOf(info.st_mode), NSFileType);
    attributes->setObject(NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(info.st_size)), NSFileSize);
    attributes->setObject(dateOf(info.st_mtim), NSFileModificationDate);
    // The birth time where the file system keeps one, else the modification time.
    struct statx extended;
    if (statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
        attributes->setObject(dateOf({ static_cast<time_t>(extended.stx_btime.tv_sec), static_cast<long>(extended.stx_btime.tv_nsec) }), NSFileCreationDate);
    else
        attributes->setObject(dateOf(info.st_mtim), NSFileCreationDate);
    attributes->setObject(NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(info.st_mode & 07777)), NSFilePosixPermissions);
    attributes->setObject(NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(info.st_nlink)), NSFileReferenceCount);
    attributes->setObject(NSNumber::numberWithUnsignedInt(info.st_uid), NSFileOwnerAccountID);
    attributes->setObject(NSNumber::numberWithUnsignedInt(info.st_gid), NSFileGroupOwnerAccountID);
    attributes->setObject(NSNumber::numberWithUnsignedLongLong(info.st_dev), NSFileSystemNumber);
    attributes->setObject(NSNumber::numberWithUnsignedLongLong(info.st_ino), NSFileSystemFileNumber);
    if (error)
        *error = nullptr;
    return attributes->copy();
}
