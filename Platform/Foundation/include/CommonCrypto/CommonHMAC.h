// CommonHMAC.h: keyed-hash message authentication codes (RFC 2104) with
// the platform's C interface, one-shot or in steps.
#pragma once

#include <cstddef>
#include <cstdint>

using CCHmacAlgorithm = uint32_t;
enum : CCHmacAlgorithm {
    kCCHmacAlgSHA1 = 0,
    kCCHmacAlgMD5 = 1,
    kCCHmacAlgSHA256 = 2,
    kCCHmacAlgSHA384 = 3,
    kCCHmacAlgSHA512 = 4,
    kCCHmacAlgSHA224 = 5,
};

// The state of a computation in steps; opaque.
struct CCHmacContext {
    void* state { nullptr };
    CCHmacAlgorithm algorithm { 0 };
};

// macOut must hold the digest length of the algorithm.
void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data, size_t dataLength, void* macOut);
void CCHmacInit(CCHmacContext* context, CCHmacAlgorithm algorithm, const void* key, size_t keyLength);
void CCHmacUpdate(CCHmacContext* context, const void* data, size_t dataLength);
// Writes the code and ends the computation (the context may be initialised
// again).
void CCHmacFinal(CCHmacContext* context, void* macOut);
