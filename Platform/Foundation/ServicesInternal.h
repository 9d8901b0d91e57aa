// ServicesInternal.h: helpers shared by the service classes (container,
// files, errors).
#pragma once

#include <Foundation/NSError.h>

#include <optional>
#include <string>
#include <string_view>

namespace services {

// The container directory, from the environment, without creating it.
std::string containerPath();
// The container with its standard subdirectories created.
std::string preparedContainerPath();
// mkdir -p; false with errno set on failure.
bool makeDirectories(const std::string& path, unsigned mode = 0755);

std::optional<std::string> environmentValue(const char* name);

// Reads a whole file; nullopt with errno set on failure.
std::optional<std::string> readFile(const std::string& path);
// Writes through a temporary file in the same directory and a rename, so
// readers see the old or the new contents, never a part; false with errno
// set on failure.
bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode = 0644);

// Writes all bytes to a descriptor, retrying interrupted writes; false with
// errno set on failure.
bool writeAll(int fd, const void* bytes, size_t length);

// The NSCocoaErrorDomain code for a POSIX error met while reading or writing.
NSInteger readErrorCode(int posixCode);
NSInteger writeErrorCode(int posixCode);

Ref<NSError> posixError(int code);
// An NSCocoaErrorDomain error about `path` with the POSIX error beneath it.
Ref<NSError> fileError(NSInteger code, const std::string& path, int posixCode);
inline void setError(Ref<NSError>* slot, Ref<NSError> error)
{
    if (slot)
        *slot = std::move(error);
}

}
