// SecBase.h: the status type of keychain and trust calls and its codes.
#pragma once

// OSStatus, errSecSuccess (0) and errSecParam (-50, a parameter is missing,
// unknown or of the wrong type) come with the server trust of the URL
// loading system, which sits below this library.
#include <Foundation/NSURLServerTrust.h>

#include <cstdint>

// Every call answers a status; errSecSuccess is 0, failures are negative,
// with the platform's values.
enum : OSStatus {
    // Memory could not be allocated.
    errSecAllocate = -108,
    // Reading or writing the keychain file failed.
    errSecIO = -36,
    // No keychain is available: no directory for it, or its key file is
    // missing where needed, unsafe (readable by others) or unreadable.
    errSecNotAvailable = -25291,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    // The item class is not one this keychain keeps.
    errSecNoSuchClass = -25306,
    // The item may not be reached now (a locked device). This stand-in has
    // no lock state, so no call answers it.
    errSecInteractionNotAllowed = -25308,
    // The keychain file cannot be decoded: damaged, tampered with, or
    // sealed under another key.
    errSecDecode = -26275,
    // The access group is not one the process is entitled to, or the process
    // has no access group at all.
    errSecMissingEntitlement = -34018,
    // A certificate's data is not a DER certificate.
    errSecUnknownFormat = -25257,
};
